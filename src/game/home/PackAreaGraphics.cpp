/*
 * Shows the opening of one pack at a time, from the tap until the table is free again.
 * BeginOpening reserves the area and ClaimPackageOpening starts the focus animation; the
 * controller's answer then leads to the cards or to the error. Animation end events drive the
 * remaining steps, and both ways meet in Finish, which returns the phase to Idle. Bundles loaded
 * for the cards are held until the exit animation ends or the area is destroyed.
 */
#include "game/home/PackAreaGraphics.h"

#include <algorithm>

#include "content/BundleResources.h"
#include "frame/Extensions.h"
#include "frame/GameServices.h"
#include "frame/TryParseWithDefault.h"
#include "game/home/HomeGraphics.h"
#include "game/home/StickerPackController.h"
#include "game/inventory/IOwnedStickersModel.h"
#include "game/stickers/ExpansiveStickerBehaviour.h"
#include "game/stickers/PagesListDataAsset.h"
#include "game/stickers/StickerDataAsset.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/animation/AnimationEvents.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Sprite.h"

namespace game {
namespace {

// Runs during static initialization, so the handlers are known before a clip can end. The names
// must match the end events added in HomeScene::AreaController.
const bool REGISTERED = [] {
    engine::AnimationEvents::Register("OnPackageOpeningAnimationCompleted",
                                      &PackAreaGraphics::OnPackageOpeningAnimationCompleted);
    engine::AnimationEvents::Register("OnPackageExitAnimationCompleted", &PackAreaGraphics::OnPackageExitAnimationCompleted);
    engine::AnimationEvents::Register("OnPackageUnfocusAnimationCompleted",
                                      &PackAreaGraphics::OnPackageUnfocusAnimationCompleted);
    return true;
}();

// The page bundle that lists the sticker, or null.
const AlbumPageBundle* PageOf(const PagesListDataAsset* list, std::int32_t id) {
    // Without a page list no sticker has a page. The first page that lists the id wins.
    if (list == nullptr) return nullptr;
    for (const AlbumPageBundle& page : list->PageBundles) {
        if (std::find(page.stickerIds.begin(), page.stickerIds.end(), id) != page.stickerIds.end()) return &page;
    }
    return nullptr;
}

// A copy of what a card needs, taken before the first wait, so the coroutine does not depend on
// the caller's item list.
struct Entry {
    std::string id;
    bool isNew = false;
};

// The cards are set up one after the other; the area may go while a data asset loads.
async::Task<void> SetUpCards(engine::Ref<PackAreaGraphics> area, std::vector<Entry> entries,
                             std::shared_ptr<PagesListDataAsset> pages) {
    // Entry and card share the index. A skipped entry leaves its card inactive, and LayOutCards
    // closes the gap.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!area) co_return;
        if (i >= area->stickers.size()) {
            engine::Log::Warning("[PackAreaGraphics] More stickers than cards; sticker " + entries[i].id + " gets no card");
            continue;
        }
        const std::optional<std::int32_t> id = kl::TryParseWithDefault::Parse<std::int32_t>(entries[i].id);
        // An id that is not a number is treated like one that no page lists.
        const AlbumPageBundle* page = id ? PageOf(pages.get(), *id) : nullptr;
        if (page == nullptr) {
            engine::Log::Warning("[PackAreaGraphics] No album page holds sticker '" + entries[i].id + "'; it gets no card");
            continue;
        }
        const std::string bundle = page->bundleName;
        auto request = kl::BundleResources::LoadAssetAsync<StickerDataAsset>(bundle, entries[i].id);
        auto awaiter = request->GetAwaiter();
        co_await awaiter;
        std::shared_ptr<StickerDataAsset> sticker = request->Asset();
        if (!sticker) {
            engine::Log::Warning("[PackAreaGraphics] The data asset of sticker " + entries[i].id + " could not be loaded");
            continue;
        }
        if (!area) {
            // The load took a reference to the bundle; with the area gone nobody else would give
            // it back.
            kl::BundleResources::UnloadBundle(bundle);
            co_return;
        }
        ExpansiveStickerBehaviour* card = area->stickers[i].get();
        if (card != nullptr) {
            card->gameObject()->SetActive(true);
            card->Init(sticker, true, entries[i].isNew);
        }
        // Recorded even if the card itself is missing, so the reference is still released later.
        area->SaveLoadedBundle(bundle);
    }
}

}  // namespace

void PackAreaGraphics::Awake() {
    (void)REGISTERED;
    animator_ = GetComponent<engine::Animator>();
}

