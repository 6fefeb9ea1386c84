// Content delivery against its plain equivalents, in the same run:
//
//   cached bundle + one asset     the versioned cache's read (file, gzip, index, every member's
//                                 CRC, the whole file's CRC) and one data asset from it, through
//                                 the engine's download request, answered from the device
//   zlib alone                    reading the same file and inflating it with zlib, nothing more
//   first-launch downloads        every page bundle of the album from the loopback studio server
//                                 through the content-pack manager (metadata, download, checks,
//                                 versioned cache, record), from an empty cache each time
//   plain libcurl                 the same requests and bytes with libcurl's multi interface, the
//                                 packs side by side as the game fetches them
//
// The studio server and its content folder are the build's (studio-server, studio-content),
// found beside this program.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <zlib.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "accounts/IAuthProvider.h"
#include "content/DLCAnalytics.h"
#include "content/DLCManager.h"
#include "content/DLCRequest.h"
#include "data/KLObjectSerializer.h"
#include "frame/BuildConfig.h"
#include "frame/IAnalytics.h"
#include "game/downloads/ContentBuilders.h"
#include "game/stickers/StickerDataAsset.h"
#include "hub/KLApp.h"
#include "platform/async/WorkerPool.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/bundles/AssetBundle.h"
#include "platform/engine/bundles/BundleCache.h"
#include "platform/engine/bundles/BundleDownloadRequest.h"
#include "platform/engine/bundles/Crc32.h"
#include "platform/engine/http/HttpClient.h"

// Measures the time to read a bundle from the device cache and to download four page bundles from
// a local server, each beside a bare zlib or libcurl loop doing comparable work. Engine work
// finishes only as frames run, so those cases send requests and then step a headless engine
// through Pump until their callbacks or flags report completion. The two download cases each start
// their own Server process, sign up a player for an identity token before timing starts, and stop
// the process on return. Each case reports wall-clock time, and failures reach the benchmark state
// through SkipWithError. The environ declared here is handed on to the spawned server.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Resolved through the running program's own link, so the server and its content are found
// whatever the working directory is.
const fs::path HERE = fs::read_symlink("/proc/self/exe").parent_path();
const std::vector<std::string> PAGES = {"page-1", "page-2", "page-3", "page-4"};

std::vector<std::uint8_t> ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits for work in the order it can finish: worker jobs, bundle reads, then up to 50 ms of
// network activity, and only then steps a frame so that the main thread can act on the results.
// The condition is tested before each round, so a finished request costs no extra frame. After
// 100000 rounds it returns without a signal, which is why callers check their own results.
void Pump(engine::testing::HeadlessEngine& h, const std::function<bool()>& done) {
    for (int i = 0; i < 100000 && !done(); ++i) {
        async::WorkerPool::Shared().WaitIdle();
        engine::AssetBundle::WaitForBackgroundWork(std::chrono::seconds(30));
        if (engine::HttpClient::Shared().InFlightCount() > 0)
            engine::HttpClient::Shared().WaitForCompletion(std::chrono::milliseconds(50));
        h.Step();
    }
}

