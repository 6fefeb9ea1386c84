/*
 * Shows a product's price on its button and carries a purchase from the tap to the local pack
 * count and the server sync. The same store lookup serves both the label and the purchase, so a
 * product that vanished after the label was drawn ends in the failure popup. The purchase answer
 * may arrive after the widget is gone, so it works on captured copies and checks the token before
 * touching the widget.
 */
#include "game/premium/ShopWidget.h"

#include "frame/Extensions.h"
#include "frame/GameServices.h"
#include "game/boot/ILoadingIndicator.h"
#include "game/boot/ITouchLocker.h"
#include "game/inventory/IOwnedPacksModel.h"
#include "game/server/Credits.h"
#include "game/server/IGameServerClient.h"
#include "platform/engine/SafeCall.h"

namespace game {
namespace {

// Touch and the indicator come back exactly once, whatever ends the purchase.
struct Busy {
    std::shared_ptr<ITouchLocker> touch = kl::GameServices::GetService<ITouchLocker>();
    std::shared_ptr<ILoadingIndicator> indicator = kl::GameServices::GetService<ILoadingIndicator>();
    bool on = false;

    // The mark is set before the services are called, so End undoes a Begin that threw halfway.
    void Begin() {
        on = true;
        if (touch) touch->LockTouch();
        if (indicator) indicator->Show();
    }
    void End() {
        // The answer and the catch block share one Busy, and a second End does nothing, so the
        // touch lock is not released twice.
        if (!on) return;
        on = false;
        if (touch) touch->ReleaseTouch();
        if (indicator) indicator->Hide();
    }
};

}  // namespace

void ShopWidget::Awake() {
    if (!store) store = ShopPackStore();
}

void ShopWidget::Start() {
    if (packName.empty()) kl::Extensions::LogError(*this, gameObject()->name() + " 'packName' cannot be null or empty.");
}

void ShopWidget::OnEnable() {
    engine::Button* button = Button();
    // A button that is already not interactable keeps its label; a widget without a button still
    // refreshes it.
    if (button == nullptr || button->interactable()) UpdateLabel();
}

engine::Button* ShopWidget::Button() const { return gameObject()->GetComponent<engine::Button>(); }

void ShopWidget::UpdateLabel() {
    std::optional<PackOffer> offer = store ? store->Find(packName) : std::nullopt;
    if (offer) {
        if (buttonLabel) buttonLabel->SetText(offer->priceText);
        return;
    }
    if (engine::Button* button = Button()) button->SetInteractable(false);
    if (buttonLabel) buttonLabel->SetText(UNAVAILABLE_LABEL);
}

void ShopWidget::PurchasePack() {
    std::optional<PackOffer> offer = store ? store->Find(packName) : std::nullopt;
    if (!offer) {
        Failed("no such product");
        return;
    }
    auto busy = std::make_shared<Busy>();
    busy->Begin();
    const async::LifetimeToken alive = lifetime_.Token();
    // The amount is fixed before the store is asked, so the count raised later matches the offer
    // that was looked up here.
    const std::int32_t packs = offer->outboxPacks;
    const std::string name = packName;
    try {
        store->BuyWithIAP(name, [this, alive, busy, packs, name](bool succeeded, kl::PurchaseFailureReason reason) {
            busy->End();
            if (!succeeded) {
                if (alive.IsAlive()) Failed(sdk::iap::ToString(reason));
                return;
            }
            // Paid: the packs count even when the screen has gone meanwhile.
            if (alive.IsAlive() && successPopup) successPopup->SetActive(true);
            if (packs > 0) {
                if (auto model = kl::GameServices::GetService<IOwnedPacksModel>())
                    model->AddPacks(StickerPackNames::PREMIUM_PACK, packs);
            }
            // The sync starts after any paid purchase, even when the offer held 0 whole packs, and
            // its task is not awaited here.
            if (auto server = kl::GameServices::GetService<IGameServerClient>()) server->SyncPremiumPacksWithServer();
        });
    } catch (...) {
        busy->End();
        Failed(engine::ExceptionText(std::current_exception()));
    }
}

void ShopWidget::Failed(const std::string& why) {
    if (failurePopup) failurePopup->SetActive(true);
    kl::Extensions::LogError(*this, "Purchase of '" + packName + "' failed");
    kl::Extensions::Log(*this, "Purchase failure: {0}", why);
}

}  // namespace game
