// A process killed while a new version of a pack downloads leaves the old version usable and no
// half file in the cache; the next launch works offline from the old version and later lands
// the new one.

#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "ContentTestSupport.h"
#include "DlcFakes.h"
#include "content/DLCAnalytics.h"
#include "content/DLCManager.h"
#include "data/KLObjectSerializer.h"
#include "frame/BuildConfig.h"
#include "hub/KLApp.h"
#include "platform/engine/bundles/BundleCache.h"
#include "platform/engine/bundles/BundleTestSupport.h"
#include "platform/engine/bundles/Crc32.h"
#include "platform/engine/bundles/Hash128.h"

// POSIX leaves it to the program to declare this; SpawnChild copies the environment from it.
extern char** environ;

namespace fs = std::filesystem;
using contenttest::Pump;

namespace {

// These two variables are how the parent tells the child which data folder and server to use. The
// child test skips itself when either is unset.
constexpr const char* DATA_ENV = "KL_CONTENT_KILL_DATA_DIR";
constexpr const char* SERVER_ENV = "KL_CONTENT_KILL_SERVER";

contenttest::Bytes Pack(const std::string& text) {
    engine::BundleWriter writer("page-1");
    // Big enough to arrive in more than one piece.
    writer.AddAsset("note", "TextAsset", "note.txt", contenttest::ToBytes(text));
    std::string noise;
    // Computed and not random, so each call adds the same noise. 7919 leaves 15 when divided by
    // 26, which makes the text start 'a', 'p', 'e'. The largest product, 199999 * 7919, is about
    // 1.58 billion and still fits a 32-bit int.
    for (int i = 0; i < 200000; ++i) noise.push_back(static_cast<char>('a' + (i * 7919) % 26));
    writer.AddAsset("noise", "TextAsset", "noise.txt", contenttest::ToBytes(noise));
    return writer.Finish();
}

// The content-pack API for one pack, whose current version can change and whose download can be
// held after its first half.
class PackServer {
public:
    // Both routes are set up and the port is bound before the thread starts, so Base() gives a
    // usable address as soon as the constructor returns. The handlers run on the server's threads
    // and share the fields below with the test through mutex_.
    PackServer() {
        server_.Get("/dlc/v1/dlcs/page-1/download", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            if (offline_) {
                res.status = 503;
                return;
            }
            res.set_content(Metadata().dump(), "application/json");
        });
        server_.Get("/files/page-1", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            contenttest::Bytes bytes = bytes_;
            // Decided under the same lock as the copy of the bytes, so both belong to one Serve
            // call. A request for any version other than the current one isn't held.
            const bool hold = holdHalf_ && req.get_param_value("v") == Version();
            // The provider below runs after this handler returns and takes the mutex itself when
            // it holds a download, so it works on its own copy of the bytes.
            lock.unlock();
            res.set_content_provider(
                bytes.size(), "application/octet-stream", [this, bytes, hold](size_t offset, size_t, httplib::DataSink& sink) {
                    // The server calls this with the offset reached so far until the full length
                    // is sent. Without a hold, one call writes everything from that offset.
                    if (!hold) {
                        sink.write(reinterpret_cast<const char*>(bytes.data()) + offset, bytes.size() - offset);
                        return true;
                    }
                    // The announced length is the whole file, but only half of it is written, so
                    // the client is left with an unfinished transfer.
                    sink.write(reinterpret_cast<const char*>(bytes.data()), bytes.size() / 2);
                    std::unique_lock held(mutex_);
                    halfSent_ = true;
                    changed_.notify_all();
                    // Waiting gives up the mutex, so metadata requests and Serve still work while
                    // this download hangs. Once released, returning false breaks the response off
                    // instead of completing it.
                    changed_.wait(held, [this] { return released_; });
                    return false;
                });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~PackServer() {
        {
            // Has to come before stopping the server: a held download waits for this flag, and the
            // server's thread can't finish while one of its handlers is still blocked.
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        while (!server_.is_running()) std::this_thread::yield();
        // Stopping a server that isn't running yet has no effect, and the join would then wait
        // forever; hence the loop above.
        server_.stop();
        thread_.join();
    }

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void Serve(contenttest::Bytes bytes, bool holdHalf) {
        std::lock_guard lock(mutex_);
        bytes_ = std::move(bytes);
        holdHalf_ = holdHalf;
        // Cleared so that WaitForHalf reports a download of these bytes and not an earlier one.
        // Call Serve before starting the client that is to be held.
        halfSent_ = false;
    }
    void SetOffline(bool offline) {
        std::lock_guard lock(mutex_);
        offline_ = offline;
    }
    // Returns false if no held download has sent its half within 60 seconds, so a child that fails
    // to start can't hang the test.
    bool WaitForHalf() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return halfSent_; });
    }

private:
    // Reads bytes_ without locking, as does Metadata; callers must hold mutex_.
    std::string Version() const {
        // The version is the file's own digest: its CRC twice, as 32 hexadecimal digits.
        char hex[33];
        const std::uint32_t crc = engine::Crc32::Of(bytes_);
        // Four groups of eight digits and the closing null fill the 33 characters. The last group
        // has its lowest bit set, so a CRC of 0000000a ends in 0000000b, and even a CRC of 0
        // doesn't give an all-zero version.
        std::snprintf(hex, sizeof hex, "%08x%08x%08x%08x", crc, crc, crc, crc | 1u);
        return hex;
    }
    // The address carries the version, so new bytes also mean a new address. The same CRC appears
    // as hexadecimal in the version and as a decimal number in "integrity". The raw size is in
    // whole units of 1024 plus one: 204800 bytes give 201.
    nlohmann::json Metadata() const {
        return {{"dlc_name", "page-1"},
                {"url", Base() + "/files/page-1?v=" + Version()},
                {"content_type", "application/vnd.studio.bundle"},
                {"content_id", Version()},
                {"dlc_size", bytes_.size()},
                {"raw_size", bytes_.size() / 1024 + 1},
                {"integrity", std::to_string(engine::Crc32::Of(bytes_))},
                {"integrity_algorithm", "crc32"}};
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    // Signals both halfSent_ and released_, so waiters test their own flag and are all woken.
    std::condition_variable changed_;
    contenttest::Bytes bytes_;
    bool holdHalf_ = false;
    bool halfSent_ = false;
    bool released_ = false;
    bool offline_ = false;
};

// The content-pack manager of one launch on a data folder.
struct Launch {
    // Both addresses point to the test server, so it is used whichever one the build picks. The
    // configuration and the identity service are put in place before the manager is made.
    explicit Launch(const std::string& server) {
        kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(kl::BuildConfig::FromJson(
            nlohmann::json{{"productionServerAddress", server}, {"developmentServerAddress", server}})));
        auth->userId = "player";
        auth->token = "token";
        kl::KLApp::Services().auth = auth;
        dlc =
            std::make_shared<kl::DLCManager>(&kl::KLObjectSerializer::Instance(), std::make_shared<kl::DLCAnalytics>(analytics));
    }
    // The pack's note, or "<none>".
    std::string Fetch(engine::testing::HeadlessEngine& h, int maxFrames = 600) {
        std::string note = "<waiting>";
        auto request = dlc->Fetch("page-1", [&](const std::shared_ptr<engine::AssetBundle>& bundle) {
            auto asset = bundle ? bundle->LoadAsset<engine::TextAsset>("note") : nullptr;
            note = asset ? asset->text() : "<none>";
            // The text has been copied into note by now; unloading with true also destroys the
            // loaded asset.
            if (bundle) bundle->Unload(true);
        });
        Pump(
            h, [&] { return note != "<waiting>"; }, maxFrames);
        return note;
    }
    std::shared_ptr<contenttest::FakeAuth> auth = std::make_shared<contenttest::FakeAuth>();
    std::shared_ptr<contenttest::RecordingAnalytics> analytics = std::make_shared<contenttest::RecordingAnalytics>();
    std::shared_ptr<kl::DLCManager> dlc;
};

