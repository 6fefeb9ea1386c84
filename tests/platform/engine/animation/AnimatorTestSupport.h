#pragma once
// Helpers of the animator tests: a component that records the animation events it receives,
// with the frame time of each, and a frame hook kept for a test's life.

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/FrameHooks.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/animation/AnimationEvents.h"

namespace animtest {

struct Fired {
    std::string what;
    double at;  // Time::time() when it fired
};

// Receives the events "Note" (string parameter: what to record), "NoteFloat" and "Do" (runs the
// action stored under the string parameter).
class EventProbe : public engine::Behaviour {
public:
    explicit EventProbe(std::vector<Fired>* fired) : fired_(fired) {}
    void Note(const std::string& what) { fired_->push_back({what, engine::Time::time()}); }
    void NoteFloat(float value) { fired_->push_back({"float " + std::to_string(value), engine::Time::time()}); }
    void Do(const engine::AnimationEvent& e) {
        Note(e.stringParameter);
        for (auto& [name, action] : actions) {
            if (name == e.stringParameter) action();
        }
    }
    std::vector<std::pair<std::string, std::function<void()>>> actions;

private:
    std::vector<Fired>* fired_;
};

inline std::vector<std::string> Names(const std::vector<Fired>& fired) {
    std::vector<std::string> out;
    for (const auto& f : fired) out.push_back(f.what);
    return out;
}

inline engine::AnimationEvent NoteEvent(float time, std::string what) {
    engine::AnimationEvent e;
    e.time = time;
    e.functionName = "Note";
    e.stringParameter = std::move(what);
    return e;
}

inline engine::AnimationEvent DoEvent(float time, std::string what) {
    engine::AnimationEvent e = NoteEvent(time, std::move(what));
    e.functionName = "Do";
    return e;
}

class ScopedHook {
public:
    ScopedHook(engine::FramePhase phase, std::function<void()> fn) : id_(engine::AddFrameHook(phase, std::move(fn))) {}
    ~ScopedHook() { engine::RemoveFrameHook(id_); }
    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;

private:
    int id_;
};

}  // namespace animtest
