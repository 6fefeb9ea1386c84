/*
 * Runs bundle and texture downloads over real HTTP against servers on this machine and follows
 * them into the cache and the loaded bundles. Results are delivered while frames are stepped, so a
 * test usually sends a request, calls Pump until it is done and then reads its state. BundleServer
 * can hold an answer back until Release, which lets a test join, abort or outlive a transfer at a
 * known point without sleeping. The cache key is the address together with the version, and
 * several tests keep one of the two while changing the other.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "BundleTestSupport.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/bundles/BundleCache.h"
#include "platform/engine/bundles/BundleDownloadRequest.h"
#include "platform/engine/bundles/DownloadHandlerTexture.h"
#include "platform/engine/http/HttpClient.h"
#include "support/StudioServer.h"

using engine::AssetBundle;
using engine::BundleCache;
using engine::BundleDownloadRequest;
using engine::BundleWriter;
using engine::Hash128;
using engine::HttpErrorKind;
using namespace bundletest;

namespace {

// What the two values are does not matter: the tests need them valid and different, so that one
// address can have two cache keys.
const Hash128 V1 = Hash128::Parse("0123456789abcdef0123456789abcdef");
const Hash128 V2 = Hash128::Parse("fedcba9876543210fedcba9876543210");

// The id ends up in the sticker, so a test can tell from the loaded asset which file it got. The
// metadata test, for example, uses 7 and looks for it at the end.
Bytes BundleBytes(const std::string& name = "pack", int id = 1) {
    BundleWriter w(name);
    w.AddAsset("sticker", "StickerInfo", "sticker.json", StickerJson(id));
    return w.Finish();
}

// Serves bundle files on 127.0.0.1, counting the requests of each path.
//   /files/<name>     the bytes set for the name (404 when none)
//   /cut/<name>       announces the whole file, sends half of it and drops the connection
//   /held/<name>      waits for Release() before answering as /files
class BundleServer {
public:
    // The port is bound here and not in the thread, so Url gives the right address as soon as the
    // constructor returns. The thread starts last, when the routes are in place.
    BundleServer() {
        server_.Get(R"(/files/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
        server_.Get(R"(/held/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // The block ends the lock before Serve is called. Serve locks the same mutex
                // through Count, and a thread that locks a std::mutex twice would hang.
                std::unique_lock lock(mutex_);
                // Raised before the wait, so WaitUntilEntered can return while the request is
                // still held. The number is a total that Hold does not reset: the abort test waits
                // for 1 and later for 2.
                ++entered_;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
            }
            Serve(req, res);
        });
        server_.Get(R"(/cut/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
            Bytes bytes = Count(req);
            // The provider runs after this handler has returned, so it holds its own copy of the
            // bytes.
            res.set_content_provider(bytes.size(), "application/octet-stream",
                                     [bytes](size_t offset, size_t, httplib::DataSink& sink) {
                                         // For a file of 100 bytes, the first call sends 50; the
                                         // next one comes with offset 50 and returns false, which
                                         // ends the connection before the announced length is
                                         // reached.
                                         if (offset > 0) return false;
                                         return sink.write(reinterpret_cast<const char*>(bytes.data()), bytes.size() / 2);
                                     });
        });
        // Ends a connection after one request, so the server does not wait on an open connection
        // for another one.
        server_.set_keep_alive_max_count(1);
        // The system picks a free port, which lets several test processes run side by side.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~BundleServer() {
        // The order matters. A handler still waiting in /held would keep the server from
        // finishing, so it is let go first. The loop then covers a server destroyed before its
        // thread began to listen, where stop could come too early and join would wait forever.
        Release();
        while (!server_.is_running()) std::this_thread::yield();
        server_.stop();
        thread_.join();
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Locked because handlers read the map on server threads. Putting empty bytes has the same
    // effect as putting nothing: Serve answers 404.
    void Put(const std::string& name, Bytes bytes) {
        std::lock_guard lock(mutex_);
        files_[name] = std::move(bytes);
    }
    // Counts by full path, so /files/pack and /held/pack are separate although they serve the same
    // bytes. A path not requested yet gives 0.
    int Hits(const std::string& path) {
        std::lock_guard lock(mutex_);
        return hits_[path];
    }
    // Looks at the latest request on any route. The header map of httplib ignores case in names,
    // and a missing header gives an empty string.
    std::string LastHeader(const std::string& name) {
        std::lock_guard lock(mutex_);
        auto it = lastHeaders_.find(name);
        return it == lastHeaders_.end() ? "" : it->second;
    }
    // Has no time limit, so count must be a number the test is sure to reach. Requests that join a
    // running transfer do not reach the server and add nothing.
    void WaitUntilEntered(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_ >= count; });
    }
    // Lets go the requests waiting now and leaves the gate open for later ones until Hold is
    // called.
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // /held answers wait again for the next Release.
    void Hold() {
        // Nobody needs waking here, since closing the gate cannot make a waiting condition true.
        std::lock_guard lock(mutex_);
        released_ = false;
    }

private:
    // Does the counting, the header copy and the lookup under one lock and returns a copy of the
    // bytes, so the answer is sent without holding the mutex. matches[1] is the name captured by
    // the route's pattern.
    Bytes Count(const httplib::Request& req) {
        std::lock_guard lock(mutex_);
        ++hits_[req.path];
        lastHeaders_ = req.headers;
        auto it = files_.find(req.matches[1]);
        return it == files_.end() ? Bytes{} : it->second;
    }
    void Serve(const httplib::Request& req, httplib::Response& res) {
        Bytes bytes = Count(req);
        if (bytes.empty()) {
            res.status = 404;
            res.set_content("{\"code\":\"not-found\"}", "application/json");
            return;
        }
        res.set_content(std::string(bytes.begin(), bytes.end()), "application/octet-stream");
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    // Guards the maps, the headers, entered_ and released_, which the test thread shares with the
    // server's threads.
    std::mutex mutex_;
    // Used in both directions: handlers report their arrival and Release lets them go. Waking a
    // single waiter could pick the wrong side, so notify_all is used and each wait has its own
    // condition.
    std::condition_variable changed_;
    std::map<std::string, Bytes> files_;
    std::map<std::string, int> hits_;
    httplib::Headers lastHeaders_;
    int entered_ = 0;
    bool released_ = false;
};

// Steps frames until the condition holds, waiting (on the HTTP client and the bundle readers,
// never on a clock) for work in flight before each frame.
bool Pump(engine::testing::HeadlessEngine& h, const std::function<bool()>& condition, int maxFrames = 100) {
    // A condition that already holds costs no frame, and it is looked at once more after the last
    // one. The limit makes a request that does not finish show up as false, which the caller can
    // assert on.
    for (int i = 0; i < maxFrames; ++i) {
        if (condition()) return true;
        if (engine::HttpClient::Shared().InFlightCount() > 0)
            engine::HttpClient::Shared().WaitForCompletion(std::chrono::seconds(10));
        // Comes after the HTTP wait because bytes that have just arrived may still have to be read
        // as a bundle in the background.
        AssetBundle::WaitForBackgroundWork(std::chrono::seconds(10));
        h.Step();
    }
    return condition();
}

// With the error_code overloads a missing folder gives an empty list instead of an exception. The
// test of refused downloads relies on it, since the folder may not exist there.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

class BundleDownloadThreads : public ::testing::Test {
protected:
    void SetUp() override { RegisterStickerInfo(); }

    // A crc of 0 means that no value is compared, so a sound file is accepted whatever its CRC is.
    std::shared_ptr<BundleDownloadRequest> Download(const std::string& path, Hash128 version = V1, std::uint32_t crc = 0) {
        auto request = BundleDownloadRequest::Get(server.Url(path), version, crc);
        request->Send();
        return request;
    }

    // Members are destroyed in reverse order: the engine goes first, then the log capture, and the
    // server last, so the server is still there while the engine shuts down.
    BundleServer server;
    engine::LogCapture log;
    engine::testing::HeadlessEngine h;
};

using BundleDownload = BundleDownloadThreads;

}  // namespace

TEST_F(BundleDownloadThreads, AMissIsDownloadedCheckedAndStoredAndAHitNeedsNoNetwork) {
    const Bytes file = BundleBytes();
    const std::uint32_t crc = engine::Crc32::Of(file);
    server.Put("pack", file);
    const auto stored = BundleCache::FileOf(server.Url("/files/pack"), V1);
    // Puts a leftover temporary file next to the place where the bundle will be stored. Storing
    // has to clear it away, as the folder is later expected to hold just the file named bundle.
    WriteFile(stored.parent_path() / "bundle.tmp-cut", ToBytes("left by a download that was cut short"));
    std::vector<int> phases;
    auto first = BundleDownloadRequest::Get(server.Url("/files/pack"), V1, crc);
    first->SetRequestHeader("Content-Type", "application/octet-stream");
    // Records the engine's phase at the moment of the call. The comparison with a list of one
    // element also proves that the callback ran exactly once.
    first->Send([&](BundleDownloadRequest&) { phases.push_back(engine::Engine::Current()->currentPhase()); });
    EXPECT_FALSE(first->IsDone());
    ASSERT_TRUE(Pump(h, [&] { return first->IsDone(); }));
    EXPECT_EQ(phases, std::vector<int>{6});
    ASSERT_FALSE(first->HasError()) << first->Error();
    EXPECT_EQ(first->ResponseCode(), 200);
    EXPECT_FALSE(first->FromCache());
    EXPECT_EQ(first->DownloadedBytes(), file.size());
    EXPECT_FLOAT_EQ(first->DownloadProgress(), 1.f);
    ASSERT_TRUE(first->assetBundle());
    EXPECT_EQ(first->assetBundle()->LoadAsset<StickerInfo>("sticker")->id, 1);
    EXPECT_EQ(server.LastHeader("Content-Type"), "application/octet-stream");

    EXPECT_EQ(ReadFile(stored), file);
    EXPECT_EQ(FilesIn(stored.parent_path()), std::vector<std::string>{"bundle"});  // no temporary file left
    EXPECT_TRUE(BundleCache::IsVersionCached(server.Url("/files/pack"), V1));
    EXPECT_FALSE(BundleCache::IsVersionCached(server.Url("/files/pack"), V2));

    // Without the unload the second request could be given the bundle that is still loaded, and
    // would say little about the stored file.
    first->assetBundle()->Unload(true);
    auto second = Download("/files/pack", V1, crc);
    ASSERT_TRUE(Pump(h, [&] { return second->IsDone(); }));
    ASSERT_FALSE(second->HasError()) << second->Error();
    EXPECT_TRUE(second->FromCache());
    // No HTTP answer was involved, so there is no status to report, and the server's count stays
    // at 1.
    EXPECT_EQ(second->ResponseCode(), 0);
    ASSERT_TRUE(second->assetBundle());
    EXPECT_TRUE(second->assetBundle()->isLoaded());
    EXPECT_EQ(server.Hits("/files/pack"), 1);
    EXPECT_FALSE(log.HasErrors());
}

TEST_F(BundleDownloadThreads, RequestsForAKeyShareOneDownload) {
    server.Put("pack", BundleBytes());
    auto first = Download("/held/pack");
    // Makes sure the first transfer has reached the server and is unanswered when the next
    // requests are sent.
    server.WaitUntilEntered(1);
    auto second = Download("/held/pack");
    auto wrongCrc = Download("/held/pack", V1, 12345);
    auto otherVersion = Download("/held/pack", V2);
    // Four requests make two transfers: second and wrongCrc join the first one, while V2 is a key
    // of its own. Waiting for a third would block.
    server.WaitUntilEntered(2);
    server.Release();
    ASSERT_TRUE(Pump(h, [&] { return first->IsDone() && second->IsDone() && wrongCrc->IsDone() && otherVersion->IsDone(); }));
    for (auto* r : {first.get(), second.get(), otherVersion.get()}) EXPECT_FALSE(r->HasError()) << r->Error();
    EXPECT_EQ(server.Hits("/held/pack"), 2);  // one per key
    // A joined request is still checked against its own value.
    EXPECT_NE(wrongCrc->Error().find("CRC mismatch: expected 12345"), std::string::npos) << wrongCrc->Error();
    EXPECT_FALSE(wrongCrc->assetBundle());
    EXPECT_EQ(first->assetBundle(), second->assetBundle());
    // A joined request got its bytes from the network, even though it started no transfer itself.
    EXPECT_FALSE(second->FromCache());
    // Same bytes under the other version: the loaded bundle is shared, both versions are stored.
    EXPECT_EQ(otherVersion->assetBundle(), first->assetBundle());
    EXPECT_TRUE(BundleCache::IsVersionCached(server.Url("/held/pack"), V2));
}

TEST_F(BundleDownloadThreads, ABadDownloadIsRefusedAndNeverStored) {
    const Bytes good = BundleBytes();
    const std::uint32_t crc = engine::Crc32::Of(good);
    Bytes corrupt = good;
    // Changes a single bit. The row that serves these bytes passes a crc of 0, so the damage has
    // to be found by the archive's own checks.
    corrupt[good.size() / 2] ^= 0x20;
    struct Case {
        const char* what;
        std::string path;
        Bytes served;
        std::uint32_t crc;
        HttpErrorKind kind;
        const char* error;
    };
    // Empty served bytes mean that nothing is put on the server, which leads to the 404. An empty
    // error text matches any message, because finding an empty string succeeds at position 0;
    // those two rows rest on the error kind.
    const std::vector<Case> cases = {
        {"crc mismatch", "/files/crc", good, crc ^ 1, HttpErrorKind::Transport, "CRC mismatch"},
        {"truncated file", "/files/short", Bytes(good.begin(), good.begin() + 40), 0, HttpErrorKind::Transport, "truncated"},
        {"corrupt file", "/files/corrupt", corrupt, 0, HttpErrorKind::Transport, "corrupt"},
        {"not a bundle", "/files/text", ToBytes("<html>hello</html>"), 0, HttpErrorKind::Transport, "not a bundle"},
        {"not found", "/files/missing", {}, crc, HttpErrorKind::HttpStatus, ""},
        {"connection cut", "/cut/cut", good, crc, HttpErrorKind::Transport, ""},
    };
    for (const auto& c : cases) {
        std::string name = c.path.substr(c.path.rfind('/') + 1);
        if (!c.served.empty()) server.Put(name, c.served);
        auto request = Download(c.path, V1, c.crc);
        ASSERT_TRUE(Pump(h, [&] { return request->IsDone(); })) << c.what;
        EXPECT_EQ(request->ErrorKind(), c.kind) << c.what << ": " << request->Error();
        EXPECT_NE(request->Error().find(c.error), std::string::npos) << c.what << ": " << request->Error();
        EXPECT_FALSE(request->assetBundle()) << c.what;
        EXPECT_FALSE(BundleCache::IsVersionCached(server.Url(c.path), V1)) << c.what;
        // Also finds a temporary file left behind, which IsVersionCached does not have to report.
        EXPECT_TRUE(FilesIn(BundleCache::FileOf(server.Url(c.path), V1).parent_path()).empty()) << c.what;
    }
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 0u);
    // A failure is not remembered: once the server has the right file, it is downloaded.
    server.Put("crc", good);
    // Repeats the address, version and crc of a failed row with the sound file on the server, so a
    // remembered failure would show.
    auto retry = Download("/files/crc", V1, crc);
    ASSERT_TRUE(Pump(h, [&] { return retry->IsDone(); }));
    EXPECT_TRUE(retry->assetBundle()) << retry->Error();
}

TEST_F(BundleDownloadThreads, ACachedFileThatFailsItsCheckIsRemovedAndDownloadedAgain) {
    const Bytes file = BundleBytes();
    const std::uint32_t crc = engine::Crc32::Of(file);
    server.Put("pack", file);
    auto first = Download("/files/pack", V1, crc);
    ASSERT_TRUE(Pump(h, [&] { return first->IsDone(); }));
    first->assetBundle()->Unload(true);

    const auto stored = BundleCache::FileOf(server.Url("/files/pack"), V1);
    Bytes damaged = file;
    // One bit differs and the length is unchanged, so comparing sizes would not reveal the damage.
    damaged[damaged.size() / 3] ^= 0x10;
    WriteFile(stored, damaged);
    auto second = Download("/files/pack", V1, crc);
    ASSERT_TRUE(Pump(h, [&] { return second->IsDone(); }));
    ASSERT_TRUE(second->assetBundle()) << second->Error();
    // The caller sees no error for the bad cache file: the request goes on to the network, which
    // brings the count to 2, and the sound file replaces the damaged one.
    EXPECT_FALSE(second->FromCache());
    EXPECT_EQ(server.Hits("/files/pack"), 2);
    EXPECT_TRUE(log.Contains("[BundleCache] a cached bundle failed its check and was removed"));
    EXPECT_EQ(ReadFile(stored), file);
}

TEST_F(BundleDownloadThreads, EvictionRemovesOneVersionAndEnsureCachedLoadsNothing) {
    server.Put("a", BundleBytes("pack-a"));
    const std::string url = server.Url("/files/a");
    for (Hash128 v : {V1, V2}) {
        // EnsureCached fills the cache without loading, so no error together with an empty
        // assetBundle is its success.
        auto request = BundleDownloadRequest::EnsureCached(url, v);
        request->Send();
        ASSERT_TRUE(Pump(h, [&] { return request->IsDone(); }));
        EXPECT_FALSE(request->HasError()) << request->Error();
        EXPECT_FALSE(request->assetBundle());
    }
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
    auto versions = BundleCache::GetCachedVersions(url);
    EXPECT_EQ(versions.size(), 2u);

    auto again = BundleDownloadRequest::EnsureCached(url, V1);
    again->Send();
    ASSERT_TRUE(Pump(h, [&] { return again->IsDone(); }));
    EXPECT_TRUE(again->FromCache());
    // The two hits are the first downloads of V1 and V2; the repeated request was met from the
    // cache.
    EXPECT_EQ(server.Hits("/files/a"), 2);

    EXPECT_TRUE(BundleCache::ClearCachedVersion(url, V1));
    // The result says whether something was removed, so the second call for the same version gives
    // false.
    EXPECT_FALSE(BundleCache::ClearCachedVersion(url, V1));
    EXPECT_FALSE(BundleCache::IsVersionCached(url, V1));
    EXPECT_TRUE(BundleCache::IsVersionCached(url, V2));
    // V1 is already gone, so there is nothing to keep. V2 is the one other version, which makes
    // the count 1 and leaves the list empty.
    EXPECT_EQ(BundleCache::ClearOtherCachedVersions(url, V1), 1);
    EXPECT_TRUE(BundleCache::GetCachedVersions(url).empty());
}

TEST_F(BundleDownloadThreads, AbortEndsOnlyThatRequestAndTheTransferWhenNobodyWaits) {
    server.Put("pack", BundleBytes());
    auto kept = Download("/held/pack");
    // Joins the transfer of kept, so the server sees one request for both.
    auto dropped = Download("/held/pack");
    server.WaitUntilEntered(1);
    dropped->Abort();
    // An abort takes effect in the next frame and not inside the call. That frame is enough even
    // though the shared transfer is still held for kept.
    EXPECT_FALSE(dropped->IsDone());
    h.Step();
    EXPECT_TRUE(dropped->IsDone());
    EXPECT_EQ(dropped->ErrorKind(), HttpErrorKind::Aborted);
    EXPECT_FALSE(kept->IsDone());
    server.Release();
    ASSERT_TRUE(Pump(h, [&] { return kept->IsDone(); }));
    EXPECT_TRUE(kept->assetBundle()) << kept->Error();

    // Alone, an aborted request stops its transfer: nothing is stored.
    server.Hold();
    server.Put("other", BundleBytes("other"));
    auto alone = Download("/held/other", V2);
    server.WaitUntilEntered(2);
    alone->Abort();
    EXPECT_FALSE(alone->IsDone());
    // Being done is not enough, the transfer must also have left the HTTP client. Since the server
    // still holds its answer at this point, the transfer cannot have ended by completing.
    ASSERT_TRUE(Pump(h, [&] { return alone->IsDone() && engine::HttpClient::Shared().InFlightCount() == 0; }));
    server.Release();
    EXPECT_EQ(alone->ErrorKind(), HttpErrorKind::Aborted);
    EXPECT_FALSE(alone->assetBundle());
    EXPECT_FALSE(BundleCache::IsVersionCached(server.Url("/held/other"), V2));
}

TEST_F(BundleDownload, RefusedAddressesAndVersionsFailWithoutNetworkInALaterFrame) {
    struct Case {
        std::string url;
        Hash128 version;
        const char* error;
    };
    // In the second row the part before the @ is user information and the real host is
    // example.com. The name localhost is refused too, as only numeric loopback addresses may use
    // plain http. The last row has an allowed address and fails on its version, so a hit count of
    // 0 shows that this is checked before anything is sent.
    const std::vector<Case> cases = {
        {"http://example.com/pack", V1, "https only"}, {"http://127.0.0.1@example.com/pack", V1, "https only"},
        {"http://localhost/pack", V1, "https only"},   {"ftp://127.0.0.1/pack", V1, "https only"},
        {"file:///etc/passwd", V1, "https only"},      {server.Url("/files/pack"), Hash128{}, "not a valid 128-bit hash"},
    };
    for (const auto& c : cases) {
        int calls = 0;
        auto request = BundleDownloadRequest::Get(c.url, c.version);
        request->Send([&](BundleDownloadRequest&) { ++calls; });
        // A request refused from the start still reports in a frame, so a caller can count on Send
        // returning before the callback runs.
        EXPECT_FALSE(request->IsDone()) << c.url;
        h.Step();
        EXPECT_TRUE(request->IsDone()) << c.url;
        EXPECT_EQ(calls, 1);
        EXPECT_NE(request->Error().find(c.error), std::string::npos) << c.url << ": " << request->Error();
        EXPECT_EQ(request->Error().find(c.url), std::string::npos) << "the address is never repeated";
    }
    EXPECT_EQ(server.Hits("/files/pack"), 0);
    EXPECT_EQ(engine::HttpClient::Shared().InFlightCount(), 0u);
    EXPECT_FALSE(log.Contains("example.com"));

    struct Address {
        const char* url;
        bool allowed;
    };
    for (const auto& a : std::vector<Address>{{"https://cdn.example.com/a", true},
                                              {"HTTPS://cdn.example.com/a", true},
                                              {"http://127.0.0.1:8080/a", true},
                                              {"http://127.200.3.4/a", true},
                                              {"http://[::1]:9000/a", true},
                                              {"http://128.0.0.1/a", false},
                                              {"http://[::2]/a", false},
                                              {"http://127.0.0.1.example.com/a", false},
                                              {"http://user@127.0.0.1/a", true},
                                              {"https://", false},
                                              {"127.0.0.1/a", false}}) {
        EXPECT_EQ(BundleDownloadRequest::IsAllowedAddress(a.url), a.allowed) << a.url;
    }
}

TEST_F(BundleDownload, MisuseIsRefusedAtOnce) {
    auto request = BundleDownloadRequest::Get(server.Url("/files/x"), V1);
    EXPECT_THROW(request->SetRequestHeader("Bad Name", "v"), std::invalid_argument);
    // A line break in a value would end the header and start another one in the request.
    EXPECT_THROW(request->SetRequestHeader("X-Ok", "line\r\nInjected: yes"), std::invalid_argument);
    EXPECT_THROW(request->SetTimeout(-1), std::invalid_argument);
    request->Abort();
    request->Send();
    // Bad values give invalid_argument, whereas calls that come too late give logic_error: once
    // sent, a request can be neither sent again nor reconfigured.
    EXPECT_THROW(request->Send(), std::logic_error);
    EXPECT_THROW(request->SetTimeout(3), std::logic_error);
    h.Step();
    EXPECT_EQ(request->ErrorKind(), HttpErrorKind::Aborted);  // aborted before Send: no transfer
    int late = 0;
    // A callback added after the end still runs, but in the next frame, so the caller's own code
    // finishes first.
    request->OnCompleted([&](BundleDownloadRequest&) { ++late; });
    EXPECT_EQ(late, 0);  // not inside the call
    h.Step();
    EXPECT_EQ(late, 1);
}

TEST(BundleDownloadEnginesThreads, ARequestOfAnEngineThatIsGoneNeverCallsBack) {
    RegisterStickerInfo();
    BundleServer server;
    server.Put("pack", BundleBytes());
    bool called = false;
    {
        // This engine and the test's handle on the request both go away at the end of the block,
        // while the server is still holding the answer.
        engine::testing::HeadlessEngine h;
        auto request = BundleDownloadRequest::Get(server.Url("/held/pack"), V1);
        request->Send([&](BundleDownloadRequest&) { called = true; });
        server.WaitUntilEntered(1);
    }
    server.Release();
    engine::testing::HeadlessEngine h;
    // The second engine supplies frames in which the late answer could be delivered. Without them,
    // a callback that is still pending would go unnoticed.
    Pump(
        h, [] { return engine::HttpClient::Shared().InFlightCount() == 0; }, 20);
    h.Step(3);
    EXPECT_FALSE(called);
}

TEST(BundleDownloadStudioThreads, APackIsDownloadedThroughItsContentMetadata) {
    RegisterStickerInfo();
    TempFolder content;
    const Bytes file = BundleBytes("page-1", 7);
    WriteFile(content / "bundles/page-1", file);
    testsupport::StudioServer studio({.contentDir = content.path().string()});
    auto player = studio.SignUpAnonymous();
    // The sign-up has to come first, because its token is sent as a header here.
    auto answer = studio.Client().Get("/dlc/v1/dlcs/page-1/download?store=google&scale-suffix=default",
                                      {{"x-kelvo-game-user-id-token", player.idToken}});
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    auto metadata = nlohmann::json::parse(answer->body);

    engine::testing::HeadlessEngine h;
    // The metadata's content_id becomes the version and so part of the cache key. Its integrity
    // value is decimal text, which stoul turns into the CRC to check.
    auto request =
        BundleDownloadRequest::Get(metadata["url"].get<std::string>(), Hash128::Parse(metadata["content_id"].get<std::string>()),
                                   static_cast<std::uint32_t>(std::stoul(metadata["integrity"].get<std::string>())));
    request->SetRequestHeader("Content-Type", "application/octet-stream");
    // Derives the timeout from the size, rounded to the nearest whole number: a raw_size of 1020
    // gives 40.8, plus 0.5 is 41.3, and the cast cuts it to 41.
    request->SetTimeout(static_cast<int>(metadata["raw_size"].get<double>() / 25.0 + 0.5));
    request->Send();
    ASSERT_TRUE(Pump(h, [&] { return request->IsDone(); }));
    ASSERT_TRUE(request->assetBundle()) << request->Error();
    EXPECT_EQ(request->assetBundle()->name(), "page-1");
    EXPECT_EQ(request->assetBundle()->LoadAsset<StickerInfo>("sticker")->id, 7);
    EXPECT_EQ(request->DownloadedBytes(), file.size());
}

TEST_F(BundleDownloadThreads, TextureDownloadsGiveATextureOnlyForAReadableImage) {
    server.Put("avatar.png", Png(5, 3, 0x00ff00ff));
    server.Put("page.html", ToBytes("<html></html>"));
    // One byte over the limit, so the request itself fails. The HTML page, in contrast, arrives
    // without an error and merely gives no texture.
    server.Put("huge.png", Bytes(engine::DownloadHandlerTexture::MAX_BYTES + 1, 1));
    struct Case {
        const char* path;
        bool texture;
        bool requestFails;
    };
    for (const auto& c : std::vector<Case>{{"/files/avatar.png", true, false},
                                           {"/files/page.html", false, false},
                                           {"/files/missing.png", false, true},
                                           {"/files/huge.png", false, true}}) {
        auto request = engine::DownloadHandlerTexture::GetTexture(server.Url(c.path));
        request->Send();
        ASSERT_TRUE(Pump(h, [&] { return request->IsDone(); })) << c.path;
        EXPECT_EQ(request->HasError(), c.requestFails) << c.path << ": " << request->Error();
        // Called for failed requests as well, where it has to return an empty result.
        auto texture = engine::DownloadHandlerTexture::GetContent(*request);
        EXPECT_EQ(static_cast<bool>(texture), c.texture) << c.path;
        if (texture) {
            EXPECT_EQ(texture->width(), 5);
            EXPECT_EQ(texture->height(), 3);
            // Column 4 and row 2 are the last ones of a 5 by 3 image, so this also shows that the
            // far corner was decoded.
            EXPECT_EQ(texture->GetPixel(4, 2).g, 255);
            EXPECT_EQ(engine::DownloadHandlerTexture::GetContent(*request), texture);  // decoded once
        }
    }
}