// Every file the cache keeps in place is a whole, sound bundle.
void ExpectOnlyWholeFiles(const fs::path& cacheRoot) {
    std::error_code ec;
    // Uses the error-code forms, so a folder that is absent or can't be read ends the loop instead
    // of throwing.
    for (auto it = fs::recursive_directory_iterator(cacheRoot, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file() || it->path().filename() != engine::BundleCache::FILE_NAME) continue;
        EXPECT_TRUE(engine::BundleArchive::ReadFile(it->path()).Ok()) << it->path();
    }
}

// Starts this same test program again, restricted to the child test. Returns the process id, or -1
// if it couldn't be started.
pid_t SpawnChild(const fs::path& dataDir, const std::string& server) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back(std::string(DATA_ENV) + "=" + dataDir.string());
    env.push_back(std::string(SERVER_ENV) + "=" + server);
    std::vector<char*> envp;
    // These pointers lead into the strings of env, so both variables must be added before this
    // loop; growing the vector later could move the strings.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=ContentPackKillChild.DISABLED_FetchUntilKilled";
    // The child test is disabled so that an ordinary run leaves it out; the filter alone wouldn't
    // run it.
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::vector<char*> argv = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t child = -1;
    // posix_spawn returns an error number directly, 0 meaning success. The argument and
    // environment strings are locals that live until it returns.
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return child;
}

