/*
 * Forwards a component's name and transform to the object that holds it, and turns a behaviour's
 * delayed and repeated calls into routines run by the engine's scheduler. Invoke and
 * InvokeRepeating both end in StartCoroutine, so its refusals hold for them too.
 */
#include "platform/engine/Component.h"

#include "platform/engine/EngineState.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"

namespace engine {

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

const std::string& Component::name() const { return gameObject_ ? gameObject_->name() : Object::name(); }

void Component::SetName(std::string name) {
    if (gameObject_) {
        gameObject_->SetName(std::move(name));
    } else {
        Object::SetName(std::move(name));
    }
}

void Behaviour::SetEnabled(bool value) { detail::EngineInternals::SetEnabled(this, value); }

Coroutine Behaviour::StartCoroutine(Routine routine, std::function<void()> onEnd) {
    auto* e = detail::EngineInternals::Current();
    // A component still in its constructor has no object yet, so it is refused here before
    // activeInHierarchy is asked.
    if (e == nullptr || e->tearingDown || IsDestroyed() || gameObject() == nullptr) return {};
    if (!gameObject()->activeInHierarchy()) {
        Log::Error("[" + TypeName() + "] Coroutine couldn't be started because the game object '" + name() + "' is inactive!");
        return {};
    }
    return e->routines.Start(this, std::move(routine), std::move(onEnd));
}

namespace {

Routine Repeat(Behaviour* host, std::function<void()> action, double delay, double interval) {
    if (delay > 0) co_await WaitForSeconds(delay);
    for (;;) {
        SafeCall(host->TypeName(), "a repeated call", action);
        // The wait stays even for an interval of 0: without it this endless loop would never hand
        // control back.
        co_await WaitForSeconds(interval > 0 ? interval : 0);
    }
}

Routine Once(Behaviour* host, std::function<void()> action, double delay) {
    // Waits even for a delay of 0, where Repeat skips the wait and makes its first call at once.
    co_await WaitForSeconds(delay > 0 ? delay : 0);
    SafeCall(host->TypeName(), "a delayed call", action);
}

}  // namespace

Coroutine Behaviour::InvokeRepeating(std::function<void()> action, double delaySeconds, double intervalSeconds) {
    return StartCoroutine(Repeat(this, std::move(action), delaySeconds, intervalSeconds));
}

Coroutine Behaviour::Invoke(std::function<void()> action, double delaySeconds) {
    return StartCoroutine(Once(this, std::move(action), delaySeconds));
}

void Behaviour::StopCoroutine(const Coroutine& routine) {
    detail::RoutineState* state = routine.state();
    // A handle to another host's routine is ignored, so a behaviour stops only its own.
    if (state == nullptr || state->host != this || state->scheduler == nullptr) return;
    state->scheduler->Stop(state);
}

void Behaviour::StopAllCoroutines() {
    if (auto* e = detail::EngineInternals::Current()) e->routines.StopAllOf(this);
}

}  // namespace engine
