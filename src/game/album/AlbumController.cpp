/*
 * Applies one paging rule from two triggers: a page change runs it over all pages, the end of a
 * load over that page alone. Scrolling and direct jumps both store the new index first, then
 * apply. Adding a page draws nothing by itself, so a page change has to follow.
 */
#include "game/album/AlbumController.h"

#include "game/album/AlbumPageController.h"

namespace game {

AlbumController::AlbumController(engine::ScrollSnap* scroller) : screenScrollController_(scroller) {
    // Without a scroller the controller still works through GoToPage.
    if (scroller == nullptr) return;
    listener_ = scroller->onPageChanged().AddListener([this](int page) { OnPageScrolling(page); });
    listening_ = true;
}

AlbumController::~AlbumController() {
    if (listening_ && screenScrollController_) screenScrollController_->onPageChanged().RemoveListener(listener_);
    // The callbacks capture this, and a running load can keep its page alive longer than the
    // controller.
    for (const auto& page : pages_) page->onLoadEnded = nullptr;
}

void AlbumController::OnPageCreated(std::shared_ptr<AlbumPageController> page) {
    const std::size_t index = pages_.size();
    // When a load ends, the rule is applied to that page at once.
    page->onLoadEnded = [this, index] { Apply(index); };
    pages_.push_back(std::move(page));
    TotalPageCount = static_cast<std::int32_t>(pages_.size());
}

void AlbumController::OnPageScrolling(std::int32_t targetPageIndex) {
    if (targetPageIndex == CurrentPageIndex) return;
    CurrentPageIndex = targetPageIndex;
    OnPageChanged();
}

// Has no equality test, unlike OnPageScrolling: going to the current page applies the rule again,
// which also retries a page whose load failed.
void AlbumController::GoToPage(std::int32_t index) {
    CurrentPageIndex = index;
    OnPageChanged();
}

void AlbumController::OnPageChanged() {
    for (std::size_t i = 0; i < pages_.size(); ++i) Apply(i);
}

bool AlbumController::InRange(std::size_t index) const {
    const auto i = static_cast<std::int64_t>(index);
    return CurrentPageIndex - PAGE_LOAD_BUFFER <= i && i <= CurrentPageIndex + PAGE_LOAD_BUFFER;
}

void AlbumController::Apply(std::size_t index) {
    AlbumPageController& page = *pages_[index];
    if (page.IsDrawn) {
        if (static_cast<std::int32_t>(index) == CurrentPageIndex) {
            page.PlayBGM();
        } else {
            page.StopBGM();
        }
    }
    // No page is chosen yet. Without this return the range around -1 would be -3 to 1, and pages 0
    // and 1 would start to load.
    if (CurrentPageIndex < 0) return;
    if (InRange(index)) {
        if (!page.IsDrawn) page.ShowPage();
    } else if (page.IsDrawn) {
        page.HidePage();
    }
}

}  // namespace game
