#pragma once
// The pack-opening area of the home screen: the tapped pack in focus while the server answers,
// then the received stickers on cards, turned over one by one, until the player closes it.
//
//   idle -> claimed (a pack was tapped; "Focus" once the pack's pop-out ended)
//        -> opening (the server answered; "ServerOpen" once the cards are set up)
//        -> opened (the opening animation ended) -> idle ("Exit" and its end event)
//        or claimed -> failed ("ServerError") -> idle (the failure animation's end event).
// The animator leaves the focused state only on "ServerOpen" or "ServerError" (latched), so a
// result that arrives before the pop-out has ended waits for it. The area takes one pack at a
// time: BeginOpening refuses while another pack is anywhere in that road.
//
// The cards' data assets come from the page bundles, one after the other; the bundles stay
// loaded until the area closes (each load's reference is given back exactly once).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/server/InventoryObject.h"
#include "platform/async/Event.h"
#include "platform/async/Lifetime.h"
#include "platform/async/Task.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/ui/Image.h"

namespace game {

class ExpansiveStickerBehaviour;
class HomeGraphics;
class PagesListDataAsset;
class StickerPackController;

class PackAreaGraphics : public engine::Behaviour {
public:
    static constexpr int FocusTrigger = engine::Animator::StringToHash("Focus");
    static constexpr int ServerOpenTrigger = engine::Animator::StringToHash("ServerOpen");
    static constexpr int ServerErrorTrigger = engine::Animator::StringToHash("ServerError");
    static constexpr int ExitTrigger = engine::Animator::StringToHash("Exit");
    // An answer is split into at most this many entries (one per copy); copies beyond stay on
    // their entry.
    static constexpr std::size_t MAX_SPLIT_ENTRIES = 100;

    enum class Phase { Idle, Claimed, Opening, Opened, Failed };

    // Set by the scene.
    std::vector<engine::Ref<ExpansiveStickerBehaviour>> stickers;
    std::shared_ptr<PagesListDataAsset> bundlesList;
    // The big pack shown in focus (it takes the tapped pack's picture).
    engine::Ref<engine::Image> focusedPack;

    bool IsPackageOpeningAnimationRunning = false;

    void Awake() override;
    void OnDestroy() override;

    void Init(std::shared_ptr<StickerPackController> controller, HomeGraphics* home);
    // A pack was tapped: false (and nothing changes) unless the area is idle.
    bool BeginOpening(std::shared_ptr<engine::Sprite> packPicture);
    void ClaimPackageOpening(std::function<void()> completed, std::function<void()> cancelled);
    void OnPackOpened(std::vector<InventoryItem>& items);
    async::Task<void> SetupEarnedStickers(std::vector<InventoryItem>& items);
    static void NormalizeInventoryItems(std::vector<InventoryItem>& items);
    void SaveLoadedBundle(const std::string& bundleName);
    void OnPackageOpeningAnimationCompleted();
    // Bound to the close control.
    void Exit();
    void OnPackageExitAnimationCompleted();
    void UnloadBundles();
    void OnPackFailedToOpen();
    void OnPackageUnfocusAnimationCompleted();

    Phase phase() const { return phase_; }
    bool IsIdle() const { return phase_ == Phase::Idle; }
    // The tapped pack's pop-out has ended and handed its actions over.
    bool IsFocused() const { return focused_; }
    const std::vector<std::string>& loadedBundles() const { return loadedBundles_; }
    // The cards shown for the last opened pack (set up and visible).
    std::vector<ExpansiveStickerBehaviour*> ShownCards() const;

private:
    void Finish();
    void LayOutCards();

    engine::Ref<engine::Animator> animator_;
    std::function<void()> onPackageOpeningCompleted_;
    std::function<void()> onPackageOpeningCancelled_;
    std::vector<std::string> loadedBundles_;
    engine::Ref<HomeGraphics> homeGraphics_;
    std::vector<bool> newStickers_;
    Phase phase_ = Phase::Idle;
    bool focused_ = false;
    async::ScopedSubscription opened_;
    async::ScopedSubscription failed_;
    async::Lifetime lifetime_;
};

}  // namespace game
