// Start-up, from a new engine to the first scene's line "[GameInitialization] First scene loaded", through the game's own boot scene and
// templates (the splash and the loading screen of app::RegisterGameScenes) and the real hub:
// dependency check on a worker thread, migrations, module creation, module initialisation,
// finishing steps. "first launch" starts from an empty data folder (the database is created,
// the install reported); "later launch" from the folder a first launch left.
//
// BM_ProcessStartToFirstScene runs the game program itself (headless), from spawning it to its
// line "[GameInitialization] First scene loaded". The program paces its frames at 60 per second,
// so the frames the start-up mandates take their time there: "beyond_frames_ms" is the wall time
// minus those frames (the frames counted in process, less the first, which runs at once).
//
// Counters: frames run, and CPU instructions per start-up when the kernel lets us read them.
//
// Fixed waits on the way, none of which costs wall time under the headless driver's fake clock:
//   - the dependency check's flag is tested once per frame (at the end of the frame), so at
//     least one frame passes; a failing check is retried 3 times, each bounded by 30 s;
//   - each module's readiness is polled once per frame (the remote configuration, when it
//     joins, waits up to 10 s for its first fetch);
//   - the first scene's load is applied at the start of the next frame.
#include <benchmark/benchmark.h>

#include <linux/perf_event.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/GameScenes.h"
#include "app/SplashScreen.h"
#include "frame/BuildConfig.h"
#include "hub/KLApp.h"
#include "platform/async/WorkerPool.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* FIRST_SCENE_LINE = "[GameInitialization] First scene loaded";
constexpr double FRAME_MS = 1000.0 / 60.0;

class Instructions {
public:
    Instructions() {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof(attr);
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        attr.inherit = 1;
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~Instructions() {
        if (fd_ >= 0) close(fd_);
    }
    bool Available() const { return fd_ >= 0; }
    void Start() {
        if (fd_ < 0) return;
        ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
        ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
    }
    std::uint64_t Stop() {
        if (fd_ < 0) return 0;
        ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
        std::uint64_t count = 0;
        if (read(fd_, &count, sizeof(count)) != sizeof(count)) return 0;
        return count;
    }

private:
    int fd_ = -1;
};

// As a new process would: everything process-wide forgotten, the benchmark's log level kept.
void ForgetProcess() {
    const engine::LogLevel level = engine::Log::GetLevel();
    base::ResetProcessState();
    engine::Log::SetLevel(level);
}

// One start-up through the game's boot scene, to the first scene's line; returns the frames it
// took (0: it never got there).
int StartUp(const fs::path* dataFolder) {
    int frames = 0;
    std::atomic<bool> loaded{false};
    const int hook = engine::Log::AddHook([&loaded](const std::string& message, const std::string&, engine::LogType) {
        if (message.find(FIRST_SCENE_LINE) != std::string::npos) loaded = true;
    });
    {
        engine::testing::HeadlessEngine::Options options;
        options.temporaryDataFolder = dataFolder == nullptr;
        engine::testing::HeadlessEngine h(options);
        if (dataFolder != nullptr) engine::Application::SetPersistentDataPath(dataFolder->string());
        // Start-up's calls to the studio server (remote values, sign-in) fail at once, without the network.
        kl::BuildConfig::SetServerAddressOverride("offline:");
        app::RegisterGameScenes();
        engine::SceneManager::LoadScene(0);
        while (!loaded && frames < 1000) {
            h.Step();
            ++frames;
            // The dependency check answers on a worker; let it, rather than spinning frames.
            if (!kl::KLApp::IsInitialized()) async::WorkerPool::Shared().WaitIdle();
        }
    }
    engine::Log::RemoveHook(hook);
    ForgetProcess();
    return loaded ? frames : 0;
}

void Report(benchmark::State& state, int frames, std::uint64_t instructions, bool counted) {
    if (frames == 0) state.SkipWithError("the first scene did not load");
    state.counters["frames"] = frames;
    if (counted) {
        state.counters["instructions"] =
            benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kAvgIterations);
    }
}

