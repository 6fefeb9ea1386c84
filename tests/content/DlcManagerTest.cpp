// The content-pack manager against the real local server: metadata from the server, the cache or
// the shipped copy, downloads through the versioned cache, eviction, analytics, sign-in, and the
// server's fault switches.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ContentTestSupport.h"
#include "DlcFakes.h"
#include "content/DLCAnalytics.h"
#include "content/DLCManager.h"
#include "content/DLCRequest.h"
#include "data/KLObjectSerializer.h"
#include "frame/BuildConfig.h"
#include "hub/KLApp.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"
#include "platform/engine/bundles/BundleCache.h"
#include "platform/engine/bundles/BundleTestSupport.h"
#include "platform/engine/bundles/Crc32.h"
#include "support/StudioServer.h"

namespace fs = std::filesystem;
using contenttest::FakeAuth;
using contenttest::FakeLogin;
using contenttest::Pump;
using contenttest::RecordingAnalytics;
using contenttest::ToBytes;

namespace {

// Packs one text asset called "note" into a finished bundle in memory, so two calls with different
// text give two versions of the same pack.
contenttest::Bytes PackBytes(const std::string& name, const std::string& text) {
    engine::BundleWriter writer(name);
    writer.AddAsset("note", "TextAsset", "note.txt", ToBytes(text));
    return writer.Finish();
}

// The server's content folder: packs page-1 and page-2.
class ContentFolder {
public:
    // Both packs are on disk before the server starts, because the fixture builds this folder
    // ahead of the server.
    ContentFolder() {
        SetPack("page-1", "first version");
        SetPack("page-2", "page two");
    }
    // Replaces a pack of the same name, which lets a test publish a new version while the server
    // is running.
    void SetPack(const std::string& name, const std::string& text) {
        bundletest::WriteFile(folder / "bundles" / name, PackBytes(name, text));
    }
    std::string Path() const { return folder.path().string(); }
    // Members are set up before the constructor body runs, so SetPack can already write here.
    bundletest::TempFolder folder;
};

// Shared by a test and the fetch callback. Wait for done first and look at the bundle afterwards:
// a failed fetch sets done too and leaves the bundle null.
struct Outcome {
    bool done = false;
    // Stays set after FetchAndWait has unloaded it, so a non-null pointer proves that the fetch
    // succeeded, not that assets can still be loaded from it.
    std::shared_ptr<engine::AssetBundle> bundle;
    // The pack's note, read when it arrived.
    std::string text = "<none>";
    const std::string& Text() const { return text; }
};

// Each test gets a new fixture with its own engine, content folder, server and fakes. Members are
// built in the order they are declared, and that order matters for the server.
class ContentPacks : public ::testing::Test {
protected:
    void SetUp() override {
        // Both addresses lead to the local server, so the choice between production and
        // development makes no difference here.
        kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(kl::BuildConfig::FromJson(
            nlohmann::json{{"productionServerAddress", server.BaseUrl()}, {"developmentServerAddress", server.BaseUrl()}})));
        h.Step();
        // The account comes from the server itself, so the token it later sees is one it has
        // issued.
        auto player = server.SignUpAnonymous();
        auth->userId = player.uid;
        auth->token = player.idToken;
        // The manager's constructor is given neither fake; they are reached through the app's
        // services. The fixture keeps the same pointers, so a test can change the user or the
        // token answer between fetches.
        kl::KLApp::Services().auth = auth;
        kl::KLApp::Services().login = login;
        dlc =
            std::make_shared<kl::DLCManager>(&kl::KLObjectSerializer::Instance(), std::make_shared<kl::DLCAnalytics>(analytics));
    }
    void TearDown() override {
        unloadAll();
        // Closes the kept-alive connections, so the server stops at once.
        engine::HttpClient::Shared().Shutdown();
    }
    // Skips failed fetches, whose bundle is null. Besides the teardown, tests call it between
    // rounds, so a pack left loaded by Fetch does not meet a second load of itself.
    void unloadAll() {
        for (auto& outcome : outcomes) {
            if (outcome->bundle) outcome->bundle->Unload(true);
        }
        outcomes.clear();
    }

