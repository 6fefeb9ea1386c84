#pragma once
// Page snapping for the ScrollRect on the same object: the content's active children are the
// pages, each meant to fill the viewport. When a drag ends, the view snaps to a page: the next
// or previous one when the finger went further than swipeThreshold of the viewport's size, or
// faster than fastSwipeSpeed (screen pixels per second, from the press to the release);
// otherwise the nearest one. It glides there in snapDuration (unscaled seconds, eased out).
// Along the ScrollRect's horizontal axis, or its vertical one when it scrolls only vertically.
//
// onPageChanged reports the current page when the component starts (after the first layout)
// and each time a snap goes to another page (as the snap begins).

#include "platform/engine/input/EventHandlers.h"
#include "platform/engine/ui/ScrollRect.h"
#include "platform/engine/ui/UIEvent.h"

namespace engine {

class ScrollSnap : public Behaviour, public IBeginDragHandler, public IEndDragHandler {
public:
    float swipeThreshold() const { return swipeThreshold_; }
    void SetSwipeThreshold(float fraction) { swipeThreshold_ = fraction; }
    float fastSwipeSpeed() const { return fastSwipeSpeed_; }
    void SetFastSwipeSpeed(float unitsPerSecond) { fastSwipeSpeed_ = unitsPerSecond; }
    float snapDuration() const { return snapDuration_; }
    void SetSnapDuration(float seconds) { snapDuration_ = seconds; }
    int startingPage() const { return startingPage_; }
    void SetStartingPage(int page) { startingPage_ = page; }

    ScrollRect* scrollRect() const;
    int currentPage() const { return currentPage_; }
    int pageCount() const;
    bool isSnapping() const { return snapping_; }

    // Snaps to a page (clamped to the pages there are); at once without animation.
    void GoToPage(int page, bool animate = true);
    void NextPage() { GoToPage(currentPage_ + 1); }
    void PreviousPage() { GoToPage(currentPage_ - 1); }
    // The page whose centre is nearest to the viewport's centre now.
    int NearestPage() const;

    UIEvent<int>& onPageChanged() { return onPageChanged_; }

    void OnBeginDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;
    void Start() override;
    void LateUpdate() override;

private:
    bool Horizontal() const;
    // The content position that centres the page in the viewport.
    bool PagePosition(int page, Vector2& position) const;
    void SetCurrent(int page);

    float swipeThreshold_ = 0.15f;
    float fastSwipeSpeed_ = 2000;
    float snapDuration_ = 0.25f;
    int startingPage_ = 0;

    int currentPage_ = -1;
    int dragStartPage_ = 0;
    Vector2 dragStartPointer_{};
    double dragStartTime_ = 0;
    bool snapping_ = false;
    float snapElapsed_ = 0;
    Vector2 snapFrom_{};
    Vector2 snapTo_{};
    UIEvent<int> onPageChanged_;
};

}  // namespace engine
