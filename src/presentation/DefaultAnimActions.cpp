/*
 * Supplies actions that animation events call by name, registered during static initialisation.
 * AnimationEnded sets a flag and notifies listeners, and Update lowers the flag once enough time
 * has passed. The destroy actions remove the object at once or after a delay, or its parent, and
 * log a warning when there is nothing to destroy.
 */
#include "presentation/DefaultAnimActions.h"

#include <exception>

#include "frame/KLDebug.h"
#include "frame/KLStopWatch.h"
#include "frame/KLTimer.h"
#include "platform/engine/Time.h"
#include "platform/engine/animation/AnimationEvents.h"

namespace kl {
namespace {

// The constant exists for its initialiser, which does the registering. The strings are the names
// that events are matched by, so renaming a method here must leave them unchanged.
[[maybe_unused]] const bool g_registered = [] {
    using engine::AnimationEvents;
    AnimationEvents::Register("AnimationEnded", &DefaultAnimActions::AnimationEnded);
    AnimationEvents::Register("ResetClipEndedFlag", &DefaultAnimActions::ResetClipEndedFlag);
    AnimationEvents::Register("ClearEvents", &DefaultAnimActions::ClearEvents);
    AnimationEvents::Register("DestroyObject", &DefaultAnimActions::DestroyObject);
    AnimationEvents::Register("DestroyParent", &DefaultAnimActions::DestroyParent);
    AnimationEvents::Register("DestroyDelayed", &DefaultAnimActions::DestroyDelayed);
    AnimationEvents::Register("DisableSceneObject", &DefaultAnimActions::DisableSceneObject);
    return true;
}();

}  // namespace

void DefaultAnimActions::AnimationEnded() {
    // Restarting the count makes a second ending within the window hold the flag for a full period
    // again. The flag is set before the event so that listeners already read it as true.
    timeCounter_ = 0;
    animationClipEnded_ = true;
    onAnimationEnded_.Raise();
}

void DefaultAnimActions::ResetClipEndedFlag() { animationClipEnded_ = false; }

void DefaultAnimActions::ClearEvents() { onAnimationEnded_.Clear(); }

void DefaultAnimActions::DestroyObject() {
    engine::GameObject* object = gameObject();
    if (object == nullptr || object->IsDestroyed()) {
        KLDebug::LogWarning(ALREADY_DELETED_WARNING);
        return;
    }
    try {
        engine::Destroy(object);
    } catch (...) {
        KLDebug::LogWarning(ALREADY_DELETED_WARNING);
    }
}

void DefaultAnimActions::DestroyParent() {
    engine::Transform* parent = transform()->parent();
    if (parent == nullptr) {
        KLDebug::LogWarning("[Default AnimationAction]: " + gameObject()->name() + " has no parent to destroy");
        return;
    }
    engine::Destroy(parent->gameObject());
}

void DefaultAnimActions::DestroyDelayed(float delay) {
    // The timer outlives this component: it holds a handle that reads null once it is gone.
    engine::Ref<DefaultAnimActions> self(this);
    KLTimer::RunWithDelay(
        delay,
        [self] {
            if (!self) {
                KLDebug::LogWarning(ALREADY_DELETED_WARNING);
                return;
            }
            // Goes through DestroyObject so that the state of the object is checked when the timer
            // fires, not when it was started.
            self->DestroyObject();
        },
        1);
}

void DefaultAnimActions::DisableSceneObject() { gameObject()->SetActive(false); }

void DefaultAnimActions::Update() {
    if (!animationClipEnded_) return;
    timeCounter_ += static_cast<float>(engine::Time::deltaTime());
    // The flag falls in the first frame that reaches the limit: with a limit of 0.5 and frames of
    // 0.25, the second one.
    if (timeCounter_ >= timeToResetClipEndedFlag) animationClipEnded_ = false;
}

// Listeners do not survive a disable; they have to subscribe again once the component is enabled.
void DefaultAnimActions::OnDisable() { ClearEvents(); }

}  // namespace kl