fs::path FreshFolder(const std::string& name) {
    fs::path folder = fs::temp_directory_path() / ("kl-startup-bench-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void BM_StartUpFirstLaunch(benchmark::State& state) {
    engine::Log::SetLevel(engine::LogLevel::Warning);
    Instructions counter;
    std::uint64_t total = 0;
    int frames = 0;
    for (auto _ : state) {
        counter.Start();
        frames = StartUp(nullptr);
        total += counter.Stop();
    }
    Report(state, frames, total, counter.Available());
}
BENCHMARK(BM_StartUpFirstLaunch)->Unit(benchmark::kMillisecond);

void BM_StartUpLaterLaunch(benchmark::State& state) {
    engine::Log::SetLevel(engine::LogLevel::Warning);
    const fs::path folder = FreshFolder("later");
    StartUp(&folder);
    Instructions counter;
    std::uint64_t total = 0;
    int frames = 0;
    for (auto _ : state) {
        counter.Start();
        frames = StartUp(&folder);
        total += counter.Stop();
    }
    Report(state, frames, total, counter.Available());
    fs::remove_all(folder);
}
BENCHMARK(BM_StartUpLaterLaunch)->Unit(benchmark::kMillisecond);

// The boot scene's two templates as a launch makes them: the splash loads its art from the
// packaged files; the loading screen's waits until it is first shown.
void BM_SplashTemplates(benchmark::State& state) {
    engine::Log::SetLevel(engine::LogLevel::Warning);
    engine::testing::HeadlessEngine h;
    for (auto _ : state) {
        benchmark::DoNotOptimize(app::SplashScreen::CreateTemplate());
        benchmark::DoNotOptimize(app::SplashScreen::CreateLoadingTemplate());
    }
}
BENCHMARK(BM_SplashTemplates)->Unit(benchmark::kMillisecond);

// The game program beside this one in the build folder.
fs::path GameProgram() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path() / "sticker-album";
}

// Spawns the game headless with its log on a pipe; milliseconds until the first scene's line,
// or a negative number when it never came.
double RunGameToFirstScene(const fs::path& program, const fs::path& dataFolder) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const std::string programText = program.string(), folderText = dataFolder.string();
    std::vector<char*> argv = {const_cast<char*>(programText.c_str()),
                               const_cast<char*>("--headless"),
                               const_cast<char*>("--quit-after"),
                               const_cast<char*>("30"),
                               const_cast<char*>("--log-level"),
                               const_cast<char*>("info"),
                               const_cast<char*>("--data-dir"),
                               const_cast<char*>(folderText.c_str()),
                               nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, programText.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    double elapsed = -1;
    if (spawned == 0) {
        std::string seen;
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof(buffer))) > 0;) {
            seen.append(buffer, static_cast<std::size_t>(n));
            if (seen.find(FIRST_SCENE_LINE) != std::string::npos) {
                elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                break;
            }
            // Keep only what a line split across reads needs.
            if (seen.size() > 8192) seen.erase(0, seen.size() - 256);
        }
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(out[0]);
    return elapsed;
}

void BM_ProcessStartToFirstScene(benchmark::State& state) {
    engine::Log::SetLevel(engine::LogLevel::Warning);
    const fs::path program = GameProgram();
    if (program.empty() || !fs::exists(program)) {
        state.SkipWithError("the game program is not built beside this benchmark");
        return;
    }
    const bool later = state.range(0) == 1;
    const fs::path folder = FreshFolder("process");
    const int frames = StartUp(later ? &folder : nullptr);
    double beyond = 0;
    for (auto _ : state) {
        if (!later) {
            state.PauseTiming();
            fs::remove_all(folder);
            fs::create_directories(folder);
            state.ResumeTiming();
        }
        const double ms = RunGameToFirstScene(program, folder);
        if (ms < 0) {
            state.SkipWithError("the game did not reach its first scene");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        beyond += ms - (frames - 1) * FRAME_MS;
    }
    state.counters["frames"] = frames;
    state.counters["beyond_frames_ms"] = benchmark::Counter(beyond, benchmark::Counter::kAvgIterations);
    fs::remove_all(folder);
}
BENCHMARK(BM_ProcessStartToFirstScene)
    ->ArgName("later")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
