/*
 * Runs transitions between named states by looking names up in the states map. TransitionState
 * calls the old state's OnStop, changes the name, then calls the new state's OnStart.
 */
#include "frame/KLStateMachine.h"

#include "frame/Extensions.h"

namespace kl {

bool KLStateMachine::IsCurrentState(std::string_view stateName) const {
    return !currentStateName.empty() && currentStateName == stateName && states.find(stateName) != states.end();
}

const State* KLStateMachine::CurrentState() const {
    if (currentStateName.empty()) return nullptr;
    auto found = states.find(currentStateName);
    return found == states.end() ? nullptr : &found->second;
}

bool KLStateMachine::SetCurrentState(std::string_view stateName) {
    // An unknown name leaves the current state as it was.
    if (states.find(stateName) == states.end()) return false;
    currentStateName = std::string(stateName);
    return true;
}

void KLStateMachine::TransitionState(std::string_view transitionName) {
    const State* current = CurrentState();
    if (current == nullptr) return;
    auto transition = current->transitions.find(transitionName);
    if (transition == current->transitions.end() || transition->second.empty()) return;
    // Copied because OnStop may change the transition that holds it.
    std::string target = transition->second;
    if (states.find(target) == states.end()) {
        Extensions::LogWarning(this, "Transition {0} leads to unknown state {1}", transitionName, target);
        return;
    }
    // Copies: a callback may change the states it belongs to.
    State::OnEvent onStop = current->OnStop;
    if (onStop) onStop();
    // Changed between the callbacks: OnStop still sees the old state, while OnStart sees the new
    // one and can start another transition from it.
    currentStateName = target;
    // Looked up again, since OnStop may have removed the target.
    auto entered = states.find(target);
    if (entered == states.end()) return;
    State::OnEvent onStart = entered->second.OnStart;
    if (onStart) onStart();
}

}  // namespace kl
