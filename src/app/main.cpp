// sticker-album: the game executable.
//
// Headless, frames are paced by the real clock at 60 per second, so that game time and real time
// agree (time-outs of the game and of the studio server then mean the same); --quit-after
// counts game time.
#include <CLI/CLI.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/GameScenes.h"
#include "frame/BuildConfig.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "platform/engine/backends/headless/HeadlessBackend.h"

namespace {

constexpr auto FRAME = std::chrono::nanoseconds(1'000'000'000 / 60);

int Run(double quitAfter) {
    engine::Engine engine(std::make_unique<engine::SystemClock>(), std::make_unique<engine::HeadlessBackend>());
    app::RegisterGameScenes();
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
    return 0;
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
    app.add_option("--data-dir", dataDir, "Persistent data folder");
    app.add_option("--quit-after", quitAfter, "Quit after this many seconds of game time");
    app.add_option("--log-level", logLevel, "debug, info, warning, error or none");
    app.add_option("--server", server, "Base address of the studio server (both environments)");
    app.add_option("--screenshot", screenshot, "Write the last frame to this PNG file on quit");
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
    if (!headless) engine::Log::Warning("no window backend in this build yet; running headless");
    if (!screenshot.empty()) engine::Log::Warning("--screenshot needs the window backend; no screenshot is written");

    engine::Log::Info("sticker-album starting");
    int rc = Run(quitAfter);
    engine::Log::Info("sticker-album stopped");
    return rc;
}