// The build's studio server on a free loopback port, over the played game's content.
class Server {
public:
    // Blocks until the server has printed its first line, from which the address is taken. The
    // early returns and failures leave either the pid or the address unset, and Up() reports that.
    // The data folder carries this process's id, so that two benchmark programs running together
    // do not share one.
    Server() : data_(fs::temp_directory_path() / ("content-bench-" + std::to_string(::getpid()))) {
        fs::create_directories(data_);
        const std::string server = (HERE / "studio-server").string();
        const std::string content = (HERE / "studio-content").string();
        // Port 0 asks the system for a free port. The real number is then known only from the
        // server's output.
        std::vector<std::string> args = {server,          "--port", "0",           "--data-dir", data_.string(),
                                         "--content-dir", content,  "--log-level", "error"};
        // These pointers lead into the strings of args, so args must not change or go away before
        // the spawn. The closing null is how the new process finds the end of its arguments.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe's write end. The parent closes its own copy
        // of that end after the spawn; otherwise the read below would never see end of file if the
        // child exited without printing a line.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // posix_spawn leaves the pid unspecified when it fails, so it is put back to -1, the value
        // that Up() and the destructor test for.
        if (posix_spawn(&pid_, server.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        ::close(out[0]);
        if (auto colon = line.rfind(':'); colon != std::string::npos) base_ = "http://127.0.0.1:" + line.substr(colon + 1);
    }
    // Waiting for the child after SIGTERM reaps it and makes sure it has stopped writing before
    // its data folder is deleted.
    ~Server() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        // The error code overload keeps a failed deletion from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(data_, ec);
    }
    const std::string& Base() const { return base_; }
    bool Up() const { return pid_ > 0 && !base_.empty(); }

    // A new anonymous player's identity token.
    std::string SignUp() const {
        // Stays empty if the request fails. The parse below is told not to throw, so bad text is
        // no object and gives the fallback value.
        std::string body;
        CURL* curl = curl_easy_init();
        const std::string url = base_ + "/identity/v1/projects/game/signUp";
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // Setting a body turns the request into a POST.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "{}");
        // The unary plus turns the lambda into a plain function pointer, which a variadic call
        // needs. The callback must return the full byte count, as libcurl aborts the transfer on
        // any other number.
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* out) {
                static_cast<std::string*>(out)->append(p, s * n);
                return s * n;
            });
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        auto json = nlohmann::json::parse(body, nullptr, false);
        return json.is_object() ? json.value("idToken", "") : "";
    }

private:
    fs::path data_;
    pid_t pid_ = -1;
    std::string base_;
};

// Answers a token request at once, inside the call, with the token fetched beforehand, so no
// sign-in traffic lands in the timed part. The log-in and log-off events are one shared object
// that nothing here raises, and a cross-app token request never calls its callback back.
class TokenAuth final : public kl::IAuthProvider {
public:
    explicit TokenAuth(std::string token) : token_(std::move(token)) {}
    async::Event<>& LoggedIntoGameAuth() override { return event_; }
    async::Event<>& LoggedOffFromGameAuth() override { return event_; }
    void LogoutGameUser() override {}
    void LogoutCrossUser() override {}
    async::Promise<void> LoginWithInstallation() override { return {}; }
    bool IsAnonymous() const override { return true; }
    async::Promise<void> LoginWithFacebook(const std::string&, const std::string&) override { return {}; }
    std::string GetGameUserId() const override { return "bench"; }
    std::optional<std::string> GetServerUserId() const override { return std::nullopt; }
    void GetGameIdToken(kl::IKLAuthResult callback, kl::Providers provider) override {
        callback(kl::KLAuthResult(true, "", token_, "bench", provider));
    }
    void GetCrossAppIdToken(kl::IKLAuthResult, kl::Providers) override {}

private:
    std::string token_;
    async::Event<> event_;
};

// Drops every report, so the download timings hold no analytics work.
class NoAnalytics final : public kl::IAnalytics {
public:
    void SetScreen(const std::string&) override {}
    void SetUserProperty(const std::string&, const std::string&) override {}
    void IncrementUserProperty(const std::string&, int32_t) override {}
    void LogPurchase(const std::string&, float, const std::string&, bool) override {}
    void SendEvent(const std::string&, const std::vector<kl::AnalyticsParameter>&) override {}
};