    // Starts a fetch and returns without waiting. The outcome and the request are both stored, so
    // requests.back() belongs to the latest call.
    std::shared_ptr<Outcome> Fetch(const std::string& name) {
        // The callback holds its own reference, so it can still write the outcome after unloadAll
        // has emptied the list.
        auto outcome = std::make_shared<Outcome>();
        outcomes.push_back(outcome);
        requests.push_back(dlc->Fetch(name, [outcome](const std::shared_ptr<engine::AssetBundle>& bundle) {
            outcome->done = true;
            outcome->bundle = bundle;
            auto note = bundle ? bundle->LoadAsset<engine::TextAsset>("note") : nullptr;
            if (note) outcome->text = note->text();
        }));
        return outcome;
    }
    // Uses EXPECT_TRUE because the ASSERT macros need a function that returns void. After a
    // time-out the outcome therefore still comes back, with done false and no bundle.
    std::shared_ptr<Outcome> FetchAndWait(const std::string& name) {
        auto outcome = Fetch(name);
        EXPECT_TRUE(Pump(h, [&] { return outcome->done; })) << name;
        // Later fetches load the pack again, maybe another version of it.
        if (outcome->bundle) outcome->bundle->Unload(true);
        return outcome;
    }
    // Mirrors where the manager keeps a record: page-1 is google/page-1.json below the persistent
    // data path. Removing that file forgets the metadata but leaves the bundle in its own cache.
    fs::path CachedMetadataFile(const std::string& name) {
        return fs::path(engine::Application::persistentDataPath()) / "google" / (name + ".json");
    }
    // Null when there is no usable record, so tests check it before they read its members.
    std::shared_ptr<const kl::DLCMetadata> Cached(const std::string& name) { return dlc->FetchFromCache(name, ""); }
    std::string MetadataPath(const std::string& name) { return "/dlc/v1/dlcs/" + name + "/download"; }
    std::string FilePath(const std::string& name) { return "/dlc/v1/files/google/" + name; }

    engine::testing::HeadlessEngine h;
    ContentFolder content;
    // Takes content.Path() in its initializer, so content has to stay declared above it.
    testsupport::StudioServer server{{.contentDir = content.Path()}};
    std::shared_ptr<FakeAuth> auth = std::make_shared<FakeAuth>();
    std::shared_ptr<FakeLogin> login = std::make_shared<FakeLogin>();
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<kl::DLCManager> dlc;
    std::vector<std::shared_ptr<Outcome>> outcomes;
    // Keeps the requests alive after their callbacks, so tests can still read progress, metadata
    // and request id. unloadAll does not empty this list.
    std::vector<std::shared_ptr<kl::DLCRequest>> requests;
    // Collects over the whole test; a loop that looks for the same kind of message in every round
    // has to clear it first.
    engine::LogCapture log;
};

// The first fetch fills the record and the bundle cache, and the second must give the same text
// while the server answers 503.
TEST_F(ContentPacks, DownloadsOnceThenServesTheVersionFromTheDevice) {
    auto first = Fetch("page-1");
    EXPECT_FALSE(first->done) << "the work starts on a later turn";
    ASSERT_TRUE(Pump(h, [&] { return first->done; }));
    EXPECT_EQ(first->Text(), "first version");
    EXPECT_FLOAT_EQ(requests.back()->Progress(), 1.f);
    ASSERT_TRUE(requests.back()->DlcMetadata());

    // The record is kept under the requested name, owner-only, and read back as it was sent.
    struct stat info {};
    ASSERT_EQ(::stat(CachedMetadataFile("page-1").c_str(), &info), 0);
    // The mask drops the file-type bits from st_mode and keeps the permissions; 0600 is read and
    // write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_TRUE(Cached("page-1"));
    EXPECT_EQ(Cached("page-1")->ContentId, requests.back()->DlcMetadata()->ContentId);

    // One request to the server makes one event, with the HTTP status sent as text.
    auto metadataEvents = analytics->Named("kl_dlc_metadata_download");
    ASSERT_EQ(metadataEvents.size(), 1u);
    EXPECT_EQ(metadataEvents[0].Text("dlc_name"), "page-1");
    EXPECT_EQ(metadataEvents[0].Text("error_code"), "200");
    EXPECT_GE(metadataEvents[0].Number("download_time"), 0.0);
    auto downloads = analytics->Named("kl_dlc_content_download");
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].Text("http_status"), "200");
    EXPECT_DOUBLE_EQ(downloads[0].Number("last_progress"), 1.0);
    EXPECT_DOUBLE_EQ(downloads[0].Number("dlc_size"), static_cast<double>(requests.back()->DlcMetadata()->DlcSize));
    EXPECT_TRUE(analytics->Named("kl_dlc_content_error").empty());

    // The download address is a credential: never in a log line or an analytics value.
    const std::string url = requests.back()->DlcMetadata()->Url;
    // Searching for the "sig=" parameter instead of the whole address also catches an address that
    // was printed only in part.
    for (const auto& line : log.Messages()) EXPECT_EQ(line.find("sig="), std::string::npos) << line;
    for (const auto& event : analytics->All()) {
        for (const auto& p : event.parameters) EXPECT_EQ(p.ToString().find("sig="), std::string::npos) << p.ToString();
    }

    // Offline now: the metadata comes from the cache and the bundle from the device.
    server.AddFault({.pathPrefix = "/dlc/v1", .count = -1, .status = 503});
    // The fault's prefix /dlc/v1 covers the metadata and the file addresses alike, so a new
    // download could not succeed either.
    auto second = FetchAndWait("page-1");
    EXPECT_EQ(second->Text(), "first version");
    EXPECT_TRUE(log.Contains("Failed fetching metadata of dlc [page-1] with error: 503"));
    EXPECT_EQ(analytics->Named("kl_dlc_metadata_download").back().Text("error_code"), "503");
}

