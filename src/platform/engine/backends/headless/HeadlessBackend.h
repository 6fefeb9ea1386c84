#pragma once
// The backend without a window: events come only from Push (tests, the app's driver); the
// renderer draws nothing and only counts frames.

#include <vector>

#include "platform/engine/Backend.h"

namespace engine {

class HeadlessBackend final : public IBackend {
public:
    std::string_view Name() const override { return "headless"; }
    void PollEvents(std::vector<BackendEvent>& out) override;
    void Render() override { ++renderedFrames_; }

    // Delivered in phase 1 of the next frame, in order. Main thread.
    void Push(BackendEvent event) { pending_.push_back(event); }
    int renderedFrames() const { return renderedFrames_; }

private:
    std::vector<BackendEvent> pending_;
    int renderedFrames_ = 0;
};

}  // namespace engine
