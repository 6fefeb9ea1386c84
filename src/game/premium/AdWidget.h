#pragma once
// The home screen's rewarded-advert widget: the watch button, shown exactly while an advert is
// ready, and the two popups shown after an advert. A watched advert earns one premium pack: it
// goes to the wallet's outbox first, and only when that succeeded does the pack count rise (the
// premium-pack rule of IOwnedPacksModel.h); then the server sync starts.

#include <memory>

#include "frame/IAnalytics.h"
#include "game/premium/IRewardedAdController.h"
#include "game/server/PremiumPacksOutbox.h"
#include "platform/async/Event.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"

namespace game {

class AdWidget : public engine::Behaviour {
public:
    static constexpr const char* REWARDED_COMPLETED_EVENT = "rewarded_completed";
    static constexpr const char* WATCH_COMPLETION_STATUS = "watch_completion_status";

    // Set by the scene.
    engine::Ref<engine::GameObject> watchRewardedAdButton;
    engine::Ref<engine::GameObject> successfullyWatchedAdPopup;
    engine::Ref<engine::GameObject> failedToWatchAdPopup;
    // The analytics hub and the wallet's outbox unless a test sets others before Start.
    std::shared_ptr<kl::IAnalytics> analytics;
    std::shared_ptr<IPremiumPacksOutbox> outbox;

    void Start() override;
    void OnDestroy() override;

    // Bound to the watch button.
    void OnAdButtonClicked();

private:
    void UpdateButton();
    void OnAdWatched();
    void OnAdNotWatched();
    void SendCompleted(bool watched);
    static void Show(const engine::Ref<engine::GameObject>& popup);

    std::shared_ptr<IRewardedAdController> controller_;
    async::ScopedSubscription watched_, notWatched_, valid_, invalid_;
};

}  // namespace game
