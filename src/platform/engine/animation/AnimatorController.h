#pragma once
// An animator controller defined in code: parameters, states and the transitions between them.
// A controller is an asset shared by every animator that plays it; each animator keeps its own
// current state, time and parameter values.
//
//   auto c = std::make_shared<AnimatorController>("Pack");
//   c->AddTrigger("Hide");
//   c->AddTrigger("Show");
//   AnimatorState& idle = c->AddState("Idle");                 // no clip, no length
//   AnimatorState& hide = c->AddState("Hide", popOutClip);     // lasts the clip's length
//   AnimatorState& hidden = c->AddState("Hidden");
//   hide.AddEndEvent("OnPopOutAnimationCompleted");
//   idle.AddTransition(hide).When("Hide");                     // a trigger, used up when taken
//   hide.AddTransition(hidden).AtExitTime();                   // when the clip has played
//   c->AddAnyStateTransition(idle).When("Show");
//
// The first state added is the default one. A transition is taken when all its conditions hold
// and, with an exit time, once the state has played that far (a fraction of its length; for a
// looping state, each time a loop passes it). A transition with neither condition nor exit
// time is never taken. Transitions are instant; from-any-state transitions are tested first,
// then the current state's, each in the order added. Building mistakes (an unknown parameter,
// a condition that does not fit the parameter's type, a duplicate name) throw
// std::invalid_argument.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/animation/AnimationClip.h"

namespace engine {

class AnimatorController;
class AnimatorState;

namespace detail {
// The stable id of a state or parameter name: the CRC-32 of its bytes, as a signed integer.
constexpr int NameHash(std::string_view name) {
    unsigned int crc = 0xFFFFFFFFu;
    for (char ch : name) {
        crc ^= static_cast<unsigned char>(ch);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return static_cast<int>(crc ^ 0xFFFFFFFFu);
}
}  // namespace detail

enum class AnimatorControllerParameterType { Float, Int, Bool, Trigger };

struct AnimatorControllerParameter {
    std::string name;
    int nameHash = 0;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Trigger;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    int parameterIndex = -1;  // into the controller's parameters
    float threshold = 0;
};

class AnimatorStateTransition {
public:
    // A trigger is set, or a bool is true.
    AnimatorStateTransition& When(std::string_view parameter);
    // A bool is false.
    AnimatorStateTransition& WhenNot(std::string_view parameter);
    // A float or int compared with a threshold.
    AnimatorStateTransition& WhenGreater(std::string_view parameter, float threshold);
    AnimatorStateTransition& WhenLess(std::string_view parameter, float threshold);
    // An int equal, or not equal, to a value.
    AnimatorStateTransition& WhenEquals(std::string_view parameter, int value);
    AnimatorStateTransition& WhenNotEqual(std::string_view parameter, int value);
    // Taken only once the state has played this fraction of its length (1 = its end).
    AnimatorStateTransition& AtExitTime(float normalizedTime = 1.f);
    // For a from-any-state transition: may it restart the state it leads to (default false).
    AnimatorStateTransition& CanTransitionToSelf(bool value);

    AnimatorState* destination() const { return destination_; }
    const std::vector<AnimatorCondition>& conditions() const { return conditions_; }
    bool hasExitTime() const { return hasExitTime_; }
    float exitTime() const { return exitTime_; }
    bool canTransitionToSelf() const { return canTransitionToSelf_; }

private:
    friend class AnimatorState;
    friend class AnimatorController;
    AnimatorStateTransition(AnimatorController* owner, AnimatorState* destination) : owner_(owner), destination_(destination) {}
    AnimatorStateTransition& Add(std::string_view parameter, AnimatorConditionMode mode, float threshold);

    AnimatorController* owner_;
    AnimatorState* destination_;
    std::vector<AnimatorCondition> conditions_;
    bool hasExitTime_ = false;
    float exitTime_ = 1.f;
    bool canTransitionToSelf_ = false;
};

// An event of a state: at a time of the state, or at its end (its length, whatever that is).
struct AnimatorStateEvent {
    AnimationEvent event;
    bool atEnd = false;
};

class AnimatorState {
public:
    const std::string& name() const { return name_; }
    int nameHash() const { return nameHash_; }

    const std::shared_ptr<AnimationClip>& motion() const { return motion_; }
    AnimatorState& SetMotion(std::shared_ptr<AnimationClip> clip);
    // Seconds: the clip's length, or the duration set for a state without a clip.
    float length() const;
    AnimatorState& SetDuration(float seconds);
    // The clip loops (a state without a clip never does).
    bool loop() const;
    // Multiplies the animator's speed while this state plays (not negative).
    float speed() const { return speed_; }
    AnimatorState& SetSpeed(float speed);

    // Events of the state itself, beside those of its clip.
    AnimatorState& AddEvent(float time, std::string functionName);
    AnimatorState& AddEvent(AnimationEvent event);
    // An event when the state has played its whole length (every loop, when looping); the
    // event's own time is not used.
    AnimatorState& AddEndEvent(std::string functionName);
    AnimatorState& AddEndEvent(AnimationEvent event);
    const std::vector<AnimatorStateEvent>& events() const { return events_; }

    AnimatorStateTransition& AddTransition(AnimatorState& destination);
    const std::vector<std::unique_ptr<AnimatorStateTransition>>& transitions() const { return transitions_; }

private:
    friend class AnimatorController;
    AnimatorState(AnimatorController* owner, std::string name, int hash)
        : owner_(owner), name_(std::move(name)), nameHash_(hash) {}

    AnimatorController* owner_;
    std::string name_;
    int nameHash_;
    std::shared_ptr<AnimationClip> motion_;
    float duration_ = 0;
    float speed_ = 1;
    std::vector<AnimatorStateEvent> events_;
    std::vector<std::unique_ptr<AnimatorStateTransition>> transitions_;
};

class AnimatorController : public Object {
public:
    explicit AnimatorController(std::string name = {});
    ~AnimatorController() override;

    AnimatorState& AddState(std::string name, std::shared_ptr<AnimationClip> motion = nullptr);
    // A state without a clip that lasts `duration` seconds.
    AnimatorState& AddState(std::string name, float duration);
    AnimatorState* FindState(std::string_view name) const;
    AnimatorState* FindState(int nameHash) const;
    AnimatorState* defaultState() const { return defaultState_; }
    void SetDefaultState(AnimatorState& state);
    const std::vector<std::unique_ptr<AnimatorState>>& states() const { return states_; }

    AnimatorStateTransition& AddAnyStateTransition(AnimatorState& destination);
    const std::vector<std::unique_ptr<AnimatorStateTransition>>& anyStateTransitions() const { return anyStateTransitions_; }

    void AddTrigger(std::string name);
    void AddBool(std::string name, bool defaultValue = false);
    void AddFloat(std::string name, float defaultValue = 0);
    void AddInt(std::string name, int defaultValue = 0);
    const std::vector<AnimatorControllerParameter>& parameters() const { return parameters_; }
    // Index into parameters(), or -1.
    int ParameterIndex(int nameHash) const;
    int ParameterIndex(std::string_view name) const;

private:
    friend class AnimatorState;
    void AddParameter(AnimatorControllerParameter parameter);
    void CheckOwn(const AnimatorState& state) const;

    std::vector<std::unique_ptr<AnimatorState>> states_;
    AnimatorState* defaultState_ = nullptr;
    std::vector<std::unique_ptr<AnimatorStateTransition>> anyStateTransitions_;
    std::vector<AnimatorControllerParameter> parameters_;
};

}  // namespace engine
