// The headless start-up: from a new engine to the first scene loaded, through the real hub
// (dependency check on a worker thread, migrations, module creation, module initialisation,
// finishing steps). "first launch" starts from an empty data folder (the database is created,
// the install reported); "later launch" from the folder a first launch left.
//
// Counters: frames run, and CPU instructions per start-up when the kernel lets us read them.
//
// Fixed waits on the way, none of which costs wall time under the headless driver's fake clock:
//   - the dependency check's flag is tested once per frame (at the end of the frame), so at
//     least one frame passes; a failing check is retried 3 times, each bounded by 30 s;
//   - each module's readiness is polled once per frame (the remote configuration waits for its
//     first fetch, which fails at once here, or 10 s);
//   - the first scene's load is applied at the start of the next frame.
#include <benchmark/benchmark.h>

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "frame/BuildConfig.h"
#include "game/GameArguments.h"
#include "hub/KLApp.h"
#include "hub/KLArguments.h"
#include "platform/async/WorkerPool.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Application.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "presentation/KLLoadingScreenManager.h"
#include "presentation/LoadingScreenTemplate.h"

namespace {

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

class Boot : public engine::Behaviour {
public:
    void Start() override {
        kl::KLApp::Initialize(game::MakeGameArguments("Assets/Scenes/Initialization/GameInitialization.moxel"),
                              kl::LoadingScreenTemplate::Create("Splash", {}));
    }
};

bool g_firstSceneLoaded = false;

class FirstScene : public engine::Behaviour {
public:
    void Awake() override { g_firstSceneLoaded = true; }
};

// As a new process would: everything process-wide forgotten, the benchmark's log level kept.
void ForgetProcess() {
    const engine::LogLevel level = engine::Log::GetLevel();
    base::ResetProcessState();
    engine::Log::SetLevel(level);
}

// One start-up; returns the frames it took.
int StartUp(const std::filesystem::path* dataFolder) {
    int frames = 0;
    {
        engine::testing::HeadlessEngine::Options options;
        options.temporaryDataFolder = dataFolder == nullptr;
        engine::testing::HeadlessEngine h(options);
        if (dataFolder != nullptr) engine::Application::SetPersistentDataPath(dataFolder->string());
        // Start-up's calls to the studio server (remote values) fail at once, without the network.
        kl::BuildConfig::SetServerAddressOverride("offline:");
        engine::SceneManager::AddToBuild("Assets/Scenes/KLInitialization.moxel", [] {
            engine::GameObject::Create("KLInitialization")->AddComponent<Boot>();
            engine::GameObject::Create("KLLoadingScreenManager")
                ->AddComponent<kl::KLLoadingScreenManager>(kl::LoadingScreenTemplate::Create("Loading", {}));
        });
        engine::SceneManager::AddToBuild("Assets/Scenes/Initialization/GameInitialization.moxel",
                                         [] { engine::GameObject::Create("GameInitialization")->AddComponent<FirstScene>(); });
        g_firstSceneLoaded = false;
        engine::SceneManager::LoadScene(0);
        while (!g_firstSceneLoaded && frames < 1000) {
            h.Step();
            ++frames;
            // The dependency check answers on a worker; let it, rather than spinning frames.
            if (!kl::KLApp::IsInitialized()) async::WorkerPool::Shared().WaitIdle();
        }
    }
    ForgetProcess();
    return frames;
}

void Report(benchmark::State& state, int frames, std::uint64_t instructions, bool counted) {
    state.counters["frames"] = frames;
    if (counted) {
        state.counters["instructions"] =
            benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kAvgIterations);
    }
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
    auto folder = std::filesystem::temp_directory_path() / ("kl-startup-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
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
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StartUpLaterLaunch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
