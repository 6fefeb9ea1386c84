#pragma once
// A machine of named states with named transitions. Subclasses fill `states` and set the initial
// state in Initialize; the state then changes only through TransitionState.

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace kl {

struct State {
    using OnEvent = std::function<void()>;

    // Either may be left empty.
    OnEvent OnStart;
    OnEvent OnStop;
    // Transition name -> target state name.
    std::map<std::string, std::string, std::less<>> transitions;
};

class KLStateMachine {
public:
    virtual ~KLStateMachine() = default;

    std::map<std::string, State, std::less<>> states;

    // False for a name that is not a state of the machine.
    bool IsCurrentState(std::string_view stateName) const;

    // Leaves the current state for the transition's target. Nothing happens without a current
    // state, for a transition the current state does not know, or for a target that is not a
    // state of the machine (logged): the machine is never left between two states.
    void TransitionState(std::string_view transitionName);

    const std::string& CurrentStateName() const { return currentStateName; }
    // Null while there is no current state.
    const State* CurrentState() const;

protected:
    virtual void Initialize() = 0;

    // Enters a state without calling any callback (the initial state). False for an unknown name.
    bool SetCurrentState(std::string_view stateName);

    std::string currentStateName;
};

}  // namespace kl
