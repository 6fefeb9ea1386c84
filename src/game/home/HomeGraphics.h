#pragma once
// The home screen's view: the packs on the table, the marks of premium packs that wait for the
// server's credit, the free pack's countdown, and the menus, shown only while no pack lies on
// the table.
//
// The table holds exactly the free packs the server's last status states (resting ones are
// added or taken away) and premium packs as the pack model counts them (the outbox is already
// folded into that count; min(outbox, count) of them wait for the server). One countdown runs
// at a time. Work queued for the view (routines, the controller's events) ends with it.

#include <cstdint>
#include <memory>
#include <string>

#include "game/server/InventoryObject.h"
#include "platform/engine/Component.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Text.h"

namespace game {

class ClickablePackGraphics;
class IOwnedPacksModel;
class PackAreaGraphics;
class StickerPackController;
class SwrveEventButton;

class HomeGraphics : public engine::Behaviour {
public:
    static constexpr const char* INTERSTITIAL_LOCATION = "AlbumScreen|HomeScreen";
    static constexpr float MAX_PACK_TURN = 30;

    // Set by the scene.
    engine::Ref<engine::GameObject> packageArea;
    engine::Ref<engine::RectTransform> packageGroup;
    std::shared_ptr<engine::Prefab> packageTemplate;
    engine::Ref<engine::GameObject> panelButtonsHome;
    engine::Ref<engine::GameObject> panelFreePackage;
    engine::Ref<SwrveEventButton> swrveEventButton;
    engine::Ref<engine::Text> nextPackagesSeconds;
    // Says what the table holds ("Tap a pack to open it").
    engine::Ref<engine::Text> tableHint;
    float spawnMargin = 0;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;

    void InstantiatePremiumPacks();
    void InstantiatePacks(std::int32_t quantity, bool isFree);
    void OnFreePackStatusUpdated(const FreePack& status);
    void OnPacksAdded(const std::string& packId, std::int32_t count);
    void AddLoadingIndicators(std::int32_t count);
    void RemoveLoadingIndicators(std::int32_t count);
    void SetMenusActive(bool active);
    // Menus shown exactly when no pack lies on the table (packs about to go do not count).
    void RefreshMenuActiveStatus();
    // Opens the free pack without any pack animation (no control is bound to it).
    void ClaimFreePackage();
    // The table's hint, shown while packs wait there and no pack is opening.
    void UpdateHint();

    const std::shared_ptr<StickerPackController>& stickerPackController() const { return stickerPackController_; }
    // Packs on the table that are not about to go, in table order.
    std::vector<ClickablePackGraphics*> Packs() const;
    bool IsCountingDown() const { return countdown_.IsRunning(); }

private:
    engine::Routine CountDownTimer(std::int32_t seconds);
    void RemoveRestingFreePacks(std::int32_t count);

    std::shared_ptr<StickerPackController> stickerPackController_;
    std::shared_ptr<IOwnedPacksModel> ownedPacksModel_;
    engine::Coroutine countdown_;
};

}  // namespace game