void PackAreaGraphics::OnDestroy() {
    // The handlers hold a bare pointer to this object, so they must be off before it goes.
    opened_.Unsubscribe();
    failed_.Unsubscribe();
    UnloadBundles();
}

void PackAreaGraphics::Init(std::shared_ptr<StickerPackController> controller, HomeGraphics* home) {
    // Names are dropped without unloading, so Init belongs before the first opening.
    loadedBundles_.clear();
    homeGraphics_ = home;
    if (!controller) return;
    opened_ = controller->PackOpened.Subscribe([this](std::vector<InventoryItem>& items) { OnPackOpened(items); });
    failed_ = controller->PackFailedToOpen.Subscribe([this] { OnPackFailedToOpen(); });
}

bool PackAreaGraphics::BeginOpening(std::shared_ptr<engine::Sprite> packPicture) {
    // Claims the area at once: a second tap gets false until Finish has run.
    if (phase_ != Phase::Idle) return false;
    phase_ = Phase::Claimed;
    focused_ = false;
    if (homeGraphics_) homeGraphics_->UpdateHint();
    if (focusedPack && packPicture) focusedPack->SetSprite(std::move(packPicture));
    // Cards of the last pack must go, since LayOutCards takes every active card as part of the
    // present one.
    for (const auto& card : stickers) {
        if (card) card->gameObject()->SetActive(false);
    }
    return true;
}

// Call it after BeginOpening has returned true. The server may answer before this trigger is set;
// its own trigger then waits in the animator until the pack is in focus.
void PackAreaGraphics::ClaimPackageOpening(std::function<void()> completed, std::function<void()> cancelled) {
    onPackageOpeningCompleted_ = std::move(completed);
    onPackageOpeningCancelled_ = std::move(cancelled);
    focused_ = true;
    if (animator_) animator_->SetTrigger(FocusTrigger);
}

void PackAreaGraphics::OnPackOpened(std::vector<InventoryItem>& items) {
    if (phase_ != Phase::Claimed) {
        kl::Extensions::LogWarning(*this, "A pack opened that no tap on the table asked for; nothing is shown");
        return;
    }
    // Set before any loading starts, so a second answer, good or bad, is turned away by the phase
    // checks.
    phase_ = Phase::Opening;
    auto setup = SetupEarnedStickers(items);
    engine::Ref<PackAreaGraphics> self(this);
    // The lambda captures nothing and takes its data as parameters: those live in the coroutine's
    // frame, whereas captures would die with the temporary lambda at the first wait.
    [](engine::Ref<PackAreaGraphics> area, async::Task<void> cards) -> async::Task<void> {
        try {
            co_await cards;
        } catch (...) {
            engine::LogException("PackAreaGraphics", "setting up the cards", std::current_exception());
        }
        // Whatever failed on the way, the opening is shown with the cards that could be set up.
        if (!area) co_return;
        // Only now is it known which cards are active, and they must be in place before the
        // animation shows them.
        area->LayOutCards();
        if (area->animator_) area->animator_->SetTrigger(ServerOpenTrigger);
        area->IsPackageOpeningAnimationRunning = true;
    }(self, std::move(setup));
}

// An ordinary function that returns a task, not a coroutine, so its own steps are done by the time
// it returns.
async::Task<void> PackAreaGraphics::SetupEarnedStickers(std::vector<InventoryItem>& items) {
    // Both before the first wait: the controller counts the stickers as soon as this returns.
    NormalizeInventoryItems(items);
    auto model = kl::GameServices::GetService<IOwnedStickersModel>();
    std::vector<Entry> entries;
    entries.reserve(items.size());
    for (const InventoryItem& item : items) {
        const std::optional<std::int32_t> id = kl::TryParseWithDefault::Parse<std::int32_t>(item.Id);
        // Newness is read before the stickers are counted as owned. Two copies of an unowned
        // sticker are therefore both new; without a model or a numeric id nothing is.
        entries.push_back({item.Id, id && model && !model->GetSticker(*id)});
    }
    return SetUpCards(engine::Ref<PackAreaGraphics>(this), std::move(entries), bundlesList);
}

// Splits stacks in place into single stickers, one per card: 7 x3 and 9 x1 become 7, 9, 7, 7. Only
// the original entries are visited, as the appended ones already hold 1. At MAX_SPLIT_ENTRIES the
// splitting stops and the rest stays in the entry's quantity.
void PackAreaGraphics::NormalizeInventoryItems(std::vector<InventoryItem>& items) {
    const std::size_t n = items.size();
    for (std::size_t i = 0; i < n; ++i) {
        while (items[i].Quantity >= 2 && items.size() < MAX_SPLIT_ENTRIES) {
            items.push_back({items[i].Id, 1});
            --items[i].Quantity;
        }
    }
}

