/*
 * Runs a controller's state machine once per frame for the enabled animators. OnEnable puts an
 * animator on a shared list, and a frame hook walks that list and calls Advance. Advance moves
 * time through the current state, writes the pose, fires the events passed on the way and takes
 * transitions until none applies. Pose writes and event handlers can destroy, disable or reset the
 * animator in mid-step, so a generation counter, raised by Reset and Enter, tells the running step
 * when to stop. Setters and Play only record values; the next step acts on them.
 */
#include "platform/engine/animation/Animator.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/FrameHooks.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/Time.h"
#include "platform/engine/animation/AnimationEvents.h"

namespace engine {
namespace {

// Frame times and event times meet within this (float event times against double state time).
constexpr double TIME_EPSILON = 1e-6;
// Transitions taken in one step before the rest waits for the next frame (guards cycles).
constexpr int MAX_TRANSITIONS_PER_STEP = 32;
// Events fired in one step (a tiny looping clip under a huge delta).
constexpr int MAX_EVENTS_PER_STEP = 1024;

// The enabled animators: OnEnable adds to the list and OnDisable removes from it. It holds
// handles, so a destroyed animator reads as null.
std::vector<Ref<Animator>>& ActiveAnimators() {
    static std::vector<Ref<Animator>> animators;
    return animators;
}

void StepAll() {
    // Animators enabled while this runs start next frame. The snapshot keeps its storage from
    // frame to frame, so a steady frame allocates nothing here.
    static std::vector<Ref<Animator>> snapshot;
    // Iterating over a copy is needed because a handler may enable or disable animators, which
    // changes the active list during the walk.
    snapshot.assign(ActiveAnimators().begin(), ActiveAnimators().end());
    for (const Ref<Animator>& ref : snapshot) {
        Animator* a = ref.get();
        // An animator stepped earlier in this pass may have destroyed or disabled this one.
        if (a == nullptr || !a->isActiveAndEnabled()) continue;
        double dt = a->updateMode() == AnimatorUpdateMode::Normal ? Time::deltaTime() : Time::unscaledDeltaTime();
        SafeCall("Animator", "the animator step", [a, dt] { a->Advance(dt); });
    }
    // Drops the handles but keeps the vector's capacity for the next frame.
    snapshot.clear();
}

void EnsureFrameHook() {
    // A function-local static is initialised once, so the hook is added a single time however many
    // animators are enabled.
    static const bool added = [] {
        AddFrameHook(FramePhase::Animators, StepAll);
        return true;
    }();
    (void)added;
}

const char* TypeText(AnimatorControllerParameterType type) {
    switch (type) {
        case AnimatorControllerParameterType::Float:
            return "float";
        case AnimatorControllerParameterType::Int:
            return "int";
        case AnimatorControllerParameterType::Bool:
            return "bool";
        case AnimatorControllerParameterType::Trigger:
            return "trigger";
    }
    return "?";
}

// One firing of an event within a step. time is in the state's own time, order breaks ties, and
// event points into the clip or the state without owning it.
struct Occurrence {
    double time;
    int order;
    const AnimationEvent* event;
};

}  // namespace

Animator::Animator(std::shared_ptr<AnimatorController> controller) : controller_(std::move(controller)) { Reset(); }

void Animator::SetController(std::shared_ptr<AnimatorController> controller) {
    controller_ = std::move(controller);
    Reset();
}

// Negative and non-finite speeds become 0. That stops time, but Advance still handles Play
// requests and transitions that are ready.
void Animator::SetSpeed(float speed) { speed_ = std::isfinite(speed) ? std::max(0.f, speed) : 0.f; }

void Animator::Reset() {
    values_.clear();
    if (controller_) {
        // values_ runs parallel to the controller's parameters: the same index means the same
        // parameter.
        for (const auto& p : controller_->parameters()) values_.push_back({p.defaultFloat, p.defaultInt, p.defaultBool});
    }
    current_ = controller_ ? controller_->defaultState() : nullptr;
    time_ = 0;
    // Tells a step that is still on the stack that its state is gone, so it returns without
    // touching it further.
    ++generation_;
    pendingPlay_ = {};
    // The default state's pose and entry events are left to the next Advance, so Reset itself
    // calls no handlers.
    entryPending_ = current_ != nullptr;
    // Clip times are not negative, so this forces the next pose write.
    writtenTime_ = -1;
}

void Animator::Rebind() { Reset(); }

// --- parameters -------------------------------------------------------------------------------

int Animator::FindParameter(int id, AnimatorControllerParameterType type, const char* operation, std::string_view name,
                            bool orTrigger) const {
    const std::string who = gameObject() != nullptr ? gameObject()->name() : std::string("?");
    // Each failure below logs a warning and returns -1; getters then give false or 0, and setters
    // do nothing.
    if (!controller_) {
        Log::Warning("[Animator] '" + who + "' has no controller: " + operation + " ignored");
        return -1;
    }
    int index = controller_->ParameterIndex(id);
    if (index < 0) {
        std::string what = name.empty() ? std::to_string(id) : "'" + std::string(name) + "'";
        Log::Warning("[Animator] '" + who + "': parameter " + what + " does not exist in controller '" + controller_->name() +
                     "'");
        return -1;
    }
    auto actual = controller_->parameters()[static_cast<std::size_t>(index)].type;
    // orTrigger lets GetBool read a trigger as well, while SetBool on a trigger is refused.
    bool fits = actual == type || (orTrigger && actual == AnimatorControllerParameterType::Trigger);
    if (!fits) {
        Log::Warning("[Animator] '" + who + "': parameter '" + controller_->parameters()[static_cast<std::size_t>(index)].name +
                     "' is a " + TypeText(actual) + ", not a " + TypeText(type));
        return -1;
    }
    // Parameters added to the controller after this animator started take their defaults.
    for (std::size_t i = values_.size(); i < controller_->parameters().size(); ++i) {
        const auto& p = controller_->parameters()[i];
        values_.push_back({p.defaultFloat, p.defaultInt, p.defaultBool});
    }
    return index;
}

namespace {
using PT = AnimatorControllerParameterType;
}  // namespace

void Animator::SetTrigger(int id) {
    // The empty name makes a warning show the numeric id; the overload by name passes the text
    // instead.
    SetParameter(id, {}, PT::Trigger, "SetTrigger", [](Value& v) { v.b = true; });
}
void Animator::SetTrigger(std::string_view name) {
    SetParameter(StringToHash(name), name, PT::Trigger, "SetTrigger", [](Value& v) { v.b = true; });
}

void Animator::ResetTrigger(int id) {
    SetParameter(id, {}, PT::Trigger, "ResetTrigger", [](Value& v) { v.b = false; });
}
void Animator::ResetTrigger(std::string_view name) {
    SetParameter(StringToHash(name), name, PT::Trigger, "ResetTrigger", [](Value& v) { v.b = false; });
}

void Animator::SetBool(int id, bool value) {
    SetParameter(id, {}, PT::Bool, "SetBool", [value](Value& v) { v.b = value; });
}
void Animator::SetBool(std::string_view name, bool value) {
    SetParameter(StringToHash(name), name, PT::Bool, "SetBool", [value](Value& v) { v.b = value; });
}

bool Animator::GetBool(int id) const {
    int i = FindParameter(id, PT::Bool, "GetBool", {}, true);
    return i >= 0 && values_[static_cast<std::size_t>(i)].b;
}
bool Animator::GetBool(std::string_view name) const {
    int i = FindParameter(StringToHash(name), PT::Bool, "GetBool", name, true);
    return i >= 0 && values_[static_cast<std::size_t>(i)].b;
}

void Animator::SetFloat(int id, float value) { SetFloatNamed(id, {}, value); }
void Animator::SetFloat(std::string_view name, float value) { SetFloatNamed(StringToHash(name), name, value); }

void Animator::SetFloatNamed(int id, std::string_view name, float value) {
    // Rejected before the lookup, so the old value stays. A stored NaN would make both Greater and
    // Less conditions false.
    if (!std::isfinite(value)) {
        Log::Warning("[Animator] SetFloat with a value that is not finite ignored");
        return;
    }
    SetParameter(id, name, PT::Float, "SetFloat", [value](Value& v) { v.f = value; });
}

float Animator::GetFloat(int id) const {
    int i = FindParameter(id, PT::Float, "GetFloat", {});
    return i >= 0 ? values_[static_cast<std::size_t>(i)].f : 0.f;
}
float Animator::GetFloat(std::string_view name) const {
    int i = FindParameter(StringToHash(name), PT::Float, "GetFloat", name);
    return i >= 0 ? values_[static_cast<std::size_t>(i)].f : 0.f;
}

void Animator::SetInteger(int id, int value) {
    SetParameter(id, {}, PT::Int, "SetInteger", [value](Value& v) { v.i = value; });
}
void Animator::SetInteger(std::string_view name, int value) {
    SetParameter(StringToHash(name), name, PT::Int, "SetInteger", [value](Value& v) { v.i = value; });
}

int Animator::GetInteger(int id) const {
    int i = FindParameter(id, PT::Int, "GetInteger", {});
    return i >= 0 ? values_[static_cast<std::size_t>(i)].i : 0;
}
int Animator::GetInteger(std::string_view name) const {
    int i = FindParameter(StringToHash(name), PT::Int, "GetInteger", name);
    return i >= 0 ? values_[static_cast<std::size_t>(i)].i : 0;
}

void Animator::SetParameter(int id, std::string_view name, AnimatorControllerParameterType type, const char* operation,
                            const std::function<void(Value&)>& set) {
    int i = FindParameter(id, type, operation, name);
    // The index is valid in values_ too, since FindParameter has filled up any missing entries.
    if (i >= 0) set(values_[static_cast<std::size_t>(i)]);
}

// --- states -----------------------------------------------------------------------------------

void Animator::Play(std::string_view stateName, float normalizedTime) {
    AnimatorState* state = controller_ ? controller_->FindState(stateName) : nullptr;
    if (state == nullptr) {
        Log::Warning("[Animator] '" + (gameObject() ? gameObject()->name() : std::string("?")) + "': no state '" +
                     std::string(stateName) + "' to play");
        return;
    }
    // Only recorded here; Advance enters the state after the step's time has been spent in the old
    // one. A second Play before that replaces the first. The start is a fraction of the length:
    // 0.5 in a 2 s state begins at 1 s.
    pendingPlay_ = {state, std::isfinite(normalizedTime) ? std::max(0.f, normalizedTime) : 0.f};
}

void Animator::Play(int stateNameHash, float normalizedTime) {
    AnimatorState* state = controller_ ? controller_->FindState(stateNameHash) : nullptr;
    if (state == nullptr) {
        Log::Warning("[Animator] '" + (gameObject() ? gameObject()->name() : std::string("?")) + "': no state " +
                     std::to_string(stateNameHash) + " to play");
        return;
    }
    pendingPlay_ = {state, std::isfinite(normalizedTime) ? std::max(0.f, normalizedTime) : 0.f};
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo() const {
    AnimatorStateInfo info;
    if (current_ == nullptr) return info;
    info.shortNameHash = current_->nameHash();
    info.name = current_->name();
    info.time = time_;
    info.length = current_->length();
    // The state's time is not wrapped, so a looping 2 s state at 5 s reports 2.5. A state without
    // length reports 1, that is, as finished.
    info.normalizedTime = info.length > 0 ? time_ / info.length : 1.0;
    info.loop = current_->loop();
    info.speed = current_->speed();
    return info;
}

// --- the step ---------------------------------------------------------------------------------

bool Animator::StillMine(std::uint64_t generation) const {
    // Asked after anything that may run other code. A false answer means that current_ and time_
    // no longer belong to the caller's step.
    return !IsDestroyed() && isActiveAndEnabled() && generation_ == generation;
}

// All conditions must hold, so a transition without any passes.
bool Animator::ConditionsHold(const AnimatorStateTransition& t) const {
    const auto& params = controller_->parameters();
    for (const AnimatorCondition& c : t.conditions()) {
        auto index = static_cast<std::size_t>(c.parameterIndex);
        // A parameter added to the controller after Reset has no value here until FindParameter
        // adds it; until then its condition counts as not met.
        if (index >= values_.size() || index >= params.size()) return false;
        const Value& v = values_[index];
        bool isFloat = params[index].type == AnimatorControllerParameterType::Float;
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::If:
                ok = v.b;
                break;
            case AnimatorConditionMode::IfNot:
                ok = !v.b;
                break;
            case AnimatorConditionMode::Greater:
                // Integers are compared as floats, so an int of 3 is greater than a threshold of
                // 2.5.
                ok = isFloat ? v.f > c.threshold : static_cast<float>(v.i) > c.threshold;
                break;
            case AnimatorConditionMode::Less:
                ok = isFloat ? v.f < c.threshold : static_cast<float>(v.i) < c.threshold;
                break;
            case AnimatorConditionMode::Equals:
                // The threshold is cut to a whole number first: 2.9 compares as 2.
                ok = v.i == static_cast<int>(c.threshold);
                break;
            case AnimatorConditionMode::NotEqual:
                ok = v.i != static_cast<int>(c.threshold);
                break;
        }
        if (!ok) return false;
    }
    return true;
}

// Finds a transition that can be taken without time passing. Those from any state come before the
// current state's own, and within each list the first usable one wins.
const AnimatorStateTransition* Animator::FindTransition() const {
    const double len = current_->length();
    const bool looping = current_->loop() && len > 0;
    auto usable = [&](const AnimatorStateTransition& t, bool fromAnyState) {
        // With neither an exit time nor a condition, nothing would ever call for the transition,
        // so it is not taken.
        if (!t.hasExitTime() && t.conditions().empty()) return false;
        // Otherwise an any-state transition whose condition stays true would restart its own
        // destination over and over.
        if (fromAnyState && t.destination() == current_ && !t.canTransitionToSelf()) return false;
        if (t.hasExitTime()) {
            // A looping state leaves only as a loop passes the exit time (see Advance).
            if (looping) return false;
            // The exit time is a fraction of the length: 0.75 of a 2 s state is reached at 1.5 s,
            // and from then on the transition waits only for its conditions.
            if (time_ < t.exitTime() * len - TIME_EPSILON) return false;
        }
        return ConditionsHold(t);
    };
    for (const auto& t : controller_->anyStateTransitions()) {
        if (usable(*t, true)) return t.get();
    }
    for (const auto& t : current_->transitions()) {
        if (usable(*t, false)) return t.get();
    }
    return nullptr;
}

bool Animator::Take(const AnimatorStateTransition& t) {
    const auto& params = controller_->parameters();
    for (const AnimatorCondition& c : t.conditions()) {
        auto index = static_cast<std::size_t>(c.parameterIndex);
        // Triggers are used up by the transition that tested them; others stay set. This comes
        // before Enter, because an entry event may set the same trigger again and that must
        // survive.
        if (index < values_.size() && params[index].type == AnimatorControllerParameterType::Trigger) values_[index].b = false;
    }
    return Enter(t.destination(), 0);
}

// Returns false when a pose write or handler took the animator away from this step; callers must
// then return at once.
bool Animator::Enter(AnimatorState* state, double time) {
    current_ = state;
    time_ = time;
    // Raised before the pose is written, so WritePose does not mistake the new state for the one
    // already written.
    const std::uint64_t generation = ++generation_;
    WritePose();
    if (!StillMine(generation)) return false;
    // An empty span with atEntry set fires the events that lie exactly at the entry time, such as
    // those at 0.
    return FireEvents(time, time, true);
}

void Animator::WritePose() {
    if (current_ == nullptr || !current_->motion() || gameObject() == nullptr) return;
    const AnimationClip& clip = *current_->motion();
    const double len = clip.length();
    double t = clip.isLooping() && len > 0 ? std::fmod(time_, len) : std::min(time_, len);
    // Skips a pose this entry has already written. A clip that does not loop is clamped to its
    // end, so once finished it stops overwriting what other code sets.
    if (writtenGeneration_ == generation_ && writtenTime_ == t) return;
    // Recorded before sampling, because sampling can switch objects off and on and so reach Reset,
    // whose -1 mark must not be overwritten afterwards.
    writtenGeneration_ = generation_;
    writtenTime_ = t;
    clip.SampleAnimation(gameObject(), t);
}

// Fires events after from and up to and including to, or at entry those exactly at from. Returns
// false when a handler ended the step.
bool Animator::FireEvents(double from, double to, bool atEntry) {
    const double len = current_->length();
    const bool looping = current_->loop() && len > 0;
    std::vector<Occurrence> due;
    int order = 0;
    auto consider = [&](const AnimationEvent& e, double eventTime) {
        // Numbered in the order considered, so at equal times the clip's events precede the
        // state's.
        const int myOrder = order++;
        if (!looping) {
            double et = std::min(eventTime, len);
            // The open start and closed end keep neighbouring steps from firing an event twice:
            // one at 0.2 fires in the step from 0.1 to 0.2, not in the step that starts at 0.2.
            bool hit = atEntry ? std::fabs(et - from) <= TIME_EPSILON : (et > from + TIME_EPSILON && et <= to + TIME_EPSILON);
            if (hit) due.push_back({et, myOrder, &e});
            return;
        }
        double et = std::min(eventTime, len);
        if (atEntry) {
            // Finds the loop nearest the entry time: with length 2 and an event at 0.5, entering
            // at 4.5 gives k = 2 and a match. A negative k is refused, so entering at 0 does not
            // fire an event at the loop's end.
            double k = std::round((from - et) / len);
            if (k >= 0 && std::fabs(et + k * len - from) <= TIME_EPSILON) due.push_back({from, myOrder, &e});
            return;
        }
        // The first loop whose occurrence lies after from: with length 2, an event at 0.5 and from
        // 2.6, k is floor(2.1 / 2) + 1 = 2, which is time 4.5.
        double k = std::max(0.0, std::floor((from + TIME_EPSILON - et) / len) + 1);
        while (et + k * len > from + TIME_EPSILON && et + k * len <= to + TIME_EPSILON &&
               static_cast<int>(due.size()) < MAX_EVENTS_PER_STEP) {
            due.push_back({et + k * len, myOrder, &e});
            k += 1;
        }
    };
    if (current_->motion()) {
        for (const AnimationEvent& e : current_->motion()->events()) consider(e, e.time);
    }
    for (const AnimatorStateEvent& se : current_->events()) consider(se.event, se.atEnd ? len : se.event.time);
    if (due.empty()) return true;
    std::stable_sort(due.begin(), due.end(), [](const Occurrence& a, const Occurrence& b) {
        return a.time < b.time || (a.time == b.time && a.order < b.order);
    });
    // The loop above limits looping occurrences only; this also covers entry events and states
    // that do not loop.
    if (static_cast<int>(due.size()) > MAX_EVENTS_PER_STEP) due.resize(MAX_EVENTS_PER_STEP);
    const std::uint64_t generation = generation_;
    for (const Occurrence& o : due) {
        GameObject* go = gameObject();
        if (go == nullptr) return false;
        AnimationEvents::Send(*go, *o.event);
        // The remaining events belong to a state that no longer plays.
        if (!StillMine(generation)) return false;
    }
    return true;
}

void Animator::Advance(double seconds) {
    if (stepping_) {
        Log::Warning("[Animator] '" + (gameObject() ? gameObject()->name() : std::string("?")) +
                     "': Advance called from inside its own step; ignored");
        return;
    }
    if (!isActiveAndEnabled() || !controller_ || current_ == nullptr) return;
    stepping_ = true;
    // Clears the flag on every way out, including the early returns and an exception; a flag left
    // set would block all later steps.
    struct Unmark {
        bool& flag;
        ~Unmark() { flag = false; }
    } unmark{stepping_};

    // Enters the default state after a Reset: pose first, then the events at its start, before any
    // time passes.
    if (entryPending_) {
        entryPending_ = false;
        const std::uint64_t generation = generation_;
        WritePose();
        if (!StillMine(generation) || !FireEvents(time_, time_, true)) return;
    }

    // Negative and non-finite deltas count as 0, so time does not run backwards, yet transitions
    // are still checked.
    double remaining = std::isfinite(seconds) ? std::max(0.0, seconds) * speed_ : 0.0;
    int hops = 0;
    auto tooMany = [&] {
        if (hops < MAX_TRANSITIONS_PER_STEP) return false;
        Log::Warning("[Animator] '" + gameObject()->name() + "': more than " + std::to_string(MAX_TRANSITIONS_PER_STEP) +
                     " transitions in one step; the rest waits for the next frame");
        return true;
    };
    while (true) {
        // Read again on each pass, as a transition may have changed the state.
        const double stateSpeed = current_->speed();
        if (remaining > 0 && stateSpeed > 0) {
            const double len = current_->length();
            const bool looping = current_->loop() && len > 0;
            // remaining is in the animator's seconds and target in the state's: 0.5 s left at
            // state speed 2 moves the state by 1.
            double target = time_ + remaining * stateSpeed;
            // The first exit point on the way whose transition's conditions hold now.
            const AnimatorStateTransition* exit = nullptr;
            auto consider = [&](const AnimatorStateTransition& t, bool fromAnyState) {
                if (!t.hasExitTime()) return;
                if (fromAnyState && t.destination() == current_ && !t.canTransitionToSelf()) return;
                double point = t.exitTime() * len;
                if (looping) {
                    // Moves to the next loop's exit point: with length 2 and exit time 0.75, the
                    // point is 1.5; at time 3.6 it becomes 1.5 + 2 * 2 = 5.5.
                    if (point <= time_ + TIME_EPSILON) point += (std::floor((time_ + TIME_EPSILON - point) / len) + 1) * len;
                } else if (point <= time_ + TIME_EPSILON) {
                    return;  // already passed: an instant transition once its conditions hold
                }
                if (point > target + TIME_EPSILON) return;
                // A later candidate must come strictly earlier, so on a tie the one considered
                // first stays, any-state transitions before the state's own.
                if (exit != nullptr && point >= target) return;
                // Tested before the time is spent; an event fired on the way does not undo the
                // choice.
                if (!ConditionsHold(t)) return;
                // The point may lie past target by the tolerance, so the smaller one is kept.
                target = std::min(point, target);
                exit = &t;
            };
            for (const auto& t : controller_->anyStateTransitions()) consider(*t, true);
            for (const auto& t : current_->transitions()) consider(*t, false);

            const double from = time_;
            time_ = std::max(from, target);
            // Turns state time back into animator seconds: with 0.5 left at state speed 2, an exit
            // after 0.4 of state time costs 0.2 and leaves 0.3 for the next state.
            remaining = exit != nullptr ? std::max(0.0, remaining - (time_ - from) / stateSpeed) : 0.0;
            const std::uint64_t generation = generation_;
            // The pose comes before the events, so handlers see the object as it looks at the time
            // reached.
            WritePose();
            if (!StillMine(generation) || !FireEvents(from, time_, false)) return;
            if (exit != nullptr) {
                if (tooMany()) break;
                ++hops;
                if (!Take(*exit)) return;
                continue;
            }
        }
        remaining = 0;
        if (pendingPlay_.state != nullptr) {
            // Checked before the request is cleared, so a Play over the limit is kept for the next
            // frame.
            if (tooMany()) break;
            ++hops;
            PendingPlay play = pendingPlay_;
            // Cleared before entering, because an entry event may call Play again and that request
            // must not be lost.
            pendingPlay_ = {};
            if (!Enter(play.state, static_cast<double>(play.normalizedTime) * play.state->length())) return;
            continue;
        }
        // Looked up after each entry, so a chain of ready transitions passes through several
        // states in one frame.
        if (const AnimatorStateTransition* t = FindTransition()) {
            if (tooMany()) break;
            ++hops;
            if (!Take(*t)) return;
            continue;
        }
        break;
    }
    // Covers passes that spent no time, such as a state speed of 0; if the pose is already written
    // this does nothing.
    WritePose();
}

// --- life -------------------------------------------------------------------------------------

void Animator::OnEnable() {
    EnsureFrameHook();
    auto& active = ActiveAnimators();
    // A second entry would advance the animator twice per frame.
    if (std::none_of(active.begin(), active.end(), [this](const Ref<Animator>& r) { return r.get() == this; })) {
        active.emplace_back(this);
    }
    // The reset waits until the animator is enabled again, so the old state can still be read
    // while it is disabled. Parameters set and Play calls made in between are dropped by it.
    if (resetOnEnable_) {
        resetOnEnable_ = false;
        Reset();
    }
}

void Animator::OnDisable() {
    // Also clears out handles of animators destroyed in the meantime.
    std::erase_if(ActiveAnimators(), [this](const Ref<Animator>& r) { return r.get() == nullptr || r.get() == this; });
    if (!keepStateOnDisable_) resetOnEnable_ = true;
}

}  // namespace engine
