#pragma once
// An operation that finishes in a later frame (scene loads and unloads; bundle and asset
// requests derive from it). Routines await it as a custom wait; tasks too.
//
//   auto op = SceneManager::LoadSceneAsync("HomeScene", LoadSceneMode::Additive);
//   op->allowSceneActivation = false;   // holds the load back at progress 0.9
//   op->AddCompletedHandler([](AsyncOperation&) { ... });   // phase 6 of the frame it ends
//   co_await op;

#include <functional>
#include <vector>

#include "platform/engine/Routine.h"

namespace engine {

class AsyncOperation : public CustomYieldInstruction {
public:
    ~AsyncOperation() override = default;

    // 0 to 1. A scene load stops at 0.9 while its activation is held back.
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    // Scene loads only: when false, the scene loads up to 0.9 and waits.
    bool allowSceneActivation = true;

    // Runs once, when the operation ends; at once when it has already ended.
    void AddCompletedHandler(std::function<void(AsyncOperation&)> handler);

    bool keepWaiting() override { return !done_; }

protected:
    void SetProgress(float value) { progress_ = value; }
    // Marks the operation done (progress 1) and runs the handlers, each once, each caught.
    void Complete();

private:
    float progress_ = 0;
    bool done_ = false;
    std::vector<std::function<void(AsyncOperation&)>> handlers_;
};

}  // namespace engine