void PackAreaGraphics::SaveLoadedBundle(const std::string& bundleName) {
    if (std::find(loadedBundles_.begin(), loadedBundles_.end(), bundleName) != loadedBundles_.end()) {
        // One reference per bundle is kept; this load's own goes back at once.
        kl::BundleResources::UnloadBundle(bundleName);
        return;
    }
    loadedBundles_.push_back(bundleName);
}

void PackAreaGraphics::OnPackageOpeningAnimationCompleted() {
    for (const auto& card : stickers) {
        if (card && card->gameObject()->activeSelf()) card->ShowLabels();
    }
    IsPackageOpeningAnimationRunning = false;
    // From here on Exit accepts the player's tap.
    if (phase_ == Phase::Opening) phase_ = Phase::Opened;
}

void PackAreaGraphics::Exit() {
    // A trigger set too early would wait in the animator and close the cards as soon as they are
    // open.
    if (phase_ != Phase::Opened) return;
    if (animator_) animator_->SetTrigger(ExitTrigger);
}

void PackAreaGraphics::OnPackageExitAnimationCompleted() {
    for (const auto& card : stickers) {
        if (card) card->HideLabels();
    }
    auto completed = std::move(onPackageOpeningCompleted_);
    // Runs before Finish, so the menus are refreshed from the table as the callback leaves it, and
    // BeginOpening still refuses a new pack meanwhile.
    if (completed) engine::SafeCall("PackAreaGraphics", "opening completed", completed);
    UnloadBundles();
    Finish();
}

void PackAreaGraphics::UnloadBundles() {
    std::vector<std::string> names;
    // The list is emptied first, so a later call, for example from OnDestroy, releases nothing
    // twice.
    names.swap(loadedBundles_);
    for (const std::string& name : names) kl::BundleResources::UnloadBundle(name);
}

void PackAreaGraphics::OnPackFailedToOpen() {
    // A failure counts only while an answer is awaited; once cards are being set up it is ignored.
    if (phase_ != Phase::Claimed) return;
    phase_ = Phase::Failed;
    if (animator_) animator_->SetTrigger(ServerErrorTrigger);
}

void PackAreaGraphics::OnPackageUnfocusAnimationCompleted() {
    // No bundles are released here, because this path leaves Claimed before any card is loaded.
    auto cancelled = std::move(onPackageOpeningCancelled_);
    if (cancelled) engine::SafeCall("PackAreaGraphics", "opening cancelled", cancelled);
    Finish();
}

void PackAreaGraphics::Finish() {
    onPackageOpeningCompleted_ = nullptr;
    onPackageOpeningCancelled_ = nullptr;
    // The phase must be Idle before the refresh below, whose hint asks the area whether it is
    // idle.
    phase_ = Phase::Idle;
    focused_ = false;
    IsPackageOpeningAnimationRunning = false;
    if (homeGraphics_) homeGraphics_->RefreshMenuActiveStatus();
}

std::vector<ExpansiveStickerBehaviour*> PackAreaGraphics::ShownCards() const {
    std::vector<ExpansiveStickerBehaviour*> shown;
    for (const auto& card : stickers) {
        if (card && card->gameObject()->activeSelf()) shown.push_back(card.get());
    }
    return shown;
}

void PackAreaGraphics::LayOutCards() {
    // The shown cards in rows of three, centred.
    std::vector<ExpansiveStickerBehaviour*> shown = ShownCards();
    // Rounds up: 5 cards give 2 rows, 3 give 1 and none give 0.
    const int rows = static_cast<int>((shown.size() + 2) / 3);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const int row = static_cast<int>(i / 3);
        // The last row may be short: of 5 cards, the second row holds 2.
        const int inRow = static_cast<int>(std::min<std::size_t>(3, shown.size() - static_cast<std::size_t>(row) * 3));
        // Centres each row by its own length: three cards stand at -330, 0 and 330, two at -165
        // and 165.
        const float x = (static_cast<float>(i % 3) - (inRow - 1) / 2.f) * 330.f;
        // Two rows lie at 225 + 40 = 265 and -225 + 40 = -185; a single row lies at 40.
        const float y = ((rows - 1) / 2.f - static_cast<float>(row)) * 450.f + 40.f;
        if (auto* rect = engine::ui::RectOf(shown[i])) rect->SetAnchoredPosition({x, y});
    }
}

}  // namespace game
