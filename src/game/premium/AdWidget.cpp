/*
 * Connects the rewarded-advert controller to the watch button, the premium-pack reward and the
 * result popups. Start subscribes to the controller's four events: the two request answers refresh
 * the button, and the two advert results lead to an analytics event and a popup. A watched advert
 * also credits the outbox, the local pack count and the server sync, in that order.
 */
#include "game/premium/AdWidget.h"

#include "frame/Extensions.h"
#include "frame/GameServices.h"
#include "frame/KLAnalyticsHub.h"
#include "game/inventory/IOwnedPacksModel.h"
#include "game/server/Credits.h"
#include "game/server/IGameServerClient.h"
#include "platform/engine/SafeCall.h"

namespace game {

void AdWidget::Start() {
    if (!analytics) analytics = kl::KLAnalyticsHub::Analytics();
    if (!outbox) outbox = WalletOutbox();
    controller_ = kl::GameServices::GetService<IRewardedAdController>();
    if (!controller_) {
        kl::Extensions::LogError(*this, "No rewarded-advert controller registered; the watch button stays hidden");
        if (watchRewardedAdButton) watchRewardedAdButton->SetActive(false);
        return;
    }
    // Subscribed before the request below, so an answer given during that call is not missed. The
    // handlers capture this, so OnDestroy has to drop them.
    watched_ = controller_->OnAdSuccessfullyWatched().Subscribe([this] { OnAdWatched(); });
    notWatched_ = controller_->OnFailedToWatchAd().Subscribe([this] { OnAdNotWatched(); });
    valid_ = controller_->OnAdRequestValid().Subscribe([this] { UpdateButton(); });
    invalid_ = controller_->OnAdRequestInvalid().Subscribe([this] { UpdateButton(); });
    if (!controller_->IsAvailable()) controller_->RequestRewardedVideoAd();
    // An advert that was ready before this screen loaded sends no new answer.
    UpdateButton();
}

void AdWidget::OnDestroy() {
    watched_.Unsubscribe();
    notWatched_.Unsubscribe();
    valid_.Unsubscribe();
    invalid_.Unsubscribe();
}

void AdWidget::UpdateButton() {
    // A missing controller counts as no advert, which hides the button.
    if (watchRewardedAdButton) watchRewardedAdButton->SetActive(controller_ && controller_->IsAvailable());
}

void AdWidget::OnAdButtonClicked() {
    // Asked again at the click, since ShowAd throws when no advert is ready and the button may be
    // out of date.
    if (controller_ && controller_->IsAvailable()) {
        engine::SafeCall("AdWidget", "ShowAd", [&] { controller_->ShowAd(); });
    }
    UpdateButton();
}

void AdWidget::OnAdWatched() {
    // The outbox first: a pack the server will never hear of is never counted.
    base::Status credited = outbox->Add(1, Credits::Source::REWARDED_AD);
    // When the credit fails, neither the local count nor the sync runs, so the two stores do not
    // drift apart.
    if (credited) {
        if (auto packs = kl::GameServices::GetService<IOwnedPacksModel>()) packs->AddPacks(StickerPackNames::PREMIUM_PACK, 1);
        if (auto server = kl::GameServices::GetService<IGameServerClient>()) {
            server->SyncPremiumPacksWithServer();
        }
    } else {
        kl::Extensions::LogError(*this, "The advert's premium pack could not be kept: {0}", credited.Error());
    }
    // Reports that the advert was watched even if the pack could not be stored; the popup below
    // follows the credit instead, so the player is not told of a pack that was not kept.
    SendCompleted(true);
    Show(credited ? successfullyWatchedAdPopup : failedToWatchAdPopup);
}

void AdWidget::OnAdNotWatched() {
    SendCompleted(false);
    Show(failedToWatchAdPopup);
}

void AdWidget::SendCompleted(bool watched) {
    if (analytics) analytics->SendEvent(REWARDED_COMPLETED_EVENT, {kl::AnalyticsParameter(WATCH_COMPLETION_STATUS, watched)});
}

void AdWidget::Show(const engine::Ref<engine::GameObject>& popup) {
    if (popup) popup->SetActive(true);
}

}  // namespace game