// Puts the shipped page-1 file where the cache looks for this address and version, so that the
// request is answered from the device. Each iteration sends the request, pumps frames until it is
// done, loads one sticker and unloads the bundle; all four steps are timed.
void BM_CachedBundleAndOneAsset(benchmark::State& state) {
    engine::Log::SetLevel(engine::LogLevel::Error);
    engine::testing::HeadlessEngine h;
    game::RegisterContentBuilders();
    h.Step();
    const fs::path file = fs::path(engine::Application::streamingAssetsPath()) / "Bundles" / "page-1";
    const auto bytes = ReadAll(file);
    const std::string url = "https://cdn.example/page-1";
    const engine::Hash128 version = engine::Hash128::Parse("0123456789abcdef0123456789abcdef");
    // The path depends on both address and version, so the request below must use the same pair.
    // Overwriting is needed because the library may call this function several times while it
    // settles on an iteration count.
    fs::create_directories(engine::BundleCache::FileOf(url, version).parent_path());
    fs::copy_file(file, engine::BundleCache::FileOf(url, version), fs::copy_options::overwrite_existing);
    // Worked out once, before timing, over the file's bytes as stored.
    const std::uint32_t crc = engine::Crc32::Of(bytes);
    for (auto _ : state) {
        auto request = engine::BundleDownloadRequest::Get(url, version, crc);
        request->Send();
        Pump(h, [&] { return request->IsDone(); });
        auto sticker = request->assetBundle() ? request->assetBundle()->LoadAsset<game::StickerDataAsset>("1") : nullptr;
        if (!sticker) state.SkipWithError("no sticker from the cached bundle");
        benchmark::DoNotOptimize(sticker);
        request->assetBundle()->Unload(true);
    }
    // Counts the file's stored size, as BM_ZlibAlone does, so the two byte rates can be compared
    // directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
// Wall-clock time, because part of the work runs on other threads, which the main thread's CPU
// time would leave out.
BENCHMARK(BM_CachedBundleAndOneAsset)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ZlibAlone(benchmark::State& state) {
    engine::testing::HeadlessEngine h;
    const fs::path file = fs::path(engine::Application::streamingAssetsPath()) / "Bundles" / "page-1";
    // One 8 MiB buffer, allocated outside the loop. The single inflate call below needs room for
    // the whole output.
    std::vector<std::uint8_t> out(8 << 20);
    std::size_t size = 0;
    for (auto _ : state) {
        const auto bytes = ReadAll(file);
        z_stream z{};
        // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its
        // own format: 16 + 15 = 31.
        inflateInit2(&z, 16 + MAX_WBITS);
        z.next_in = const_cast<Bytef*>(bytes.data());
        z.avail_in = static_cast<uInt>(bytes.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        // All input and output space is given at once, so Z_FINISH asks for the whole stream in a
        // single call.
        inflate(&z, Z_FINISH);
        inflateEnd(&z);
        size = bytes.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_ZlibAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FirstLaunchDownloads(benchmark::State& state) {
    engine::Log::SetLevel(engine::LogLevel::Error);
    // Declared before the engine, so it is destroyed after it and the server outlives the engine
    // that talks to it.
    Server server;
    if (!server.Up()) {
        state.SkipWithError("no studio server beside the benchmark");
        return;
    }
    engine::testing::HeadlessEngine h;
    game::RegisterContentBuilders();
    h.Step();
    // Both addresses point at the loopback server, so either choice of environment reaches it.
    // This must be set before the manager starts its requests.
    kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(kl::BuildConfig::FromJson(
        nlohmann::json{{"productionServerAddress", server.Base()}, {"developmentServerAddress", server.Base()}})));
    kl::KLApp::Services().auth = std::make_shared<TokenAuth>(server.SignUp());
    auto dlc = std::make_shared<kl::DLCManager>(&kl::KLObjectSerializer::Instance(),
                                                std::make_shared<kl::DLCAnalytics>(std::make_shared<NoAnalytics>()));
    for (auto _ : state) {
        // Clearing the cache and the page records stays outside the timing, yet must happen in
        // each iteration; otherwise later rounds would find the pages on the device and download
        // nothing.
        state.PauseTiming();
        engine::BundleCache::ClearCache();
        for (const auto& page : PAGES) (void)kl::DLCMetadata::DeleteFromDataPath(page, "");
        state.ResumeTiming();
        // The callbacks write to these by reference, so the iteration must not end before all four
        // have run. done counts failures too, which lets Pump stop when a page fails.
        int done = 0, failed = 0;
        std::vector<std::shared_ptr<kl::DLCRequest>> requests;
        for (const auto& page : PAGES) {
            requests.push_back(dlc->EnsureCached(page, "", [&](bool ok) {
                ++done;
                failed += ok ? 0 : 1;
            }));
        }
        Pump(h, [&] { return done == static_cast<int>(PAGES.size()); });
        if (failed > 0) state.SkipWithError("a page did not download");
    }
    // Process-wide state goes back and the HTTP client stops while the server is still running,
    // since its destructor runs only on return.
    kl::KLApp::ResetForTests();
    engine::HttpClient::Shared().Shutdown();
}
BENCHMARK(BM_FirstLaunchDownloads)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs the GETs side by side on one multi handle and gives their bodies.
std::vector<std::string> FetchAll(CURLM* multi, const std::vector<std::string>& urls, const std::string& header) {
    // Sized up front because libcurl keeps a pointer to each element; growing the vector later
    // would move them. Body i belongs to address i.
    std::vector<std::string> bodies(urls.size());
    std::vector<CURL*> handles;
    // All handles share this one list. libcurl does not copy it, so it is freed only after the
    // last handle is cleaned up.
    curl_slist* headers = header.empty() ? nullptr : curl_slist_append(nullptr, header.c_str());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, urls[i].c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* out) {
                static_cast<std::string*>(out)->append(p, s * n);
                return s * n;
            });
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bodies[i]);
        curl_multi_add_handle(multi, curl);
        handles.push_back(curl);
    }
    int running = 0;
    // Each round moves every transfer on, then sleeps until a socket is ready or a second has
    // passed. A failed transfer also stops counting as running, so the loop ends and its body
    // stays empty or partial.
    do {
        curl_multi_perform(multi, &running);
        if (running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    } while (running > 0);
    // Each handle leaves the multi handle before its own cleanup, the order libcurl requires.
    for (CURL* curl : handles) {
        curl_multi_remove_handle(multi, curl);
        curl_easy_cleanup(curl);
    }
    curl_slist_free_all(headers);
    return bodies;
}

