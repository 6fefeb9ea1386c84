/*
 * MonitorTouch takes a watch number and starts Watch as a routine on the host. Watch records the
 * start position, then on each pass stores the current one, calls moved, waits and adds to the
 * duration until nothing is held down; ended is called last or next to last. The tap test compares
 * just the two stored positions, so it is meant for the callbacks or later.
 */
#include "presentation/Interaction.h"

#include <cmath>

#include "frame/InvalidOperationException.h"
#include "platform/engine/Input.h"
#include "platform/engine/Time.h"
#include "platform/engine/ui/Screen.h"
#include "presentation/KLInteractionLib.h"

namespace kl {
namespace {

// A lifted finger can still be listed with an Ended or Canceled phase, so the touch count alone
// does not tell whether one is down.
bool AnyTouchDown() {
    for (int i = 0; i < engine::TouchInput::touchCount(); ++i) {
        engine::TouchPhase phase = engine::TouchInput::GetTouch(i).phase;
        if (phase != engine::TouchPhase::Ended && phase != engine::TouchPhase::Canceled) return true;
    }
    return false;
}

}  // namespace

Interaction::Interaction(InteractionType type_, engine::Touch touch_) : type(type_), touch(touch_) {}

bool Interaction::tap() const {
    const float width = static_cast<float>(engine::Screen::width());
    const float height = static_cast<float>(engine::Screen::height());
    // Without a screen size the fractions below would divide by zero; that counts as no tap.
    if (width <= 0 || height <= 0) return false;
    // On a screen 1000 pixels wide, with the default threshold, 9 pixels sideways is still a tap
    // and 11 is not. The path between does not count: a long drag back to its start passes.
    return std::fabs(position_.x - initialPosition_.x) / width < tapThreshold &&
           std::fabs(position_.y - initialPosition_.y) / height < tapThreshold;
}

void Interaction::MonitorTouch(engine::Behaviour* host, InteractionCallback moved, InteractionCallback ended) {
    std::shared_ptr<Interaction> self = weak_from_this().lock();
    if (!self) throw InvalidOperationException("An Interaction is watched through the shared_ptr that owns it");
    if (host == nullptr) throw InvalidOperationException("An Interaction needs a host component to be watched");
    // Taken before the routine starts, because both the routine and its end hook carry the number
    // to EndWatch.
    const std::uint64_t watch = KLInteractionLib::BeginWatch();
    // The end hook also runs when the host stops the routine (disabled, deactivated, destroyed)
    // or a callback throws, so the flag never stays set.
    engine::Coroutine routine = host->StartCoroutine(Watch(self, std::move(moved), std::move(ended), watch),
                                                     [watch] { KLInteractionLib::EndWatch(watch); });
    // An empty handle means no routine is running that could end the watch.
    if (!routine) KLInteractionLib::EndWatch(watch);
}

engine::Routine Interaction::Watch(std::shared_ptr<Interaction> self, InteractionCallback moved, InteractionCallback ended,
                                   std::uint64_t watch) {
    if (type == InteractionType::touch) {
        if (engine::TouchInput::touchCount() > 0) initialPosition_ = engine::TouchInput::GetTouch(0).position;
        while (AnyTouchDown()) {
            position_ = engine::TouchInput::GetTouch(0).position;
            if (moved) moved(*self);
            co_await engine::WaitForSeconds(engine::Time::deltaTime());
            duration_ += static_cast<float>(engine::Time::deltaTime());
        }
        if (ended) ended(*self);
        KLInteractionLib::EndWatch(watch);
        co_return;
    }
    initialPosition_ = engine::Input::mousePosition();
    while (engine::Input::GetMouseButton(0)) {
        position_ = engine::Input::mousePosition();
        if (moved) moved(*self);
        co_await engine::WaitForSeconds(engine::Time::deltaTime());
        duration_ += static_cast<float>(engine::Time::deltaTime());
    }
    // Released before ended runs, so the callback finds this watch already over; the touch branch
    // calls ended first and releases afterwards.
    KLInteractionLib::EndWatch(watch);
    if (ended) ended(*self);
}

}  // namespace kl
