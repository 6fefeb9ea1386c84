// studio-server: the studio's HTTP API and stand-ins of the outside services, on loopback.

#include "Log.h"
#include "ServerApp.h"
#include "ServerOptions.h"

#include "platform/base/OwnerOnly.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

// Setup runs in a fixed order: options, signal mask, umask, data folder, application, port. Only
// then is the address printed, so whoever reads that line can connect. Run then keeps the main
// thread busy while a second thread waits for SIGTERM or SIGINT and ends it through Stop. A setup
// step that fails after the arguments were parsed puts its reason on stderr and returns 2.
int main(int argc, char** argv) {
    studio::ServerOptions options;
    std::string logLevel = "info";
    uint64_t seed = 0;

    CLI::App cli{"Local stand-in of the studio server and the outside services, on 127.0.0.1"};
    cli.add_option("--port", options.port, "Port on 127.0.0.1; 0 picks a free one")->check(CLI::Range(0, 65535));
    cli.add_option("--data-dir", options.dataDir, "Folder of the server's state (created when missing)")->required();
    cli.add_option("--content-dir", options.contentDir, "Folder with catalogue.json, bundles/, ads-config.json, ...");
    cli.add_option("--social-users", options.socialUsersFile, "Test users of the social network (JSON)");
    cli.add_option("--signing-key-file", options.signingKeyFile, "Token signing key (at least 32 bytes)")
        ->envname("STUDIO_SERVER_SIGNING_KEY_FILE");
    cli.add_option("--game-build-key", options.gameBuildKey, "The only build key the adverts configuration accepts")
        ->envname("STUDIO_SERVER_GAME_BUILD_KEY");
    cli.add_option("--free-pack-seconds", options.freePackSeconds, "Time until the free pack comes back")
        ->check(CLI::Range(int64_t{0}, int64_t{31536000}));
    auto* seedOption = cli.add_option("--seed", seed, "Seed of the pack draws (random when left out)");
    cli.add_option("--id-token-seconds", options.idTokenSeconds, "Lifetime of identity tokens")
        ->check(CLI::Range(int64_t{1}, int64_t{31536000}));
    cli.add_option("--storage-max-bytes", options.storageMaxBytes, "Size cap of a cloud-storage object")
        ->check(CLI::Range(uint64_t{1}, uint64_t{104857600}));
    cli.add_option("--threads", options.threads, "Request threads")->check(CLI::Range(1, 256));
    cli.add_flag("--test-admin", options.testAdmin, "Serve the /__test switches (for tests)");
    cli.add_flag("--frozen-clock", options.frozenClock, "Server time moves only through /__test/clock (for tests)");
    cli.add_option("--log-level", logLevel, "debug, info, warning, error or none");
    // The macro returns from main by itself on a bad argument or --help, with CLI11's exit code;
    // nothing below runs then.
    CLI11_PARSE(cli, argc, argv);
    // Tests whether the option was given, not its value: --seed 0 fixes the seed at 0, while
    // leaving it out keeps options.seed as it was.
    if (*seedOption) options.seed = seed;

    studio::LogLevel level;
    if (!studio::Log::ParseLevel(logLevel, level)) {
        std::fprintf(stderr, "studio-server: unknown log level %s\n", logLevel.c_str());
        return 2;
    }
    studio::Log::SetLevel(level);

    // Sockets of clients that went away must not end the process.
    signal(SIGPIPE, SIG_IGN);
    // Every thread started from here on inherits the blocked signals; one thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The state holds token hashes, push tokens and players' saves: everything the server
    // creates is its user's alone, whatever the umask it was started with.
    ::umask(077);
    if (auto made = base::CreateOwnerOnlyFolders(options.dataDir); !made) {
        std::fprintf(stderr, "studio-server: cannot create the data folder: %s\n", made.Error().c_str());
        return 2;
    }
    std::unique_ptr<studio::ServerApp> app;
    try {
        app = std::make_unique<studio::ServerApp>(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "studio-server: %s\n", e.what());
        return 2;
    }
    // With --port 0 the result is the port really taken, so the line printed below uses it and not
    // options.port. Zero or less means failure.
    int port = app->Bind();
    if (port <= 0) {
        std::fprintf(stderr, "studio-server: cannot listen on 127.0.0.1:%d\n", options.port);
        return 2;
    }
    std::printf("listening on 127.0.0.1:%d\n", port);
    // Into a pipe stdout is buffered in full, so without the flush a parent process waiting for
    // this line would not see it while the server runs.
    std::fflush(stdout);

    std::atomic<bool> stopping{false};
    std::thread signalWaiter([&] {
        int received = 0;
        // Takes a blocked signal even when it arrived before this thread started. This is ordinary
        // thread context, not a signal handler, so logging and Stop may take locks.
        sigwait(&stopSignals, &received);
        // Set before Stop, because Stop lets Run return and the main thread then reads the flag to
        // decide whether this thread still needs waking.
        stopping = true;
        studio::Log::Info("stopping");
        app->Stop();
    });
    bool served = app->Run();
    if (!stopping) {
        // The listener ended by itself: wake the waiter so that it can be joined.
        pthread_kill(signalWaiter.native_handle(), SIGTERM);
    }
    // The waiter uses app, stopping and stopSignals by reference, so it has to end before app is
    // destroyed.
    signalWaiter.join();
    app.reset();
    if (!served && !stopping) {
        std::fprintf(stderr, "studio-server: the listener failed\n");
        return 1;
    }
    return 0;
}
