/*
 * Folds the frame's pointer events into touch records kept in the shared UI state, and answers
 * polls from those records. Every query calls UpdateTouches first, which does its work once per
 * frame number, so the order of queries within a frame does not matter. A down adds a record,
 * moves change it, and an up marks it ended; the next update erases it, which keeps an ended touch
 * readable for one frame.
 */
#include "platform/engine/input/TouchInput.h"

#include <algorithm>

#include "platform/engine/Input.h"
#include "platform/engine/Time.h"
#include "platform/engine/ui/UiState.h"

namespace engine {
namespace {

constexpr int BEGAN = static_cast<int>(TouchPhase::Began);
constexpr int MOVED = static_cast<int>(TouchPhase::Moved);
constexpr int STATIONARY = static_cast<int>(TouchPhase::Stationary);
constexpr int ENDED = static_cast<int>(TouchPhase::Ended);
constexpr int CANCELED = static_cast<int>(TouchPhase::Canceled);

Touch ToTouch(const detail::TouchRecord& r) {
    Touch t;
    t.fingerId = r.fingerId;
    t.position = r.position;
    t.rawPosition = r.rawPosition;
    t.deltaPosition = r.position - r.lastFramePosition;
    t.deltaTime = r.deltaTime;
    t.phase = static_cast<TouchPhase>(r.phase);
    return t;
}

}  // namespace

// Once per frame (phase 1, or at the first query of the frame).
void UpdateTouches() {
    auto& s = detail::Ui();
    const int frame = Time::frameCount();
    if (s.touchFrame == frame) return;
    // Marked before the work is done; a second pass in the same frame would erase touches that
    // have only just ended.
    s.touchFrame = frame;
    std::erase_if(s.touches, [](const detail::TouchRecord& r) { return r.phase == ENDED || r.phase == CANCELED; });
    for (auto& r : s.touches) {
        // The baseline for deltaPosition, so several moves in a frame add up: x going 10, 14, 20
        // reports a delta of 10.
        r.lastFramePosition = r.position;
        r.movedThisFrame = false;
    }
    std::vector<int> began;
    for (const PointerEvent& ev : Input::PointerEvents()) {
        // Ended records are passed over, so a finger that lifts and lands again within one frame
        // gets a second record with the same id.
        auto it = std::find_if(s.touches.begin(), s.touches.end(), [&](const detail::TouchRecord& r) {
            return r.fingerId == ev.pointerId && r.phase != ENDED && r.phase != CANCELED;
        });
        switch (ev.kind) {
            case PointerEvent::Kind::Down:
                if (it != s.touches.end()) break;
                s.touches.push_back({ev.pointerId, ev.position, ev.position, ev.position, Time::unscaledTime(), 0, BEGAN, false});
                began.push_back(ev.pointerId);
                break;
            case PointerEvent::Kind::Move:
                // A move without a down, such as a hovering mouse, makes no touch.
                if (it == s.touches.end()) break;
                if (!(it->position == ev.position)) it->movedThisFrame = true;
                it->position = ev.position;
                break;
            case PointerEvent::Kind::Up:
                if (it == s.touches.end()) break;
                it->position = ev.position;
                it->phase = ENDED;
                break;
        }
    }
    const double now = Time::unscaledTime();
    for (auto& r : s.touches) {
        // A touch stays Began for its whole first frame even if it also moved, but an up in that
        // frame wins and leaves Ended. The list of new ids is needed because last frame's records
        // still carry Began here.
        bool isNew = std::find(began.begin(), began.end(), r.fingerId) != began.end() && r.phase == BEGAN;
        if (r.phase != ENDED && !isNew) r.phase = r.movedThisFrame ? MOVED : STATIONARY;
        if (r.phase != STATIONARY) {
            // A stationary touch keeps its old change time, so the next move reports the whole
            // wait: changed at 2.0 s, then moved at 2.5 s, gives 0.5.
            r.deltaTime = now - r.changedAt;
            r.changedAt = now;
        }
    }
}

int TouchInput::touchCount() {
    UpdateTouches();
    return static_cast<int>(detail::Ui().touches.size());
}

Touch TouchInput::GetTouch(int index) {
    UpdateTouches();
    auto& touches = detail::Ui().touches;
    if (index < 0 || index >= static_cast<int>(touches.size())) {
        Touch none;
        none.phase = TouchPhase::Canceled;
        return none;
    }
    return ToTouch(touches[index]);
}

bool TouchInput::TryGetTouch(int fingerId, Touch& out) {
    UpdateTouches();
    for (const auto& r : detail::Ui().touches) {
        if (r.fingerId == fingerId) {
            out = ToTouch(r);
            return true;
        }
    }
    return false;
}

}  // namespace engine
