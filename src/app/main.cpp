// sticker-album: the game executable.
//
// Headless, frames are paced by the real clock at 60 per second, so that game time and real time
// agree (time-outs of the game and of the studio server then mean the same); --quit-after
// counts game time. The window (or, headless, SDL's offscreen frame) draws every frame;
// --screenshot writes the last one as PNG once the game has quit.
#include <CLI/CLI.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/GameScenes.h"
#include "frame/BuildConfig.h"
#include "frame/Extensions.h"
#include "hub/KLApp.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "platform/engine/backends/headless/HeadlessBackend.h"
#if HAVE_SDL_BACKEND
#include "platform/engine/backends/sdl/SdlBackend.h"
#endif

namespace {

constexpr auto FRAME = std::chrono::nanoseconds(1'000'000'000 / 60);

struct Display {
    std::unique_ptr<engine::IBackend> backend;
#if HAVE_SDL_BACKEND
    engine::SdlBackend* sdl = nullptr;  // owned by the engine once it runs
#endif
};

// The window unless --headless or there is no display; headless, SDL still draws the frames
// offscreen so that --screenshot works. Without the SDL build, the null renderer.
Display ChooseBackend(bool headless) {
    Display d;
#if HAVE_SDL_BACKEND
    const bool window = !headless && engine::SdlBackend::DisplayAvailable();
    if (!headless && !window) engine::Log::Info("no display: running headless");
    for (bool withWindow : {window, false}) {
        try {
            engine::SdlBackendOptions options;
            options.window = withWindow;
            options.audio = withWindow;
            auto sdl = std::make_unique<engine::SdlBackend>(options);
            d.sdl = sdl.get();
            d.backend = std::move(sdl);
            break;
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("the SDL backend could not start ") + (withWindow ? "a window" : "offscreen") + " (" +
                               e.what() + ")");
            if (!withWindow) break;
        }
    }
#else
    if (!headless) engine::Log::Warning("no window backend in this build; running headless");
#endif
    if (!d.backend) d.backend = std::make_unique<engine::HeadlessBackend>();
    return d;
}

int Run(double quitAfter, bool headless, const std::string& screenshot, bool uiAutomation) {
    Display display = ChooseBackend(headless);
#if HAVE_SDL_BACKEND
    engine::SdlBackend* sdl = display.sdl;
#endif
    engine::Engine engine(std::make_unique<engine::SystemClock>(), std::move(display.backend));
    app::RegisterGameScenes(uiAutomation);
    kl::KLApp::InitializationProgressEvent().Subscribe([](float progress) {
        engine::Log::Info(kl::Extensions::FormatInvariant("[sticker-album] start-up progress {0:0.00}", progress));
    });
    engine::SceneManager::LoadScene(0);
    auto next = std::chrono::steady_clock::now();
    while (true) {
        if (quitAfter >= 0 && engine::Time::time() >= quitAfter) engine::Application::Quit();
        if (!engine.RunFrame()) break;
        next += FRAME;
        auto now = std::chrono::steady_clock::now();
        if (next > now) {
            std::this_thread::sleep_until(next);
        } else {
            next = now;  // late: do not try to catch up
        }
    }
    if (screenshot.empty()) return 0;
#if HAVE_SDL_BACKEND
    if (sdl != nullptr) return sdl->SaveScreenshot(screenshot) ? 0 : 1;
#endif
    engine::Log::Error("--screenshot needs the SDL backend; no screenshot was written");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Sticker album"};
    bool headless = false;
    std::string dataDir;
    double quitAfter = -1;
    std::string logLevel = "info";
    std::string server;
    std::string screenshot;
    app.add_flag("--headless", headless, "Run without a window");
    bool uiAutomation = false;
#ifndef NDEBUG
    app.add_flag("--ui-automation", uiAutomation, "Debug builds: start through the UI-automation scene");
#endif
    app.add_option("--data-dir", dataDir, "Persistent data folder");
    app.add_option("--quit-after", quitAfter, "Quit after this many seconds of game time");
    app.add_option("--log-level", logLevel, "debug, info, warning, error or none");
    app.add_option("--server", server, "Base address of the studio server (both environments)");
    app.add_option("--screenshot", screenshot, "Write the last frame to this PNG file on quit");
    // Read by the social-network stand-in from the command line.
    std::string socialUser;
    std::string socialPassword;
    app.add_option("--social-user", socialUser, "The local server's test user that the social login signs in");
    app.add_option("--social-password", socialPassword, "That test user's password, when it has one");
    CLI11_PARSE(app, argc, argv);

    engine::LogLevel level;
    if (!engine::Log::ParseLevel(logLevel, level)) {
        engine::Log::Error("unknown log level: " + logLevel);
        return 2;
    }
    engine::Log::SetLevel(level);
    engine::Application::SetCommandLineArgs(argc, argv);
    if (!dataDir.empty()) engine::Application::SetPersistentDataPath(dataDir);
    if (!server.empty()) kl::BuildConfig::SetServerAddressOverride(server);

    engine::Log::Info("sticker-album starting");
    int rc = Run(quitAfter, headless, screenshot, uiAutomation);
    engine::Log::Info("sticker-album stopped");
    return rc;
}
