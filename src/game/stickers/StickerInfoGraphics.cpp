/*
 * Fills the sticker popup and takes it through closing. Init sets the number and name at once and
 * leaves the rest to Fill, which awaits the loads. Close starts the exit animation, whose end
 * event reaches OnExitAnimationEnded; that calls the callback and destroys the object. Two flags
 * make closing and ending happen once each.
 */
#include "game/stickers/StickerInfoGraphics.h"

#include "frame/Extensions.h"
#include "game/GameUi.h"
#include "game/stickers/PagesListDataAsset.h"
#include "game/stickers/StickerDataAsset.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/animation/AnimationEvents.h"
#include "platform/engine/ui/Sprite.h"

namespace game {
namespace {

// Runs during static initialisation, so the handler is known before a popup plays its exit.
const bool REGISTERED = engine::AnimationEvents::Register("OnExitAnimationEnded", &StickerInfoGraphics::OnExitAnimationEnded);

// The three loads begin together; the fields are filled in a fixed order whatever order they
// finish in.
async::Task<void> Fill(engine::Ref<StickerInfoGraphics> view, std::shared_ptr<StickerDataAsset> sticker) {
    auto picture = sticker->GetSprite();
    auto page = PagesListDataAsset::GetPageIcon(sticker->AssetBundleName);
    auto rarity = RarityLevel::GetRarityIcon(sticker->RarityLevel);

    // The popup can be closed during any wait, so the view is checked again after each one. A
    // rarity icon that arrives first still waits for the picture and page icon.
    std::shared_ptr<engine::Sprite> image = co_await picture;
    if (!view) co_return;
    if (view->stickerImage) view->stickerImage->SetSprite(std::move(image));

    std::shared_ptr<engine::Sprite> icon = co_await page;
    if (!view) co_return;
    if (view->pageIcon) ui::SetIcon(view->pageIcon.get(), std::move(icon));
    if (view->pageName) view->pageName->SetText(sticker->PageName);

    std::shared_ptr<engine::Sprite> rarityIcon = co_await rarity;
    if (!view) co_return;
    if (view->rarityIcon) ui::SetIcon(view->rarityIcon.get(), std::move(rarityIcon));
    if (view->rarityName) view->rarityName->SetText(ToString(sticker->RarityLevel));
}

}  // namespace

void StickerInfoGraphics::Init(std::shared_ptr<StickerDataAsset> sticker, std::function<void()> exitCallback) {
    (void)REGISTERED;
    // Stored before the null check, so a popup without a sticker still reports its closing.
    onExitAnimationEnded = std::move(exitCallback);
    if (!sticker) {
        kl::Extensions::LogError(*this, "No sticker to show");
        return;
    }
    if (stickerId) stickerId->SetText(kl::Extensions::FormatInvariant("#{0}", sticker->Id));
    if (stickerName) stickerName->SetText(sticker->Name);
    // Moves the sticker, so this must stay after the lines that read it.
    Fill(engine::Ref<StickerInfoGraphics>(this), std::move(sticker));
}

void StickerInfoGraphics::Close() {
    if (closing_) return;
    closing_ = true;
    auto* animator = GetComponent<engine::Animator>();
    if (animator != nullptr && animator->isActiveAndEnabled()) {
        animator->SetTrigger(EXIT_TRIGGER);
    } else {
        // Nothing would ever end the exit animation.
        OnExitAnimationEnded();
    }
}

void StickerInfoGraphics::OnExitAnimationEnded() {
    if (ended_) return;
    ended_ = true;
    if (onExitAnimationEnded) {
        engine::SafeCall("StickerInfoGraphics", "exit callback", onExitAnimationEnded);
    } else {
        kl::Extensions::LogWarning(*this, "Closed without an exit callback (never initialised)");
    }
    // Comes after the callback, which therefore runs while the popup still exists.
    engine::Destroy(gameObject());
}

}  // namespace game
