#pragma once
// The animator: plays an AnimatorController on its object. Every enabled animator of an active
// object advances once per frame in phase 6a (after the asynchronous completions), on scaled
// time unless its update mode says unscaled, and writes its clips' values, so the headless
// backend and the window agree on where everything is.
//
//   auto* animator = go->AddComponent<Animator>(packController);
//   static const int HIDE = Animator::StringToHash("Hide");   // computed once
//   animator->SetTrigger(HIDE);
//
// One step of an animator, for the frame's delta d:
//   - the entry events (time 0) of the default state fire on its first step;
//   - the current state's time moves on by d x speed; events whose time it passes fire in
//     time order; at an exit-time transition the rest of d goes on in the next state, so where
//     a sequence is does not depend on the frame rate;
//   - then changes asked for since the last step are taken: a Play(), then transitions whose
//     conditions hold (a trigger set this frame is taken now; the new state starts at time 0,
//     firing its events at 0). Several may follow in one step: triggers set together feed
//     successive transitions ("RotationEnd" then "ShowLabels"); a trigger that no transition
//     of the current state uses stays set until one does.
//   - the clip's values at the state's time are written; a clip that no longer changes (one
//     that does not loop, past its end) is not written again, so code may move the object
//     afterwards.
// Events call named operations of the object's components (AnimationEvents). A receiver may
// set triggers, play states, disable or destroy objects, including this one: the step stops
// as soon as its animator is gone, disabled or rebound (a Play() asked for by an event is taken
// once the events of that step have fired).
//
// Disabling the animator (or its object) sends it back to the default state with default
// parameters when it is enabled again, unless keepAnimatorStateOnDisable.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/animation/AnimatorController.h"

namespace engine {

enum class AnimatorUpdateMode {
    Normal,        // scaled frame time
    UnscaledTime,  // real frame time, whatever the time scale
};

struct AnimatorStateInfo {
    int shortNameHash = 0;
    std::string name;
    double time = 0;            // seconds in the state
    double normalizedTime = 0;  // time / length: the integer part counts the loops played
    float length = 0;
    bool loop = false;
    float speed = 1;  // the state's own speed
    bool IsName(std::string_view stateName) const { return name == stateName; }
};

class Animator : public Behaviour {
public:
    // The id of a parameter or state name; the same for the same name in every run.
    static constexpr int StringToHash(std::string_view name) { return detail::NameHash(name); }

    Animator() = default;
    explicit Animator(std::shared_ptr<AnimatorController> controller);

    const std::shared_ptr<AnimatorController>& runtimeAnimatorController() const { return controller_; }
    // Starts over in the new controller's default state with its default parameters.
    void SetController(std::shared_ptr<AnimatorController> controller);

    float speed() const { return speed_; }
    void SetSpeed(float speed);  // negative counts as 0
    AnimatorUpdateMode updateMode() const { return updateMode_; }
    void SetUpdateMode(AnimatorUpdateMode mode) { updateMode_ = mode; }
    bool keepAnimatorStateOnDisable() const { return keepStateOnDisable_; }
    void SetKeepAnimatorStateOnDisable(bool keep) { keepStateOnDisable_ = keep; }

    // Parameters by id (StringToHash) or by name. An unknown parameter or one of another type
    // is logged as a warning and changes nothing.
    void SetTrigger(int id);
    void SetTrigger(std::string_view name);
    void ResetTrigger(int id);
    void ResetTrigger(std::string_view name);
    void SetBool(int id, bool value);
    void SetBool(std::string_view name, bool value);
    // A bool's value, or whether a trigger is set.
    bool GetBool(int id) const;
    bool GetBool(std::string_view name) const;
    void SetFloat(int id, float value);
    void SetFloat(std::string_view name, float value);
    float GetFloat(int id) const;
    float GetFloat(std::string_view name) const;
    void SetInteger(int id, int value);
    void SetInteger(std::string_view name, int value);
    int GetInteger(int id) const;
    int GetInteger(std::string_view name) const;

    // Goes to the state at the next step (this frame's phase 6a when asked before it), at a
    // fraction of its length. An unknown state is logged and ignored.
    void Play(std::string_view stateName, float normalizedTime = 0);
    void Play(int stateNameHash, float normalizedTime = 0);
    // Back to the default state with default parameters, at the next step.
    void Rebind();

    AnimatorStateInfo GetCurrentAnimatorStateInfo() const;
    const AnimatorState* currentState() const { return current_; }

    // One step of `seconds` now (the frame does this in phase 6a). Nothing while the animator
    // is disabled or its object inactive, and nothing when called from one of its own events.
    void Advance(double seconds);

    void OnEnable() override;
    void OnDisable() override;

private:
    struct Value {
        float f = 0;
        int i = 0;
        bool b = false;
    };
    struct PendingPlay {
        AnimatorState* state = nullptr;
        float normalizedTime = 0;
    };

    void Reset();
    void SetParameter(int id, std::string_view name, AnimatorControllerParameterType type, const char* operation,
                      const std::function<void(Value&)>& set);
    void SetFloatNamed(int id, std::string_view name, float value);
    int FindParameter(int id, AnimatorControllerParameterType type, const char* operation, std::string_view name,
                      bool orTrigger = false) const;
    bool ConditionsHold(const AnimatorStateTransition& t) const;
    const AnimatorStateTransition* FindTransition() const;
    bool Enter(AnimatorState* state, double time);
    bool Take(const AnimatorStateTransition& t);
    bool FireEvents(double from, double to, bool includeFrom);
    void WritePose();
    bool StillMine(std::uint64_t generation) const;

    std::shared_ptr<AnimatorController> controller_;
    mutable std::vector<Value> values_;  // grows when the controller gains parameters
    AnimatorState* current_ = nullptr;
    double time_ = 0;
    std::uint64_t generation_ = 0;  // changes whenever the state is entered anew
    PendingPlay pendingPlay_;
    bool entryPending_ = false;
    bool resetOnEnable_ = false;
    bool stepping_ = false;
    std::uint64_t writtenGeneration_ = 0;
    double writtenTime_ = -1;
    float speed_ = 1;
    AnimatorUpdateMode updateMode_ = AnimatorUpdateMode::Normal;
    bool keepStateOnDisable_ = false;
};

}  // namespace engine
