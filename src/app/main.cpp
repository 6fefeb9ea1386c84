// sticker-album: the game executable.
#include <CLI/CLI.hpp>

#include <string>

#include "platform/engine/Log.h"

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
    engine::Log::Info("sticker-album starting");
    engine::Log::Info("sticker-album stopped");
    return 0;
}
