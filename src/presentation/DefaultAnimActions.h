#pragma once
// Operations that animation events (and buttons) call on the animated object: report the end of
// a clip, destroy or disable the object, destroy its parent. The clip-ended flag clears itself
// timeToResetClipEndedFlag seconds (game time) after the end was reported.
//
// Each operation is an animation-event receiver under its own name ("AnimationEnded",
// "ResetClipEndedFlag", "ClearEvents", "DestroyObject", "DestroyParent", "DestroyDelayed" with a
// float, "DisableSceneObject").

#include <functional>
#include <memory>

#include "platform/async/Event.h"
#include "platform/engine/GameObject.h"

namespace kl {

class KLStopWatch;

class DefaultAnimActions : public engine::Behaviour {
public:
    static constexpr const char* ALREADY_DELETED_WARNING = "[Default AnimationAction]: Object Already deleted";

    using OnAnimationendedHandler = std::function<void()>;
    // Handlers are dropped when the component is disabled.
    async::Event<>& OnAnimationEnded() { return onAnimationEnded_; }

    bool animationClipEnded() const { return animationClipEnded_; }
    float timeToResetClipEndedFlag = 0.1f;
    // Seconds since the last reported end while the flag is set.
    float timeCounter() const { return timeCounter_; }

    void AnimationEnded();
    void ResetClipEndedFlag();
    void ClearEvents();
    void DestroyObject();
    void DestroyParent();
    // DestroyObject once, `delay` seconds from now; nothing (but a warning) when the component is
    // gone by then.
    void DestroyDelayed(float delay);
    void DisableSceneObject();

    void Update() override;
    void OnDisable() override;

private:
    async::Event<> onAnimationEnded_;
    bool animationClipEnded_ = false;
    float timeCounter_ = 0;
};

}  // namespace kl