TEST(ContentPackKill, AKillDuringADownloadLeavesTheOldVersionOrTheNew) {
    engine::testing::HeadlessEngine h;
    h.Step();
    PackServer packs;
    packs.Serve(Pack("version one"), false);
    {
        // The inner scope ends this launch, manager included, before another process works on the
        // same data folder.
        Launch first(packs.Base());
        ASSERT_EQ(first.Fetch(h), "version one");
    }
    const fs::path dataDir = engine::Application::persistentDataPath();
    ASSERT_TRUE(fs::exists(dataDir / "google" / "page-1.json"));

    // Another process downloads version two and is killed half-way through.
    packs.Serve(Pack("version two"), true);
    pid_t child = SpawnChild(dataDir, packs.Base());
    ASSERT_GT(child, 0);
    ASSERT_TRUE(packs.WaitForHalf()) << "the child never started the download";
    ::kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so nothing can still write to the cache when it is
    // checked. The next line tells a killed child from one that ended by itself.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    ExpectOnlyWholeFiles(engine::BundleCache::RootFolder());
    // The next launch, offline: the old record and its version, from the device.
    packs.SetOffline(true);
    {
        Launch offline(packs.Base());
        EXPECT_EQ(offline.Fetch(h), "version one");
    }
    // Online again: the new version lands whole, and the old one goes.
    packs.SetOffline(false);
    // Serves the second version again without the hold; otherwise this download would stop
    // half-way too.
    packs.Serve(Pack("version two"), false);
    {
        Launch online(packs.Base());
        EXPECT_EQ(online.Fetch(h), "version two");
        auto record = online.dlc->FetchFromCache("page-1", "");
        ASSERT_TRUE(record);
        // One version left under this address means the old one was removed when the new one
        // landed.
        EXPECT_EQ(engine::BundleCache::GetCachedVersions(record->Url).size(), 1u);
    }
    ExpectOnlyWholeFiles(engine::BundleCache::RootFolder());
}

// Run by the test above in its own process, which it kills.
TEST(ContentPackKillChild, DISABLED_FetchUntilKilled) {
    const char* dataDir = std::getenv(DATA_ENV);
    const char* server = std::getenv(SERVER_ENV);
    if (dataDir == nullptr || server == nullptr) GTEST_SKIP() << "run by ContentPackKill only";
    // The child must work in its parent's folder, so the engine makes no temporary one and the
    // path is set before the first frame and before the manager exists.
    engine::testing::HeadlessEngine h(engine::testing::HeadlessEngine::Options{.temporaryDataFolder = false});
    engine::Application::SetPersistentDataPath(dataDir);
    h.Step();
    Launch launch(server);
    // Far more frames than the default 600, so that the child is still waiting on its half
    // download when the parent kills it.
    launch.Fetch(h, 3000);
    ADD_FAILURE() << "not killed";
}

}  // namespace
