/*
 * Builds an engine on the SDL backend with a clock that only the test moves, and feeds it input
 * through SDL's event queue. Pushed events wait there until Step runs a frame, so a push without a
 * Step has no effect on the game. The engine owns the clock and the backend, while the raw
 * pointers kept beside it are for the test's access.
 */
#if HAVE_SDL_BACKEND
#include "support/sdl/SdlTestEngine.h"

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>

#include "platform/engine/Application.h"
#include "platform/engine/PlayerPrefs.h"
#include "platform/engine/Resources.h"

namespace sdltest {
namespace {

// Run both before and after an engine's life, so neither an earlier test's settings nor this one's
// carry over.
void ResetProcessState() {
    engine::Application::ResetForTests();
    engine::Resources::ResetForTests();
}

}  // namespace

engine::SdlBackendOptions Offscreen(int width, int height) {
    engine::SdlBackendOptions o;
    o.window = false;
    o.width = width;
    o.height = height;
    o.audio = false;
    return o;
}

// A video or audio driver already set in the environment is kept, since setenv gets 0 for
// overwrite; the time zone is forced, so local times come out the same on every machine.
SdlTestEngine::SdlTestEngine(engine::SdlBackendOptions options) {
    // Windows in tests never need a display; sound never needs a device.
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ResetProcessState();
    std::string pattern = (std::filesystem::temp_directory_path() / "sdl-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary data folder");
    dataFolder_ = pattern;
    engine::Application::SetPersistentDataPath(dataFolder_.string());
    auto clock = std::make_unique<engine::FakeClock>();
    auto backend = std::make_unique<engine::SdlBackend>(std::move(options));
    // Taken before ownership moves into the engine below; both pointers are good only as long as
    // engine_ lives.
    clock_ = clock.get();
    sdl_ = backend.get();
    // SDL's queue belongs to the process, so events left from earlier or from creating the backend
    // are dropped before the first frame.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    engine_ = std::make_unique<engine::Engine>(std::move(clock), std::move(backend));
}

SdlTestEngine::~SdlTestEngine() {
    // The engine goes first, while the data path and folder it ran with still exist.
    engine_.reset();
    engine::PlayerPrefs::Reload();
    ResetProcessState();
    std::error_code ec;
    std::filesystem::remove_all(dataFolder_, ec);
}

void SdlTestEngine::Step(int frames, double dt) {
    for (int i = 0; i < frames; ++i) {
        if (engine_->HasQuit()) return;
        // The very first frame runs at the clock's starting time. On a new engine Step(3, 0.5)
        // therefore moves the clock by 1.0 second, not 1.5.
        if (framesRun_ > 0) clock_->Advance(dt);
        engine_->RunFrame();
        ++framesRun_;
    }
}

void SdlTestEngine::PushMouse(Uint32 type, float x, float y, Uint8 button) {
    // Screen pixels (y up) back to window points (y down) on a frame of one point per pixel.
    const int px = static_cast<int>(x);
    // With a height of 960, y = 0 at the bottom becomes row 959 and y = 959 becomes row 0.
    const int py = sdl_->height() - 1 - static_cast<int>(y);
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = px;
        e.motion.y = py;
        // Motion is reported as a drag with the left button held; the button argument plays no
        // part in it.
        e.motion.state = SDL_BUTTON_LMASK;
    } else {
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = px;
        e.button.y = py;
    }
    SDL_PushEvent(&e);
}

void SdlTestEngine::PushWindowEvent(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    SDL_PushEvent(&e);
}

void SdlTestEngine::Click(float x, float y) {
    PushMouse(SDL_MOUSEBUTTONDOWN, x, y);
    // A frame between the two events lets the game see the button held before it is released.
    Step();
    PushMouse(SDL_MOUSEBUTTONUP, x, y);
    Step();
}

}  // namespace sdltest

#endif  // HAVE_SDL_BACKEND