// The returned request is dropped at once, so the work has to be kept alive elsewhere until the
// callback has run.
TEST_F(ContentPacks, ARequestNobodyKeepsStillCallsBack) {
    bool delivered = false;
    dlc->Fetch("page-2", [&](const std::shared_ptr<engine::AssetBundle>& bundle) {
        delivered = bundle != nullptr;
        // No Outcome holds this bundle, so unloadAll would not reach it and the callback unloads
        // it.
        if (bundle) bundle->Unload(true);
    });
    ASSERT_TRUE(Pump(h, [&] { return delivered; }));
}

// Each fault strikes twice: once with no record on disk, where the fetch must end with no bundle,
// and once after a good fetch, where the record must carry it.
TEST_F(ContentPacks, ServerFaultsFallBackToTheCachedRecordOrEndWithNone) {
    struct Case {
        const char* what;
        testsupport::Fault fault;
        // Text that the fetch without a cached record has to leave in the log.
        const char* logged;
    };
    // The closed connection is set for two requests, and the next fetch has to succeed, so a
    // single fetch must use up both.
    const Case cases[] = {
        {"server error", {.pathPrefix = "/dlc/v1/dlcs", .status = 500}, "with error: 500"},
        {"malformed metadata",
         {.pathPrefix = "/dlc/v1/dlcs", .malformed = true},
         "Server returned success (200 OK) but no valid"},
        {"closed connection",
         {.pathPrefix = "/dlc/v1/dlcs", .count = 2, .close = true},
         "Failed fetching metadata of dlc [page-1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts each round back to the state without metadata. In the first round there is no such
        // file, and fs::remove then just returns false.
        fs::remove(CachedMetadataFile("page-1"));
        // Otherwise a message from an earlier round could satisfy the checks below.
        log.Clear();
        server.AddFault(c.fault);
        auto none = FetchAndWait("page-1");
        EXPECT_FALSE(none->bundle) << "no cached record yet";
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_TRUE(log.Contains("Can't find metadata for dlc: page-1"));

        auto good = FetchAndWait("page-1");
        ASSERT_TRUE(good->bundle) << "the next fetch succeeds";
        server.AddFault(c.fault);
        auto cached = FetchAndWait("page-1");
        EXPECT_TRUE(cached->bundle) << "the cached record is used";
    }
    // No fault is set here: the 404 is the server's own answer, and there is no earlier record to
    // fall back on.
    auto unknown = FetchAndWait("no-such-pack");
    EXPECT_FALSE(unknown->bundle);
    EXPECT_EQ(analytics->Named("kl_dlc_metadata_download").back().Text("error_code"), "404");
}

// The metadata request succeeds in every case and only the file fails. Afterwards neither the
// record nor the version may be on the device, since a record alone would promise a bundle that is
// not there.
TEST_F(ContentPacks, FailedDownloadsStoreNothingAndReportWhy) {
    struct Case {
        const char* what;
        testsupport::Fault fault;
    };
    const Case cases[] = {
        {"server error on the file", {.pathPrefix = "/dlc/v1/files", .status = 500}},
        {"connection closed during the download", {.pathPrefix = "/dlc/v1/files", .count = 2, .close = true}},
        {"corrupted file", {.pathPrefix = "/dlc/v1/files", .malformed = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The event counts below are exact, so each round starts from none.
        analytics->Clear();
        server.AddFault(c.fault);
        auto failed = FetchAndWait("page-2");
        EXPECT_FALSE(failed->bundle);
        EXPECT_FALSE(Cached("page-2")) << "no record without its bundle";
        // The request keeps its metadata although the fetch failed, and its address and version
        // give the cache entry to look for.
        auto metadata = requests.back()->DlcMetadata();
        ASSERT_TRUE(metadata);
        EXPECT_FALSE(engine::BundleCache::IsVersionCached(metadata->Url, *metadata->Version()));
        auto errors = analytics->Named("kl_dlc_content_error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].Text("dlc_request_id"), requests.back()->RequestId());
        EXPECT_NE(errors[0].Text("reason"), "");
        // A failed download is reported here as well, next to its error event.
        EXPECT_EQ(analytics->Named("kl_dlc_content_download").size(), 1u);
        EXPECT_TRUE(log.Contains("Failed downloading dlc: page-2"));
    }
    // A later attempt lands a verified file.
    auto good = FetchAndWait("page-2");
    EXPECT_EQ(good->Text(), "page two");
    auto metadata = requests.back()->DlcMetadata();
    // Reads the cached file back and computes its checksum anew, which shows that the bytes on
    // disk match the ones the metadata announced.
    EXPECT_EQ(engine::Crc32::Of(bundletest::ReadFile(engine::BundleCache::FileOf(metadata->Url, *metadata->Version()))),
              *metadata->Crc());
}

TEST_F(ContentPacks, AStalledDownloadIsAbortedByTheWatchdog) {
    // The file answers only after a long wait: no byte moves in game time.
    server.AddFault({.pathPrefix = "/dlc/v1/files", .delayMs = 5000});
    auto stalled = Fetch("page-1");
    // Waits until the metadata is in, so the clock below is read in the download phase and not
    // during the metadata request.
    ASSERT_TRUE(Pump(h, [&] { return requests.back()->DlcMetadata() != nullptr; }));
    const double before = engine::Time::unscaledTime();
    // Game time has to outrun the real delay of 5000 ms, or the file would arrive before the
    // watchdog gives up.
    ASSERT_TRUE(Pump(
        h, [&] { return stalled->done; }, 40, 1.0, std::chrono::milliseconds(0)));
    EXPECT_FALSE(stalled->bundle);
    // The fetch may end no sooner than two full windows without progress, with one second of
    // tolerance.
    EXPECT_GE(engine::Time::unscaledTime() - before, 2 * kl::DLCRequest::MAXIMUM_TIME_WITHOUT_PROGRESS_IN_SECONDS - 1.0);
    EXPECT_TRUE(log.Contains("made no progress"));
    auto download = analytics->Named("kl_dlc_content_download");
    ASSERT_EQ(download.size(), 1u);
    EXPECT_DOUBLE_EQ(download[0].Number("last_progress"), 0.0) << "the progress the watchdog saw last";
}

// The order matters to the player: the new bundle must be usable and recorded, and only the old
// version may be gone.
TEST_F(ContentPacks, ANewVersionReplacesTheRecordThenTheOldVersionGoes) {
    ASSERT_TRUE(FetchAndWait("page-1")->bundle);
    // This pointer outlives the replaced record, so the old address and version can still be
    // looked up after the update.
    auto old = Cached("page-1");
    ASSERT_TRUE(old);
    ASSERT_TRUE(engine::BundleCache::IsVersionCached(old->Url, *old->Version()));

    content.SetPack("page-1", "second version");
    auto updated = FetchAndWait("page-1");
    EXPECT_EQ(updated->Text(), "second version");
    auto now = Cached("page-1");
    ASSERT_TRUE(now);
    EXPECT_NE(now->ContentId, old->ContentId);
    EXPECT_TRUE(engine::BundleCache::IsVersionCached(now->Url, *now->Version()));
    EXPECT_FALSE(engine::BundleCache::IsVersionCached(old->Url, *old->Version())) << "evicted straight from the cache";

    // Eviction on request removes the version and the record; with no record it answers at once.
    bool evicted = false;
    // Nothing is pumped before the check, so the callback has to run before DeleteFromCache
    // returns.
    dlc->DeleteFromCache("page-1", [&] { evicted = true; });
    EXPECT_TRUE(evicted);
    // The record's file is gone by now, but the object in memory still tells which version to ask
    // for.
    EXPECT_FALSE(engine::BundleCache::IsVersionCached(now->Url, *now->Version()));
    EXPECT_FALSE(fs::exists(CachedMetadataFile("page-1")));
    bool answered = false;
    dlc->DeleteFromCache("page-1", [&] { answered = true; });
    EXPECT_TRUE(answered);
}

TEST_F(ContentPacks, EnsureCachedWarmsTheCacheWithoutLoadingTheBundle) {
    // Two flags tell a callback that reported failure from one that never came.
    bool cached = false, done = false;
    requests.push_back(dlc->EnsureCached("page-1", "", [&](bool ok) {
        done = true;
        cached = ok;
    }));
    ASSERT_TRUE(Pump(h, [&] { return done; }));
    EXPECT_TRUE(cached);
    EXPECT_FALSE(engine::AssetBundle::FindLoaded("page-1")) << "nothing is loaded";
    ASSERT_TRUE(Cached("page-1"));
    // A bundle the game holds stays untouched by a later warm-up.
    auto held = FetchAndWait("page-1");
    // FetchAndWait has unloaded its own copy, so the cached file can be opened again; this second
    // bundle plays the one the game holds.
    auto again = engine::AssetBundle::LoadFromFile(
        engine::BundleCache::FileOf(Cached("page-1")->Url, *Cached("page-1")->Version()).string());
    ASSERT_TRUE(again);
    // Without the reset, Pump would see the flag from the first warm-up and return at once.
    done = false;
    requests.push_back(dlc->EnsureCached("page-1", "", [&](bool ok) {
        done = true;
        cached = ok;
    }));
    ASSERT_TRUE(Pump(h, [&] { return done; }));
    EXPECT_TRUE(cached);
    EXPECT_TRUE(again->isLoaded());
    // Loaded directly and so in no Outcome; the teardown would not unload it.
    again->Unload(true);
}

TEST_F(ContentPacks, NamesAreCheckedAndServerTextNeverNamesAFile) {
    // The names try a step out of the folder, a separator, an empty name and a leading dot. A
    // refusal still has to call back, since FetchAndWait waits for done.
    for (const std::string name : {"../evil", "a/b", "", ".hidden"}) {
        auto refused = FetchAndWait(name);
        EXPECT_FALSE(refused->bundle) << name;
    }
    EXPECT_TRUE(log.Contains("Not a content-pack name: ../evil"));
    // Joined to the google folder, "../evil" plus ".json" would end up as evil.json directly below
    // the persistent data path, so that is the place to look.
    EXPECT_FALSE(fs::exists(fs::path(engine::Application::persistentDataPath()) / "evil.json"));

    // Whatever dlc_name the server sends, the record is kept under the requested name.
    auto good = FetchAndWait("page-2");
    ASSERT_TRUE(good->bundle);
    EXPECT_TRUE(fs::exists(CachedMetadataFile("page-2")));
}

TEST_F(ContentPacks, AShippedPackNeverAsksTheServer) {
    const fs::path shipped = fs::path(engine::Application::persistentDataPath()) / "shipped";
    engine::Application::SetStreamingAssetsPath(shipped.string());
    const auto bytes = PackBytes("page-9", "shipped page");
    bundletest::WriteFile(shipped / "Packs" / "page-9", bytes);
    // Only the address varies. Size and checksum are computed from the real pack, so they cannot
    // be what gets the second record refused.
    auto record = [&](const std::string& url) {
        return nlohmann::json{{"dlc_name", "page-9"},
                              {"url", url},
                              {"content_type", "bundle"},
                              {"content_id", "0123456789abcdef0123456789abcdef"},
                              {"dlc_size", bytes.size()},
                              {"raw_size", 1},
                              {"integrity", std::to_string(engine::Crc32::Of(bytes))},
                              {"integrity_algorithm", "crc32"}}
            .dump();
    };
    bundletest::WriteFile(shipped / "google" / "page-9.json", ToBytes(record("Packs/page-9")));
    // The record's address "Packs/page-9" is relative to the shipped folder, where the pack was
    // written above.
    auto local = FetchAndWait("page-9");
    EXPECT_EQ(local->Text(), "shipped page");
    EXPECT_TRUE(analytics->All().empty()) << "no server call, no event";
    EXPECT_TRUE(log.Contains("fetched metadata from (Streaming Assets) with success"));

    // A shipped record cannot name a file outside the shipped packs.
    bundletest::WriteFile(shipped / "google" / "page-9.json", ToBytes(record("../packaged/Bundles/hud")));
    EXPECT_FALSE(FetchAndWait("page-9")->bundle);
}

// Sign-in and token answers come from worker threads; the module hands them to the main thread.
class DlcSignInThreads : public ContentPacks {};

TEST_F(DlcSignInThreads, OneSignInServesEveryWaitingFetch) {
    // The failing round comes first, while nothing is cached; after a successful round, cached
    // records could serve the fetches even without a token.
    for (bool signInSucceeds : {false, true}) {
        SCOPED_TRACE(signInSucceeds ? "sign-in succeeds" : "sign-in fails");
        const std::string uid = auth->userId;
        // An empty user id means signed out, which makes the fetches ask for a sign-in.
        auth->userId.clear();
        analytics->Clear();
        std::vector<std::shared_ptr<Outcome>> three = {Fetch("page-1"), Fetch("page-2"), Fetch("page-1")};
        // The condition never holds, so Pump runs to its limit and gives a second sign-in or an
        // early token request the chance to show up.
        Pump(
            h, [] { return false; }, 5);
        ASSERT_EQ(login->pending.size(), 1u) << "one sign-in for all";
        EXPECT_EQ(auth->tokenRequests.load(), 0) << "no fetch before the sign-in answered";
        // The user id or the failing token has to be in place before AnswerAll, because the
        // waiting fetches go on as soon as the answer arrives.
        if (signInSucceeds) {
            auth->userId = uid;
        } else {
            auth->answer = FakeAuth::TokenAnswer::Failure;
        }
        login->AnswerAll(signInSucceeds);
        ASSERT_TRUE(Pump(h, [&] { return three[0]->done && three[1]->done && three[2]->done; }));
        // Reads the count and resets it in one step for the next round. All three fetches ask for
        // a token, even after the sign-in failed.
        EXPECT_EQ(auth->tokenRequests.exchange(0), 3);
        for (const auto& outcome : three) EXPECT_EQ(outcome->bundle != nullptr, signInSucceeds);
        // A failed token never reaches the server.
        EXPECT_EQ(analytics->Named("kl_dlc_metadata_download").size(), signInSucceeds ? 3u : 0u);
        // The packs must be unloaded before the next round fetches them again.
        unloadAll();
        auth->userId = uid;
        auth->answer = FakeAuth::TokenAnswer::Token;
    }
}

TEST_F(DlcSignInThreads, AnswersThatNeverComeAreWaitedForAtMostABoundedTime) {
    // Puts a record and a bundle on the device, which the fetch without a token falls back on.
    ASSERT_TRUE(FetchAndWait("page-1")->bundle);
    analytics->Clear();
    auth->answer = FakeAuth::TokenAnswer::Never;
    auto cached = Fetch("page-1");
    ASSERT_TRUE(Pump(
        h, [&] { return cached->done; }, 30, 1.0));
    EXPECT_TRUE(cached->bundle) << "the cached record after the token time-out";
    EXPECT_TRUE(log.Contains("did not answer in time"));
    // Fetch leaves its bundle loaded, and the same pack is about to be fetched again.
    unloadAll();

    // A sign-in that never answers holds the fetch only as long.
    auth->answer = FakeAuth::TokenAnswer::Token;
    const std::string uid = auth->userId;
    auth->userId.clear();
    auto waiting = Fetch("page-1");
    // Waits until the sign-in has really been asked for. It is then left unanswered on purpose.
    ASSERT_TRUE(Pump(
        h, [&] { return !login->pending.empty(); }, 5));
    // The user is back but the sign-in stays silent, so only the end of the wait can let the fetch
    // go on; it then finds a user and a working token.
    auth->userId = uid;
    ASSERT_TRUE(Pump(
        h, [&] { return waiting->done; }, 60, 1.0));
    EXPECT_TRUE(waiting->bundle);
}

TEST(DlcMetadata, RecordsThatCannotBeUsedAreInvalid) {
    // Sits at the edge of what is accepted: the content id mixes lower and upper case hex digits,
    // and the integrity is 4294967295, the largest 32-bit value.
    const nlohmann::json valid = {{"dlc_name", "page-1"},
                                  {"url", "https://cdn.example/page-1?sig=secret"},
                                  {"content_type", "application/vnd.studio.bundle"},
                                  {"content_id", "0123456789abcdef0123456789ABCDEF"},
                                  {"dlc_size", 4096},
                                  {"raw_size", 4},
                                  {"integrity", "4294967295"},
                                  {"integrity_algorithm", "crc32"}};
    engine::testing::HeadlessEngine h;
    kl::DLCManager dlc(&kl::KLObjectSerializer::Instance(),
                       std::make_shared<kl::DLCAnalytics>(std::make_shared<RecordingAnalytics>()));
    auto parsed = dlc.DeserializeFromJson(valid.dump());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed->Crc(), 4294967295u);
    EXPECT_EQ(parsed->ToString().find("secret"), std::string::npos) << "the address is hidden";

    struct Case {
        const char* member;
        nlohmann::json value;  // null: left out
    };
    // Each entry spoils one member of the valid record, so a refusal can be traced to it.
    // Integrity has to be text made of digits alone and fit 32 bits: "4294967296" is one too
    // large, and the number 12 is refused for its type.
    const Case invalid[] = {
        {"dlc_name", ""},
        {"dlc_name", nullptr},
        {"url", ""},
        {"content_type", ""},
        {"content_id", "12"},
        {"content_id", "0123456789abcdef0123456789abcdeg"},
        {"content_id", "00000000000000000000000000000000"},
        {"dlc_size", 0},
        {"dlc_size", -5},
        {"dlc_size", 1.5},
        {"raw_size", 0},
        {"raw_size", "4"},
        {"integrity", ""},
        {"integrity", "-1"},
        {"integrity", "4294967296"},
        {"integrity", "12a"},
        {"integrity", " 12"},
        {"integrity", "+12"},
        {"integrity", 12},
        {"integrity_algorithm", ""},
    };
    for (const Case& c : invalid) {
        nlohmann::json record = valid;
        // Null stands for a missing member, so the key is erased and not stored as a JSON null.
        if (c.value.is_null()) {
            record.erase(c.member);
        } else {
            record[c.member] = c.value;
        }
        EXPECT_FALSE(dlc.DeserializeFromJson(record.dump())) << c.member << " = " << c.value.dump();
    }
    // Well-formed JSON that is not an object, and then text that breaks off, must both give null
    // and not an exception.
    EXPECT_FALSE(dlc.DeserializeFromJson("[1, 2]"));
    EXPECT_FALSE(dlc.DeserializeFromJson("{\"truncated\": "));
}

// The expected values fit 30 seconds plus one second per 25 KB, rounded to the nearest: 1000 / 25
// = 40 gives 70, 12 / 25 = 0.48 stays at 30, and 13 / 25 = 0.52 gives 31. Zero and negative sizes
// get the floor.
TEST(DlcRequestTimeout, HasAFloorPlusTheSizeTerm) {
    struct Case {
        std::int64_t rawSizeKb;
        int seconds;
    };
    // The largest possible size has to end at the maximum, without overflowing on the way.
    for (const Case& c : {Case{1000, 70}, Case{10, 30}, Case{12, 30}, Case{13, 31}, Case{0, 30}, Case{-4, 30},
                          Case{INT64_MAX, kl::DLCRequest::MAXIMUM_TIMEOUT_SECONDS}}) {
        EXPECT_EQ(kl::DLCRequest::TimeoutSecondsFor(c.rawSizeKb), c.seconds) << c.rawSizeKb;
    }
}

}  // namespace
