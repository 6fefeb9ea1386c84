/*
 * Runs an engine on a fake clock and a headless backend, so that tests decide how time passes and
 * which events arrive. The constructor resets process-wide state and picks the data folder before
 * it builds the engine. Injected events only wait in the backend's queue until Step runs a frame.
 */
#include "platform/engine/backends/headless/HeadlessEngine.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/PlayerPrefs.h"
#include "platform/engine/Resources.h"
#include "platform/engine/audio/AudioSystem.h"

namespace engine::testing {
namespace {

std::filesystem::path MakeTemporaryFolder() {
    // mkdtemp replaces the X characters in place and creates the folder, hence the mutable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "engine-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary data folder");
    return pattern;
}

void ResetProcessState() {
    Application::ResetForTests();
    Resources::ResetForTests();
    AudioSystem::ResetForTests();
}

}  // namespace

HeadlessEngine::HeadlessEngine() : HeadlessEngine(Options{}) {}

HeadlessEngine::HeadlessEngine(Options options) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ResetProcessState();
    if (options.temporaryDataFolder) {
        dataFolder_ = MakeTemporaryFolder();
        ownsDataFolder_ = true;
        Application::SetPersistentDataPath(dataFolder_.string());
    } else {
        dataFolder_ = Application::persistentDataPath();
    }
    auto clock = std::make_unique<FakeClock>(options.utcStart, options.localUtcOffset);
    auto backend = std::make_unique<HeadlessBackend>();
    // Taken before the moves below, which empty both unique_ptrs. The engine owns the objects, so
    // these pointers are valid only as long as it lives.
    clock_ = clock.get();
    backend_ = backend.get();
    engine_ = std::make_unique<Engine>(std::move(clock), std::move(backend));
}

HeadlessEngine::~HeadlessEngine() {
    // The engine goes first, while its data folder still exists.
    engine_.reset();
    PlayerPrefs::Reload();
    ResetProcessState();
    if (ownsDataFolder_) {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, since an exception
        // leaving a destructor ends the process.
        std::filesystem::remove_all(dataFolder_, ec);
    }
}

void HeadlessEngine::Step(int frames, double dt) {
    for (int i = 0; i < frames; ++i) {
        if (engine_->HasQuit()) return;
        // The very first frame runs at the start time, so Step(3, 0.1) on a new engine moves the
        // clock by 0.2 s.
        if (framesRun_ > 0) clock_->Advance(dt);
        engine_->RunFrame();
        ++framesRun_;
        // Queued after the frame that could see the key go down, so press and release fall in
        // separate frames.
        if (releaseBackKey_) {
            releaseBackKey_ = false;
            backend_->Push(BackendEvent::Key(BackendEvent::Kind::KeyUp, KeyCode::Escape));
        }
    }
}

bool HeadlessEngine::RunUntil(const std::function<bool()>& condition, int maxFrames, double dt) {
    // Tested before any frame runs, so a condition that already holds costs no time, and maxFrames
    // of 0 still tests it once.
    if (condition()) return true;
    for (int i = 0; i < maxFrames && !engine_->HasQuit(); ++i) {
        Step(1, dt);
        if (condition()) return true;
    }
    return false;
}

void HeadlessEngine::InjectFocus(bool focused) {
    InjectEvent(BackendEvent::Of(focused ? BackendEvent::Kind::FocusGained : BackendEvent::Kind::FocusLost));
}

void HeadlessEngine::InjectPause(bool paused) {
    InjectEvent(BackendEvent::Of(paused ? BackendEvent::Kind::Minimised : BackendEvent::Kind::Restored));
}

void HeadlessEngine::InjectLeave() { InjectEvent(BackendEvent::Of(BackendEvent::Kind::Left)); }
void HeadlessEngine::InjectReturn() { InjectEvent(BackendEvent::Of(BackendEvent::Kind::Returned)); }
void HeadlessEngine::InjectQuit() { InjectEvent(BackendEvent::Of(BackendEvent::Kind::Quit)); }

void HeadlessEngine::PressBackKey() {
    InjectEvent(BackendEvent::Key(BackendEvent::Kind::KeyDown, KeyCode::Escape));
    // Step sends the matching key-up after its next frame.
    releaseBackKey_ = true;
}

void HeadlessEngine::InjectEvent(BackendEvent event) { backend_->Push(event); }

}  // namespace engine::testing
