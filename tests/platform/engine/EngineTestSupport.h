#pragma once
// Shared helpers of the engine tests: a recorder of what ran, and a behaviour that writes its
// messages into it.

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameHooks.h"
#include "platform/engine/GameObject.h"

namespace enginetest {

struct Journal {
    std::vector<std::string> lines;
    void Add(std::string line) { lines.push_back(std::move(line)); }
    void Clear() { lines.clear(); }
};

// Writes "<tag>.<Message>" for every life message it gets.
class Recorder : public engine::Behaviour {
public:
    Recorder(Journal* journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationPause(bool paused) override { Note(paused ? "Pause(true)" : "Pause(false)"); }
    void OnApplicationFocus(bool focused) override { Note(focused ? "Focus(true)" : "Focus(false)"); }
    void OnApplicationQuit() override { Note("Quit"); }
    void OnTransformParentChanged() override { Note("ParentChanged"); }

    Journal* journal() const { return journal_; }
    const std::string& tag() const { return tag_; }

private:
    void Note(const char* what) { journal_->Add(tag_ + "." + what); }
    Journal* journal_;
    std::string tag_;
};

// Keeps frame hooks for the test's life.
class ScopedHooks {
public:
    ~ScopedHooks() {
        for (int id : ids_) engine::RemoveFrameHook(id);
    }
    void Add(engine::FramePhase phase, std::function<void()> fn) { ids_.push_back(engine::AddFrameHook(phase, std::move(fn))); }

private:
    std::vector<int> ids_;
};

}  // namespace enginetest
