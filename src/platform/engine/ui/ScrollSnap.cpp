/*
 * Turns the free scrolling of a ScrollRect into paging. A finished drag is judged by its distance
 * and speed from the press, a target page is chosen, and GoToPage works out the content position
 * that centres it. LateUpdate then glides the content there, holding the ScrollRect's own velocity
 * at zero meanwhile. Pages are looked up anew on each use, so children may be added or removed
 * between calls.
 */
#include "platform/engine/ui/ScrollSnap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/Time.h"
#include "platform/engine/ui/LayoutGroup.h"

namespace engine {
namespace {

// A page's number is its place among the active children, so hiding one moves the later ones down
// by a number. Only the child's own active flag counts. Without a ScrollRect or content the list
// is empty.
std::vector<RectTransform*> Pages(const ScrollRect* sr) {
    std::vector<RectTransform*> out;
    RectTransform* content = sr ? sr->content() : nullptr;
    if (content == nullptr) return out;
    for (Transform* t : content->children()) {
        auto* rt = dynamic_cast<RectTransform*>(t);
        if (rt != nullptr && rt->gameObject()->activeSelf()) out.push_back(rt);
    }
    return out;
}

// The page's centre in the viewport's space.
Vector2 CentreInView(const RectTransform* page, const RectTransform* viewport) {
    Rect r = page->rect();
    Vector3 world = page->TransformPoint(Vector3(r.center().x, r.center().y, 0));
    return viewport->InverseTransformPoint(world).xy();
}

}  // namespace

ScrollRect* ScrollSnap::scrollRect() const { return GetComponent<ScrollRect>(); }

int ScrollSnap::pageCount() const { return static_cast<int>(Pages(scrollRect()).size()); }

bool ScrollSnap::Horizontal() const {
    ScrollRect* sr = scrollRect();
    // Horizontal wins when both axes scroll, and is also the answer when neither does or there is
    // no ScrollRect.
    return sr == nullptr || sr->horizontal() || !sr->vertical();
}

bool ScrollSnap::PagePosition(int page, Vector2& position) const {
    ScrollRect* sr = scrollRect();
    auto pages = Pages(sr);
    // Also covers a missing ScrollRect: the list is then empty, so sr is not dereferenced below.
    if (page < 0 || page >= static_cast<int>(pages.size())) return false;
    RectTransform* viewport = sr->viewport();
    RectTransform* content = sr->content();
    if (viewport == nullptr || content == nullptr) return false;
    // How far the content must move to bring the page's centre onto the viewport's. If page 2 has
    // its centre 2160 to the right, the content's x drops by 2160. The other axis keeps its
    // position.
    Vector2 delta = viewport->rect().center() - CentreInView(pages[page], viewport);
    position = content->anchoredPosition();
    if (Horizontal()) {
        position.x += delta.x;
    } else {
        position.y += delta.y;
    }
    return true;
}

int ScrollSnap::NearestPage() const {
    ScrollRect* sr = scrollRect();
    auto pages = Pages(sr);
    if (pages.empty() || sr->viewport() == nullptr) return 0;
    Vector2 centre = sr->viewport()->rect().center();
    int best = 0;
    float bestDistance = std::numeric_limits<float>::max();
    for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
        Vector2 c = CentreInView(pages[i], sr->viewport());
        float d = Horizontal() ? std::fabs(c.x - centre.x) : std::fabs(c.y - centre.y);
        // On a tie the lower page number wins.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void ScrollSnap::SetCurrent(int page) {
    // currentPage_ starts at -1, so the first page chosen is reported even when it is page 0.
    if (page == currentPage_) return;
    currentPage_ = page;
    onPageChanged_.Invoke(page);
}

void ScrollSnap::GoToPage(int page, bool animate) {
    ScrollRect* sr = scrollRect();
    int count = pageCount();
    if (sr == nullptr || count == 0) return;
    // Stepping past either end therefore glides back to the end page, without an event if it was
    // already current.
    page = std::clamp(page, 0, count - 1);
    Vector2 target;
    if (!PagePosition(page, target)) return;
    // Otherwise the ScrollRect would go on gliding with the velocity left from the drag and pull
    // against the snap.
    sr->StopMovement();
    SetCurrent(page);
    // A duration of 0 jumps as well, since LateUpdate divides by it.
    if (!animate || snapDuration_ <= 0) {
        snapping_ = false;
        sr->content()->SetAnchoredPosition(target);
        return;
    }
    snapping_ = true;
    snapElapsed_ = 0;
    // Both ends are fixed now; a layout change during the glide does not move the target.
    snapFrom_ = sr->content()->anchoredPosition();
    snapTo_ = target;
}

void ScrollSnap::Start() {
    ScrollRect* sr = scrollRect();
    if (sr == nullptr || sr->content() == nullptr) return;
    // Pages may be placed by a layout that has not run yet.
    if (auto* root = ui::RectOf(gameObject())) LayoutRebuilder::ForceRebuildLayoutImmediate(root);
    GoToPage(startingPage_, false);
}

void ScrollSnap::OnBeginDrag(PointerEventData& eventData) {
    snapping_ = false;
    // currentPage_ changes as soon as a snap begins, so a second swipe in mid-glide counts from
    // the page being headed for. NearestPage stands in while no page has been set.
    dragStartPage_ = currentPage_ >= 0 ? currentPage_ : NearestPage();
    // From the press: a flick may be over before the drag threshold was passed for long.
    dragStartPointer_ = eventData.pressPosition;
    dragStartTime_ = eventData.clickTime;
}

void ScrollSnap::OnEndDrag(PointerEventData& eventData) {
    ScrollRect* sr = scrollRect();
    if (sr == nullptr || sr->viewport() == nullptr) return;
    const bool horizontal = Horizontal();
    float moved = horizontal ? eventData.position.x - dragStartPointer_.x : eventData.position.y - dragStartPointer_.y;
    auto corners = sr->viewport()->GetWorldCorners();
    float viewSize = horizontal ? std::fabs(corners[2].x - corners[0].x) : std::fabs(corners[2].y - corners[0].y);
    // At least a millisecond, so that a press and release at the same instant does not divide by
    // zero.
    double elapsed = std::max(Time::unscaledTime() - dragStartTime_, 1e-3);
    float speed = static_cast<float>(std::fabs(moved) / elapsed);
    int target = NearestPage();
    // Pages run left to right, or top to bottom: a swipe left or up shows the next one.
    int forward = horizontal ? -1 : 1;
    // With a view size of 1080 and threshold 0.15, moves beyond 162 turn the page. A shorter one
    // of 100 does so too if made in 0.04 s, as 2500 is above 2000.
    if (moved != 0 && (std::fabs(moved) > swipeThreshold_ * viewSize || speed > fastSwipeSpeed_)) {
        // One page at most, however long the swipe. Horizontally, a move of -200 times forward -1
        // is positive and gives the next page. A result outside the range is clamped by GoToPage.
        target = dragStartPage_ + (moved * forward > 0 ? 1 : -1);
    }
    GoToPage(target, true);
}

void ScrollSnap::LateUpdate() {
    if (!snapping_) return;
    ScrollRect* sr = scrollRect();
    // A new drag takes over from the snap, which is not resumed afterwards.
    if (sr == nullptr || sr->content() == nullptr || sr->isDragging()) {
        snapping_ = false;
        return;
    }
    // Repeated on each frame because the ScrollRect's elastic spring may have set a velocity again
    // since the last one.
    sr->StopMovement();
    snapElapsed_ += static_cast<float>(Time::unscaledDeltaTime());
    float t = std::min(1.0f, snapElapsed_ / snapDuration_);
    // Cubic ease-out: halfway through the time, 1 - 0.125 = 0.875 of the distance is done.
    float eased = 1 - (1 - t) * (1 - t) * (1 - t);
    sr->content()->SetAnchoredPosition(snapFrom_ + (snapTo_ - snapFrom_) * eased);
    if (t >= 1) snapping_ = false;
}

}  // namespace engine
