/*
 * Builds the graph of states, transitions and parameters that animators play, checking each piece
 * as it is added. The controller owns its states and from-any-state transitions, each state owns
 * its outgoing transitions, and both keep a raw pointer back to the controller, through which
 * conditions look up parameters and new transitions check their destination. Parameters must
 * therefore be added before a condition names them, and states before a transition joins them.
 * Names are matched by their hash, so two names with the same hash cannot coexist among the
 * states, nor among the parameters. Most setters return the object they changed, so calls can be
 * chained.
 */
#include "platform/engine/animation/AnimatorController.h"

#include <cmath>
#include <stdexcept>

namespace engine {
namespace {

// The view is copied into a string first because the joining is done with std::string's operator+.
std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// The isfinite test is needed beside the sign test: NaN < 0 is false, so NaN would otherwise get
// through. Zero is accepted.
void CheckTime(float seconds, const char* what) {
    if (!std::isfinite(seconds) || seconds < 0)
        throw std::invalid_argument(std::string("AnimatorController: ") + what + " must be finite and not negative");
}

}  // namespace

// --- transitions ------------------------------------------------------------------------------

AnimatorStateTransition& AnimatorStateTransition::Add(std::string_view parameter, AnimatorConditionMode mode, float threshold) {
    // The name is resolved to an index once, here, and the condition stores only that index. It
    // stays right because parameters are only ever appended, never removed or reordered.
    int index = owner_->ParameterIndex(parameter);
    if (index < 0) throw std::invalid_argument("AnimatorController: unknown parameter " + Quoted(parameter));
    using T = AnimatorControllerParameterType;
    T type = owner_->parameters()[static_cast<std::size_t>(index)].type;
    bool fits = false;
    // Each mode accepts only certain types, and fits stays false for the rest. For example,
    // Greater on an Int passes, while Greater on a Bool or IfNot on a Trigger ends in the throw
    // below.
    switch (mode) {
        case AnimatorConditionMode::If:
            fits = type == T::Trigger || type == T::Bool;
            break;
        case AnimatorConditionMode::IfNot:
            fits = type == T::Bool;
            break;
        case AnimatorConditionMode::Greater:
        case AnimatorConditionMode::Less:
            fits = type == T::Float || type == T::Int;
            break;
        case AnimatorConditionMode::Equals:
        case AnimatorConditionMode::NotEqual:
            fits = type == T::Int;
            break;
    }
    if (!fits)
        throw std::invalid_argument("AnimatorController: the condition does not fit the type of parameter " + Quoted(parameter));
    if (!std::isfinite(threshold)) throw std::invalid_argument("AnimatorController: a threshold must be finite");
    // Reached only when every check has passed, so a rejected condition leaves the list as it was.
    // The transition itself was added earlier and stays in its state or controller after such a
    // throw.
    conditions_.push_back({mode, index, threshold});
    return *this;
}

AnimatorStateTransition& AnimatorStateTransition::When(std::string_view parameter) {
    return Add(parameter, AnimatorConditionMode::If, 0);
}
AnimatorStateTransition& AnimatorStateTransition::WhenNot(std::string_view parameter) {
    return Add(parameter, AnimatorConditionMode::IfNot, 0);
}
AnimatorStateTransition& AnimatorStateTransition::WhenGreater(std::string_view parameter, float threshold) {
    return Add(parameter, AnimatorConditionMode::Greater, threshold);
}
AnimatorStateTransition& AnimatorStateTransition::WhenLess(std::string_view parameter, float threshold) {
    return Add(parameter, AnimatorConditionMode::Less, threshold);
}
AnimatorStateTransition& AnimatorStateTransition::WhenEquals(std::string_view parameter, int value) {
    // Thresholds are stored as float for every mode, so the int is converted here.
    return Add(parameter, AnimatorConditionMode::Equals, static_cast<float>(value));
}
AnimatorStateTransition& AnimatorStateTransition::WhenNotEqual(std::string_view parameter, int value) {
    return Add(parameter, AnimatorConditionMode::NotEqual, static_cast<float>(value));
}

// There is no upper limit: 2.5 is accepted and means two and a half lengths. A second call
// replaces the first exit time.
AnimatorStateTransition& AnimatorStateTransition::AtExitTime(float normalizedTime) {
    CheckTime(normalizedTime, "an exit time");
    hasExitTime_ = true;
    exitTime_ = normalizedTime;
    return *this;
}

AnimatorStateTransition& AnimatorStateTransition::CanTransitionToSelf(bool value) {
    canTransitionToSelf_ = value;
    return *this;
}

// --- states -----------------------------------------------------------------------------------

AnimatorState& AnimatorState::SetMotion(std::shared_ptr<AnimationClip> clip) {
    motion_ = std::move(clip);
    return *this;
}

// A clip takes precedence over the set duration: with a 2 second clip and SetDuration(5) this
// gives 2. The duration is kept, and counts again if the motion is set to null.
float AnimatorState::length() const { return motion_ ? motion_->length() : duration_; }

AnimatorState& AnimatorState::SetDuration(float seconds) {
    CheckTime(seconds, "a duration");
    duration_ = seconds;
    return *this;
}

bool AnimatorState::loop() const { return motion_ && motion_->isLooping(); }

AnimatorState& AnimatorState::SetSpeed(float speed) {
    CheckTime(speed, "a state speed");
    speed_ = speed;
    return *this;
}

AnimatorState& AnimatorState::AddEvent(float time, std::string functionName) {
    AnimationEvent e;
    e.time = time;
    e.functionName = std::move(functionName);
    return AddEvent(std::move(e));
}

// The time is not compared with the state's length, which may still change when a motion or
// duration is set later.
AnimatorState& AnimatorState::AddEvent(AnimationEvent event) {
    CheckTime(event.time, "an event time");
    if (event.functionName.empty()) throw std::invalid_argument("AnimatorController: an event needs a function name");
    events_.push_back({std::move(event), false});
    return *this;
}

AnimatorState& AnimatorState::AddEndEvent(std::string functionName) {
    AnimationEvent e;
    e.functionName = std::move(functionName);
    return AddEndEvent(std::move(e));
}

AnimatorState& AnimatorState::AddEndEvent(AnimationEvent event) {
    if (event.functionName.empty()) throw std::invalid_argument("AnimatorController: an event needs a function name");
    // The caller's time is overwritten, which is why it needs no CheckTime here; the true flag
    // below marks the event as placed by the state's length instead.
    event.time = 0;
    events_.push_back({std::move(event), true});
    return *this;
}

AnimatorStateTransition& AnimatorState::AddTransition(AnimatorState& destination) {
    owner_->CheckOwn(destination);
    // Held by unique_ptr so that the returned reference stays valid when the vector grows. Plain
    // new is used because the constructor is private and std::make_unique could not call it.
    transitions_.push_back(std::unique_ptr<AnimatorStateTransition>(new AnimatorStateTransition(owner_, &destination)));
    return *transitions_.back();
}

// --- the controller ---------------------------------------------------------------------------

AnimatorController::AnimatorController(std::string name) : Object(std::move(name)) {}
AnimatorController::~AnimatorController() = default;

AnimatorState& AnimatorController::AddState(std::string name, std::shared_ptr<AnimationClip> motion) {
    if (name.empty()) throw std::invalid_argument("AnimatorController: a state needs a name");
    // Taken before the name is moved into the new state below.
    int hash = detail::NameHash(name);
    for (const auto& s : states_) {
        if (s->nameHash() == hash)
            throw std::invalid_argument("AnimatorController: state name " + Quoted(name) + " is taken or has the id of " +
                                        Quoted(s->name()));
    }
    // Nothing has been stored before this point, so a refused name leaves the controller
    // unchanged. The state lives on the heap, so references to it, defaultState_ and transition
    // destinations survive later additions.
    states_.push_back(std::unique_ptr<AnimatorState>(new AnimatorState(this, std::move(name), hash)));
    AnimatorState& state = *states_.back();
    state.SetMotion(std::move(motion));
    if (defaultState_ == nullptr) defaultState_ = &state;
    return state;
}

AnimatorState& AnimatorController::AddState(std::string name, float duration) {
    // Checked before the state is added; leaving it to SetDuration would throw with the state
    // already in the controller.
    CheckTime(duration, "a duration");
    // With no second argument this picks the clip overload with a null motion, so length() will
    // report the duration.
    AnimatorState& state = AddState(std::move(name));
    state.SetDuration(duration);
    return state;
}

AnimatorState* AnimatorController::FindState(std::string_view name) const { return FindState(detail::NameHash(name)); }

// At most one state can match, since AddState refuses a hash already in use. Returns null when
// none does.
AnimatorState* AnimatorController::FindState(int nameHash) const {
    for (const auto& s : states_) {
        if (s->nameHash() == nameHash) return s.get();
    }
    return nullptr;
}

void AnimatorController::SetDefaultState(AnimatorState& state) {
    CheckOwn(state);
    defaultState_ = &state;
}

AnimatorStateTransition& AnimatorController::AddAnyStateTransition(AnimatorState& destination) {
    CheckOwn(destination);
    anyStateTransitions_.push_back(std::unique_ptr<AnimatorStateTransition>(new AnimatorStateTransition(this, &destination)));
    return *anyStateTransitions_.back();
}

void AnimatorController::AddParameter(AnimatorControllerParameter parameter) {
    if (parameter.name.empty()) throw std::invalid_argument("AnimatorController: a parameter needs a name");
    // Always computed from the name, replacing whatever hash the caller's struct held.
    parameter.nameHash = detail::NameHash(parameter.name);
    for (const auto& p : parameters_) {
        if (p.nameHash == parameter.nameHash) {
            throw std::invalid_argument("AnimatorController: parameter name " + Quoted(parameter.name) +
                                        " is taken or has the id of " + Quoted(p.name));
        }
    }
    // Must stay an append: conditions refer to parameters by their position in this vector.
    parameters_.push_back(std::move(parameter));
}

void AnimatorController::AddTrigger(std::string name) {
    AnimatorControllerParameter p;
    p.name = std::move(name);
    p.type = AnimatorControllerParameterType::Trigger;
    AddParameter(std::move(p));
}

void AnimatorController::AddBool(std::string name, bool defaultValue) {
    AnimatorControllerParameter p;
    p.name = std::move(name);
    p.type = AnimatorControllerParameterType::Bool;
    p.defaultBool = defaultValue;
    AddParameter(std::move(p));
}

void AnimatorController::AddFloat(std::string name, float defaultValue) {
    // Checked here because AddParameter looks only at the name and its hash.
    if (!std::isfinite(defaultValue)) throw std::invalid_argument("AnimatorController: a default value must be finite");
    AnimatorControllerParameter p;
    p.name = std::move(name);
    p.type = AnimatorControllerParameterType::Float;
    p.defaultFloat = defaultValue;
    AddParameter(std::move(p));
}

void AnimatorController::AddInt(std::string name, int defaultValue) {
    AnimatorControllerParameter p;
    p.name = std::move(name);
    p.type = AnimatorControllerParameterType::Int;
    p.defaultInt = defaultValue;
    AddParameter(std::move(p));
}

int AnimatorController::ParameterIndex(int nameHash) const {
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        if (parameters_[i].nameHash == nameHash) return static_cast<int>(i);
    }
    return -1;
}

int AnimatorController::ParameterIndex(std::string_view name) const { return ParameterIndex(detail::NameHash(name)); }

// Compares owner pointers, not names, so a state of the same name from another controller is
// refused. Destinations and the default state are raw pointers, and this keeps them to states that
// this controller owns and that live as long as it does.
void AnimatorController::CheckOwn(const AnimatorState& state) const {
    if (state.owner_ != this)
        throw std::invalid_argument("AnimatorController: state " + Quoted(state.name()) + " belongs to another controller");
}

}  // namespace engine
