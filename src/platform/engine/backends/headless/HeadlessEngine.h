#pragma once
// The test driver: an engine on the headless backend with a fake clock, a fresh persistent data
// folder (removed afterwards) and TZ=UTC. Frames run only when the test steps them.
//
//   engine::testing::HeadlessEngine h;
//   auto* go = engine::GameObject::Create("Probe");
//   h.Step();                        // frame 1 (time 0, delta 0)
//   h.Step(10, 0.1);                 // ten frames, each 0.1 s after the one before
//   bool ok = h.RunUntil([&] { return done; }, 600);
//   h.InjectLeave();                 // next frame: focus(false), then pause(true)
//   h.clock().AdvanceWall(std::chrono::hours(2));   // wall time jumps, frames do not
//
// Injected events arrive in phase 1 of the next frame. Application settings (platform kind,
// flags, paths), the engine preferences and the resources cache are reset on construction and
// destruction.
//
// Pointer input: InjectEvent(BackendEvent::Pointer(...)) feeds Input::PointerEvents(); the UI
// adds tap and drag helpers on top.

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/engine/Clock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/backends/headless/HeadlessBackend.h"

namespace engine::testing {

class HeadlessEngine {
public:
    static constexpr double DEFAULT_DT = 1.0 / 60.0;

    struct Options {
        std::chrono::system_clock::time_point utcStart = FakeClock::DefaultStart();
        std::chrono::seconds localUtcOffset{0};
        // Make and remove a temporary persistent data folder (else leave the path as set).
        bool temporaryDataFolder = true;
    };

    HeadlessEngine();
    explicit HeadlessEngine(Options options);
    ~HeadlessEngine();
    HeadlessEngine(const HeadlessEngine&) = delete;
    HeadlessEngine& operator=(const HeadlessEngine&) = delete;

    Engine& engine() { return *engine_; }
    FakeClock& clock() { return *clock_; }
    HeadlessBackend& backend() { return *backend_; }
    const std::filesystem::path& dataFolder() const { return dataFolder_; }

    // Runs frames; every frame after the engine's first comes dt seconds after the one before.
    // Stops early once the engine has quit.
    void Step(int frames = 1, double dt = DEFAULT_DT);
    // Steps until the condition holds (tested before the first frame and after each frame), at
    // most maxFrames frames. True when it came true.
    bool RunUntil(const std::function<bool()>& condition, int maxFrames = 600, double dt = DEFAULT_DT);
    int framesRun() const { return framesRun_; }

    void InjectFocus(bool focused);
    void InjectPause(bool paused);
    // To the background: focus(false), then pause(true). Back: pause(false), then focus(true).
    void InjectLeave();
    void InjectReturn();
    void InjectQuit();
    // The back key goes down in the next frame (and up in the one after).
    void PressBackKey();
    void InjectEvent(BackendEvent event);

private:
    FakeClock* clock_ = nullptr;
    HeadlessBackend* backend_ = nullptr;
    std::unique_ptr<Engine> engine_;
    std::filesystem::path dataFolder_;
    bool ownsDataFolder_ = false;
    bool releaseBackKey_ = false;
    int framesRun_ = 0;
};

}  // namespace engine::testing
