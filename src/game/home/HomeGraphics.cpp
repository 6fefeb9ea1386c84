/*
 * Turns the pack controller's events into changes on the table. A free pack status tops up or
 * trims the resting free packs and restarts the countdown, added packs are spawned and marked as
 * waiting, and a credit clears marks again. No list of packs is stored: the steps ask Packs(),
 * which reads the children of packageGroup. Awake must run before Start, because Start counts
 * premium packs from the model that Awake fetches.
 */
#include "game/home/HomeGraphics.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ads/AdLocation.h"
#include "ads/IAds.h"
#include "ads/IInterstitialAds.h"
#include "frame/Extensions.h"
#include "frame/GameServices.h"
#include "game/campaigns/SwrveEventButton.h"
#include "game/home/ClickablePackGraphics.h"
#include "game/home/PackAreaGraphics.h"
#include "game/home/StickerPackController.h"
#include "game/inventory/IOwnedPacksModel.h"
#include "game/server/Credits.h"
#include "game/server/PremiumPacksOutbox.h"
#include "hub/KLApp.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/SafeCall.h"

namespace game {

void HomeGraphics::Awake() {
    // The callbacks test this reference first, so an event that arrives after the view is gone
    // does nothing.
    engine::Ref<HomeGraphics> self(this);
    stickerPackController_ = StickerPackController::Create(
        [self](const FreePack& status) {
            if (self) self->OnFreePackStatusUpdated(status);
        },
        [self](const std::string& packId, std::int32_t count) {
            if (self) self->OnPacksAdded(packId, count);
        },
        [self](std::int32_t count) {
            if (self) self->RemoveLoadingIndicators(count);
        });
    // The area subscribes to the same controller, so the controller has to exist by now.
    if (packageArea) {
        if (auto* area = packageArea->GetComponent<PackAreaGraphics>()) area->Init(stickerPackController_, this);
    }
    ownedPacksModel_ = kl::GameServices::GetService<IOwnedPacksModel>();
}

void HomeGraphics::Start() {
    InstantiatePremiumPacks();
    UpdateHint();
}

void HomeGraphics::OnEnable() {
    kl::IAds* ads = kl::KLApp::Ads();
    std::shared_ptr<kl::IInterstitialAds> interstitial = ads ? ads->Interstitial() : nullptr;
    if (!interstitial) return;
    // The completion callback is empty: nothing on the screen waits for the advert to end.
    engine::SafeCall("HomeGraphics", "interstitial", [&] { interstitial->ShowAd(kl::AdLocation(INTERSTITIAL_LOCATION), [] {}); });
}

void HomeGraphics::OnDestroy() {
    if (!stickerPackController_) return;
    // Listeners go before Dispose, so a status raised while disposing finds none.
    stickerPackController_->FreePackStatusUpdated.Clear();
    stickerPackController_->Dispose();
}

void HomeGraphics::InstantiatePremiumPacks() {
    // The model's count already holds the outbox (folded in once by the download scene); of
    // those packs, as many as the outbox holds still wait for the server.
    const std::int32_t count = ownedPacksModel_ ? ownedPacksModel_->GetQuantityByPackId(StickerPackNames::PREMIUM_PACK) : 0;
    std::int32_t waiting = 0;
    // Without an outbox or a readable balance no pack counts as waiting. The balance is a double:
    // 2.7 gives 2, and a negative one gives 0.
    if (auto outbox = WalletOutbox()) {
        base::Result<double> balance = outbox->Balance();
        if (balance) waiting = static_cast<std::int32_t>(std::max(0.0, std::floor(*balance)));
    }
    InstantiatePacks(count, false);
    // Comes after the spawning, since only packs already on the table can be marked. With 3 packs
    // and 5 waiting, 3 are marked.
    AddLoadingIndicators(std::min(waiting, count));
}

void HomeGraphics::InstantiatePacks(std::int32_t quantity, bool isFree) {
    // A quantity of zero returns before the menus are hidden, so an empty table keeps them.
    if (quantity <= 0 || !packageGroup || !packageTemplate) return;
    SetMenusActive(false);
    const engine::Vector2 size = packageGroup->size();
    // Half the range in which a pack's centre may land. A 960 by 1180 table with margin 190 gives
    // 290 and 400; a table narrower than twice the margin gives 0, never an inverted range.
    const float halfW = std::max(0.f, size.x * 0.5f - spawnMargin);
    const float halfH = std::max(0.f, size.y * 0.5f - spawnMargin);
    for (std::int32_t i = 0; i < quantity; ++i) {
        engine::GameObject* pack = engine::Instantiate(*packageTemplate, packageGroup.get());
        const float x = engine::Random::Range(-halfW, halfW);
        const float y = engine::Random::Range(-halfH, halfH);
        pack->transform()->SetLocalPosition({x, y, 0});
        pack->transform()->SetLocalRotation(engine::Random::Range(-MAX_PACK_TURN, MAX_PACK_TURN));
        if (auto* graphics = pack->GetComponent<ClickablePackGraphics>())
            graphics->Init(stickerPackController_, packageArea.get(), isFree);
    }
    UpdateHint();
}

std::vector<ClickablePackGraphics*> HomeGraphics::Packs() const {
    std::vector<ClickablePackGraphics*> packs;
    if (!packageGroup) return packs;
    for (engine::Transform* child : packageGroup->children()) {
        engine::GameObject* go = child->gameObject();
        // Skipping objects marked for destruction lets RemoveRestingFreePacks recount right after
        // its Destroy calls.
        if (go->IsPendingDestroy()) continue;
        auto* pack = go->GetComponent<ClickablePackGraphics>();
        if (pack != nullptr && !pack->IsLeaving()) packs.push_back(pack);
    }
    return packs;
}

void HomeGraphics::OnFreePackStatusUpdated(const FreePack& status) {
    // Exactly the server's number of free packs rests on the table.
    std::int32_t resting = 0;
    // Free packs that do not rest are left out, so they are neither counted nor removed here. With
    // 1 resting and a status of 3, 2 are added; a negative quantity counts as 0.
    for (ClickablePackGraphics* pack : Packs()) resting += pack->IsFree() && pack->IsResting() ? 1 : 0;
    const std::int32_t wanted = std::max(0, status.Quantity);
    if (resting < wanted) InstantiatePacks(wanted - resting, true);
    if (resting > wanted) RemoveRestingFreePacks(resting - wanted);
    // One countdown at a time: a newer status replaces the running one.
    if (countdown_.IsRunning()) StopCoroutine(countdown_);
    countdown_ = StartCoroutine(CountDownTimer(status.TimeLeft));
}

void HomeGraphics::RemoveRestingFreePacks(std::int32_t count) {
    // Packs() returns a separate vector, so destroying packs does not disturb the loop.
    for (ClickablePackGraphics* pack : Packs()) {
        if (count <= 0) break;
        if (!pack->IsFree() || !pack->IsResting()) continue;
        engine::Destroy(pack->gameObject());
        --count;
    }
    RefreshMenuActiveStatus();
}

engine::Routine HomeGraphics::CountDownTimer(std::int32_t seconds) {
    // Waits before it subtracts: a status of 10 first shows 9 and the last text is zero. A start
    // of zero or less leaves the label untouched.
    while (seconds > 0) {
        co_await engine::WaitForSeconds(1);
        --seconds;
        if (nextPackagesSeconds)
            nextPackagesSeconds->SetText(kl::Extensions::FormatInvariant("{0:c}", std::chrono::seconds(seconds)));
    }
}

void HomeGraphics::OnPacksAdded(const std::string& packId, std::int32_t count) {
    // The server's status sets the number of free packs; spawning them here too would put extra
    // ones down.
    if (packId == StickerPackNames::FREE_PACK) return;
    InstantiatePacks(count, false);
    AddLoadingIndicators(count);
}

// Marks the first synchronized premium packs in table order, which need not be the ones just
// added. A count larger than the table holds is dropped.
void HomeGraphics::AddLoadingIndicators(std::int32_t count) {
    for (ClickablePackGraphics* pack : Packs()) {
        if (count <= 0) break;
        if (pack->IsSynchronized() && !pack->IsFree()) {
            pack->SetSynchronized(false);
            --count;
        }
    }
}

void HomeGraphics::RemoveLoadingIndicators(std::int32_t count) {
    if (count < 1) return;
    std::vector<ClickablePackGraphics*> packs = Packs();
    // Clears from the back, the reverse of the marking order: with the first two of five marked, a
    // count of 1 frees the second.
    for (auto it = packs.rbegin(); it != packs.rend() && count > 0; ++it) {
        if (!(*it)->IsSynchronized() && !(*it)->IsFree()) {
            (*it)->SetSynchronized(true);
            --count;
        }
    }
}

void HomeGraphics::SetMenusActive(bool active) {
    if (panelButtonsHome) panelButtonsHome->SetActive(active);
    if (panelFreePackage) panelFreePackage->SetActive(active);
    if (swrveEventButton) swrveEventButton->SetActive(active);
}

void HomeGraphics::RefreshMenuActiveStatus() {
    SetMenusActive(Packs().empty());
    UpdateHint();
}

void HomeGraphics::ClaimFreePackage() {
    if (stickerPackController_) stickerPackController_->ClaimFreePack();
}

void HomeGraphics::UpdateHint() {
    if (!tableHint) return;
    const std::size_t packs = Packs().size();
    const PackAreaGraphics* area = packageArea ? packageArea->GetComponent<PackAreaGraphics>() : nullptr;
    // A missing area counts as idle. The text is set even while hidden, so it is right when the
    // hint returns.
    tableHint->gameObject()->SetActive(packs > 0 && (area == nullptr || area->IsIdle()));
    tableHint->SetText(packs == 1 ? "Tap the pack to open it"
                                  : kl::Extensions::FormatInvariant("{0} packs: tap one to open it", packs));
}

}  // namespace game
