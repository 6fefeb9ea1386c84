#pragma once
#if HAVE_SDL_BACKEND
// An engine on the SDL backend with a fake clock, stepped frame by frame like the headless
// driver: a temporary data folder, TZ=UTC, application state reset around it. Events go in
// through SDL's own queue (SDL_PushEvent), so the backend's real event path is the one tested.

#include <SDL2/SDL.h>

#include <filesystem>
#include <memory>

#include "platform/engine/Clock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/backends/sdl/SdlBackend.h"

namespace sdltest {

// Offscreen 540x960, no sound, unless told otherwise.
engine::SdlBackendOptions Offscreen(int width = 540, int height = 960);

class SdlTestEngine {
public:
    explicit SdlTestEngine(engine::SdlBackendOptions options = Offscreen());
    ~SdlTestEngine();
    SdlTestEngine(const SdlTestEngine&) = delete;
    SdlTestEngine& operator=(const SdlTestEngine&) = delete;

    engine::Engine& engine() { return *engine_; }
    engine::SdlBackend& sdl() { return *sdl_; }
    engine::FakeClock& clock() { return *clock_; }

    // Every frame after the first comes dt seconds after the one before.
    void Step(int frames = 1, double dt = 1.0 / 60.0);

    // Mouse events at screen pixels (origin lower-left, y up), as SDL would report them.
    void PushMouse(Uint32 type, float x, float y, Uint8 button = SDL_BUTTON_LEFT);
    void PushWindowEvent(Uint8 event);
    // A left click: down, then up in the next frame.
    void Click(float x, float y);

private:
    engine::FakeClock* clock_ = nullptr;
    engine::SdlBackend* sdl_ = nullptr;
    std::unique_ptr<engine::Engine> engine_;
    std::filesystem::path dataFolder_;
    int framesRun_ = 0;
};

}  // namespace sdltest

#endif  // HAVE_SDL_BACKEND