void BM_PlainLibcurl(benchmark::State& state) {
    Server server;
    if (!server.Up()) {
        state.SkipWithError("no studio server beside the benchmark");
        return;
    }
    const std::string token = server.SignUp();
    // One multi handle serves all iterations. It owns the connection pool, so later rounds can
    // reuse open connections.
    CURLM* multi = curl_multi_init();
    std::vector<std::string> metadataUrls;
    for (const auto& page : PAGES)
        metadataUrls.push_back(server.Base() + "/dlc/v1/dlcs/" + page + "/download?store=google&scale-suffix=default");
    for (auto _ : state) {
        // As the game does: every pack's record side by side, then every pack's file.
        std::vector<std::string> fileUrls;
        // Two rounds are needed because a file's address is known only from its record's reply.
        for (const auto& body : FetchAll(multi, metadataUrls, "x-kelvo-game-user-id-token: " + token)) {
            auto json = nlohmann::json::parse(body, nullptr, false);
            fileUrls.push_back(json.is_object() ? json.value("url", "") : "");
        }
        auto files = FetchAll(multi, fileUrls, "");
        for (const auto& file : files) {
            // A floor of 1000 bytes catches empty bodies and short error replies, including those
            // caused by a record that gave no usable address.
            if (file.size() < 1000) state.SkipWithError("a page did not download");
        }
        benchmark::DoNotOptimize(files.data());
    }
    curl_multi_cleanup(multi);
}
BENCHMARK(BM_PlainLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
