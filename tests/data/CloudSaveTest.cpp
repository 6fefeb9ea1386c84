/*
 * Drives the cloud save services inside a headless engine: switching them on and off, uploads, the
 * auto-save timer, and syncs with their conflict outcomes and failures. A typical test arranges
 * the doubles, starts an Upload or Sync, pumps frames until the promise settles, then reads what
 * the storage received, which events were sent and what was logged. Restore signals and analytics
 * events are appended to one shared journal as they happen, so tests can check their order.
 * Services must be on and a user id set before an operation can reach the storage.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CloudFakes.h"
#include "CloudTestSupport.h"
#include "data/CloudSaveServices.h"
#include "data/FirebaseCloudStorage.h"
#include "data/KLObjectSerializer.h"
#include "data/KLPlayerPrefs.h"
#include "data/KLSaveArchive.h"
#include "data/LibraryDatabase.h"
#include "data/SaveFileEncoder.h"
#include "frame/ArgumentException.h"
#include "frame/KLException.h"
#include "hub/KLApp.h"
#include "platform/async/WorkerPool.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"
#include "platform/engine/http/HttpClient.h"
#include "platform/sdk/firebase/FirebaseStorage.h"

namespace {

using cloudtest::FakeAnalytics;
using cloudtest::FakeCloudStorage;
using cloudtest::FakeGameSaves;
using cloudtest::FakeVersions;
using cloudtest::MessageOf;
using cloudtest::PumpUntil;
using kl::CloudSaveConflictResult;
using kl::CloudSaveConflictSolution;
using kl::CloudSaveServices;
using kl::KLException;
using kl::KLPlayerPrefs;
using kl::KLStatusCode;

// Destroys the database's game object at once instead of at the end of a frame, so it is gone when
// this returns. Does nothing when no database exists, which lets the teardown call it after any
// test.
void CloseFrameworkDatabase() {
    if (auto* db = engine::FindObjectOfType<kl::LibraryDatabase>(true)) engine::DestroyImmediate(db->gameObject());
}

// Reads the error of a promise that has already settled; a resolved one gives nullopt. The handler
// writes into a local variable, so it must run during the Catch call, and a pending promise must
// not be passed in. Errors of other types are wrapped with the code OK, which tells them apart
// from a KLException that carries a failure code.
std::optional<KLException> RejectionOf(const async::Promise<void>& promise) {
    std::optional<KLException> found;
    promise.Catch([&](const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const KLException& e) {
            found.emplace(e);
        } catch (...) {
            // Failures of the game or the storage reach the caller as they came.
            found.emplace(MessageOf(error), KLStatusCode::OK);
        }
    });
    return found;
}

// The promise is resolved before it is returned, so the game's decision costs no frames.
async::Promise<CloudSaveConflictResult> Answer(CloudSaveConflictSolution solution, bool byUser) {
    return async::Promise<CloudSaveConflictResult>::Resolved(CloudSaveConflictResult{solution, byUser});
}

// A real archive module and encoder over the framework database of a fresh data folder; the
// storage, the game's answers and the analytics are doubles.
class CloudSaveFixture : public ::testing::Test {
protected:
    CloudSaveFixture() {
        game->paths = {dbPath};
        // Runs when a restore starts. The order matters: the entry is written first, then the
        // database is closed because its file is about to be replaced, and last comes the test's
        // own hook, which can then change files on disk with the database shut.
        restoring = archive->SaveRestoring().Subscribe([this] {
            journal.push_back("restoring");
            CloseFrameworkDatabase();
            if (onRestoring) onRestoring();
        });
        restored = archive->SaveRestored().Subscribe([this] { journal.push_back("restored"); });
        analytics->onEvent = [this](const cloudtest::SentEvent& e) { journal.push_back("event:" + e.name); };
    }
    // Background work is waited for first, since it may still be using the services. The database
    // is a game object and so has to be closed while the engine still exists, which is why the
    // engine is reset last. The other members are destroyed after this body, with the engine
    // already gone.
    ~CloudSaveFixture() override {
        async::WorkerPool::Shared().WaitIdle();
        cloud.reset();
        CloseFrameworkDatabase();
        engine_.reset();
    }

    engine::testing::HeadlessEngine& h() { return *engine_; }

    // True once the promise is settled, whether resolved or rejected, so tests check the outcome
    // separately. The defaults allow 300 frames of 0.1 seconds, 30 seconds of engine time, during
    // which a running auto-save timer counts too.
    bool Settled(const async::Promise<void>& promise, int maxFrames = 300, double dt = 0.1) {
        return PumpUntil(
            h(), [&] { return !promise.IsPending(); }, maxFrames, dt);
    }

    // The current data, encoded as the cloud copy of the user.
    void StoreRemoteArchive(std::int32_t klVersion = 1) {
        // Version 1 passes the sync's compatibility check, while a copy stored with version 2 is
        // refused as coming from a newer framework.
        StoreRemoteArchive([klVersion](kl::SaveFile& save) { save.Header.LibraryFixtureVersion = klVersion; });
    }
    // The edit runs between building the save and encoding it, so a test can alter the header or
    // the files and still get a readable archive. The bytes go straight into the storage's
    // objects, so Uploads() does not count them.
    void StoreRemoteArchive(const std::function<void(kl::SaveFile&)>& edit) {
        kl::SaveFile save = archive->CreateSave();
        edit(save);
        storage->objects["cloud-save/u1"] = encoder->Encode(save);
    }

    // True when an error line holds the text.
    bool ErrorLogged(const std::string& text) const {
        // Looks at error lines alone, unlike log.Contains, which is what lets the failure tables
        // tell a reported failure from one that is merely passed to the caller.
        for (const auto& line : log.Lines()) {
            if (line.type == engine::LogType::Error && line.message.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // The records are cleared after the switch-on, so the tests that start here do not see the
    // event for enabling. One that disables the services later sees the event for that.
    void Enabled() {
        cloud->EnableServices();
        cloud->SetUserId("u1");
        analytics->events.clear();
        journal.clear();
    }

    engine::LogCapture log;
    // Held by pointer so that the destructor can end it early. The members below need a running
    // engine: the data folder and the database path are both read from it, so they must stay under
    // this line.
    std::unique_ptr<engine::testing::HeadlessEngine> engine_ = std::make_unique<engine::testing::HeadlessEngine>();
    std::string root = h().dataFolder().string();
    std::string dbPath = kl::LibraryDatabase::Instance().DBPath();
    std::shared_ptr<FakeGameSaves> game = std::make_shared<FakeGameSaves>();
    std::shared_ptr<FakeVersions> versions = std::make_shared<FakeVersions>();
    // The last argument supplies the id of a new save. It returns the same text each time, which
    // is why "save-1" can be expected in headers and events alike.
    std::shared_ptr<kl::KLSaveArchive> archive =
        kl::KLSaveArchiveFactory::Create(game, versions, {dbPath}, [] { return std::string("save-1"); });
    std::shared_ptr<kl::SaveFileEncoder> encoder = std::make_shared<kl::SaveFileEncoder>(root);
    std::shared_ptr<FakeCloudStorage> storage = std::make_shared<FakeCloudStorage>();
    std::shared_ptr<FakeAnalytics> analytics = std::make_shared<FakeAnalytics>();
    // The serializer is a singleton that the pointer must not delete, hence the empty deleter.
    std::shared_ptr<kl::IKLObjectSerializer> serializer{&kl::KLObjectSerializer::Instance(), [](kl::IKLObjectSerializer*) {}};
    std::shared_ptr<CloudSaveServices> cloud =
        std::make_shared<CloudSaveServices>(game, storage, archive, encoder, serializer, analytics);
    std::vector<std::string> journal;
    std::function<void()> onRestoring;
    // Declared after the journal and the hook that the handlers use, so the subscriptions are
    // destroyed before them.
    async::ScopedSubscription restoring;
    async::ScopedSubscription restored;
};

using CloudSave = CloudSaveFixture;
using CloudSaveThreads = CloudSaveFixture;

// Tests under this suite name settle without pumping a frame. Those under CloudSaveThreads use the
// same fixture but pump frames while the work goes on.
TEST_F(CloudSave, ConstructionNeedsEveryCollaborator) {
    // Returns the parameter name carried by the exception, or "(none)" when nothing is thrown, so
    // a missing check shows up as a readable mismatch.
    auto nameOf = [&](auto&& make) {
        try {
            make();
        } catch (const kl::ArgumentNullException& e) {
            return e.ParamName();
        }
        return std::string("(none)");
    };
    EXPECT_EQ(nameOf([&] { CloudSaveServices(nullptr, storage, archive, encoder, serializer, analytics); }), "saveManager");
    EXPECT_EQ(nameOf([&] { CloudSaveServices(game, nullptr, archive, encoder, serializer, analytics); }), "cloudStorage");
    EXPECT_EQ(nameOf([&] { CloudSaveServices(game, storage, nullptr, encoder, serializer, analytics); }), "saveArchive");
    EXPECT_EQ(nameOf([&] { CloudSaveServices(game, storage, archive, nullptr, serializer, analytics); }), "fileEncoder");
    EXPECT_EQ(nameOf([&] { CloudSaveServices(game, storage, archive, encoder, nullptr, analytics); }), "objectSerializer");
    // The factory takes no serializer, and a null encoder handed to it is reported under the same
    // name as in the constructor.
    EXPECT_EQ(nameOf([&] { kl::CloudSaveFactory::Create(game, storage, archive, nullptr, analytics); }), "fileEncoder");
}

TEST_F(CloudSave, DisabledServicesAnswerAtOnceAndSendNothing) {
    // With a user id in place, the switched-off services are the one reason left for a rejection.
    cloud->SetUserId("u1");
    for (auto promise : {cloud->Upload(false), cloud->Sync(true)}) {
        auto failure = RejectionOf(promise);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->ErrorCode, KLStatusCode::OPERATION_CANCELLED);
    }
    EXPECT_TRUE(analytics->events.empty());
    EXPECT_TRUE(storage->Uploads().empty());
    EXPECT_TRUE(storage->Downloads().empty());
}

TEST_F(CloudSaveThreads, DisabledServicesAnswerAtOnceAlsoWhileAnOperationRuns) {
    Enabled();
    storage->Hold();
    auto running = cloud->Upload(false);
    auto queued = cloud->Sync(false);
    // One held call means the upload has reached the storage while the sync is still waiting its
    // turn.
    ASSERT_TRUE(PumpUntil(h(), [&] { return storage->HeldCount() == 1; }));
    cloud->DisableServices();
    // New requests are refused on the spot rather than put behind the running upload.
    for (auto promise : {cloud->Upload(false), cloud->Sync(true)}) {
        EXPECT_FALSE(promise.IsPending());
        auto failure = RejectionOf(promise);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->ErrorCode, KLStatusCode::OPERATION_CANCELLED);
    }
    storage->Release();
    ASSERT_TRUE(Settled(queued));
    // The sync asked for before the services went off finds them off when its turn comes.
    auto failure = RejectionOf(queued);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->ErrorCode, KLStatusCode::OPERATION_CANCELLED);
    // Disabling does not abort an upload that is already under way: it finishes, resolves and
    // sends its event. The status event in the list below comes from DisableServices, as Enabled
    // cleared the earlier one.
    EXPECT_TRUE(running.IsResolved());
    EXPECT_EQ(storage->Uploads().size(), 1u);
    EXPECT_TRUE(storage->Downloads().empty());
    EXPECT_EQ(analytics->Names(), (std::vector<std::string>{"kl_cloud_save_enable_status", "kl_cloud_save"}));
}

TEST_F(CloudSave, EnablingAndDisablingAreReportedOnce) {
    cloud->EnableServices();
    // The second call finds the services on and changes nothing, so neither a second event nor a
    // second log line appears. Disabling works the same way.
    cloud->EnableServices();
    EXPECT_TRUE(cloud->ServicesAreEnabled());
    EXPECT_FALSE(cloud->IsAutoSaveEnabled());
    cloud->DisableServices();
    cloud->DisableServices();
    ASSERT_EQ(analytics->Names(), (std::vector<std::string>{"kl_cloud_save_enable_status", "kl_cloud_save_enable_status"}));
    EXPECT_EQ(analytics->events[0].parameters["status"], "true");
    EXPECT_EQ(analytics->events[1].parameters["status"], "false");
    EXPECT_EQ(log.Count("[CloudSaveServices] Services have been enabled"), 1);
    EXPECT_EQ(log.Count("[CloudSaveServices] Services have been disabled"), 1);
}

TEST_F(CloudSave, WithoutAUserIdNothingIsUploadedOrDownloaded) {
    cloud->EnableServices();
    cloud->SetUserId("u1");
    // The cloud path depends on the user id and goes away with it, although the services stay on.
    cloud->SetUserId("");
    EXPECT_FALSE(cloud->CloudPath().has_value());
    struct Case {
        async::Promise<void> promise;
        const char* text;
    };
    // Both promises are already rejected when the table has been built, so the loop needs no
    // frames.
    const Case cases[] = {{cloud->Upload(false), CloudSaveServices::UPLOAD_WITHOUT_USER},
                          {cloud->Sync(false), CloudSaveServices::DOWNLOAD_WITHOUT_USER}};
    for (const auto& c : cases) {
        auto failure = RejectionOf(c.promise);
        ASSERT_TRUE(failure);
        EXPECT_STREQ(failure->what(), c.text);
        EXPECT_EQ(failure->ErrorCode, KLStatusCode::ERROR_OPERATION);
        EXPECT_TRUE(log.Contains(std::string("[CloudSaveServices] ") + c.text));
    }
    // The one event comes from enabling: a missing user is logged and returned to the caller but
    // not sent to analytics.
    EXPECT_EQ(analytics->Names(), std::vector<std::string>{"kl_cloud_save_enable_status"});
}

TEST_F(CloudSave, AutoSaveIntervalMustBePositive) {
    // The interval is checked before anything is switched on, so a bad value leaves the services
    // off, whereas a valid one would enable them as well.
    for (int interval : {0, -5}) EXPECT_THROW(cloud->EnableAutoSave(interval), kl::ArgumentOutOfRangeException);
    EXPECT_FALSE(cloud->ServicesAreEnabled());
}

// The limit counts bytes and includes the three dots. Twelve digits with a limit of 10 keep 7 and
// gain "...", while a text of exactly 10 bytes stays whole. With a limit of 8, 5 bytes remain for
// "ab" and two-byte letters: the second letter would end at byte 6, so the cut moves back to 4 and
// the result has 7 bytes.
TEST_F(CloudSave, MetadataSummaryIsCappedAtACharacterBoundary) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string summary;
    };
    const Case cases[] = {
        {"short", 10, "short"},
        {"exactly10!", 10, "exactly10!"},
        {"0123456789ab", 10, "0123456..."},
        // "é" is two bytes: a cut never splits it.
        {"ab\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 8, "ab\xc3\xa9..."},
        {"\xe4\xb8\x96\xe7\x95\x8c\xe4\xb8\x96", 7, "\xe4\xb8\x96..."},
    };
    for (const auto& c : cases) EXPECT_EQ(CloudSaveServices::Summary(c.text, c.max), c.summary) << c.text;
}

TEST_F(CloudSaveThreads, UploadSendsTheEncodedArchiveWithItsMetadata) {
    Enabled();
    KLPlayerPrefs::Set("coins", 10);
    auto upload = cloud->Upload(false);
    bool resolvedOnMain = false;
    // The encoding and sending may use other threads, but callbacks must arrive on the main
    // thread, where engine objects can be touched.
    upload.Then([&] { resolvedOnMain = engine::Engine::IsMainThread(); });
    ASSERT_TRUE(Settled(upload));
    ASSERT_TRUE(upload.IsResolved()) << MessageOf(nullptr);
    EXPECT_TRUE(resolvedOnMain);

    auto uploads = storage->Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].path, "cloud-save/u1");
    // Decoding the sent bytes proves that they form a complete archive and not just some data
    // under the right path.
    kl::SaveFile sent = encoder->Decode(uploads[0].bytes);
    EXPECT_EQ(sent.Header.CloudSaveID, "save-1");
    EXPECT_EQ(sent.Header.FilesOrder, std::vector<std::string>{dbPath});
    const auto& custom = *uploads[0].metadata.CustomMetadata;
    EXPECT_EQ(custom.at("game-metadata"), game->information);
    auto header = nlohmann::json::parse(custom.at("header"));
    // The metadata lists the file by its name within the data folder, while the decoded header
    // above holds the full path. The encoder was given that folder as its root.
    EXPECT_EQ(header["order"], nlohmann::json::array({"KLDatabase.db"}));
    EXPECT_EQ(header["metadataVersion"], 2);
    EXPECT_EQ(header["cloudSaveID"], "save-1");
    EXPECT_EQ(uploads[0].metadata.ContentType, std::nullopt);

    auto saved = analytics->Named("kl_cloud_save");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].keys, (std::vector<std::string>{"cloud_save_id", "trigger"}));
    EXPECT_EQ(saved[0].parameters["cloud_save_id"], "save-1");
    EXPECT_EQ(saved[0].parameters["trigger"], "manual");
    EXPECT_TRUE(saved[0].onMainThread);
    EXPECT_TRUE(log.Contains("[CloudSaveServices] Save file updated successfully"));
}

TEST_F(CloudSaveThreads, LongInformationTravelsWholeOnlyInsideTheArchive) {
    Enabled();
    game->information.clear();
    // Makes 3090 bytes: 10 lines of 14 bytes, 90 of 15 and 100 of 16.
    for (int i = 0; i < 200; ++i) game->information += "[ key" + std::to_string(i) + ", \"v\" ]\n";
    ASSERT_TRUE(Settled(cloud->Upload(false)));
    auto upload = storage->Uploads().at(0);
    const auto& custom = *upload.metadata.CustomMetadata;
    EXPECT_LE(custom.at("game-metadata").size(), CloudSaveServices::MAX_METADATA_INFORMATION_BYTES);
    // The header inside the metadata repeats the information, so it has to carry the shortened
    // text too; the long one would break the limit from there.
    EXPECT_EQ(nlohmann::json::parse(custom.at("header"))["gameInformationText"], custom.at("game-metadata"));
    EXPECT_EQ(encoder->Decode(upload.bytes).Header.GameInformationText, game->information);
}

TEST_F(CloudSaveThreads, FailedUploadsAreReportedAndTheAutoSaveGoesOn) {
    cloud->SetUserId("u1");
    // The two cases pump at most 30 seconds each, so with 100 seconds the timer does not fire by
    // itself and add an upload.
    cloud->EnableAutoSave(100);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
        bool reported;  // an error line and "kl_cloud_save_failed"
    };
    const Case cases[] = {
        {"the storage refuses", [&] { storage->failUploads = "storage is down"; }, "storage is down", true},
        // Nothing was uploaded: the caller hears of it, no upload event is sent.
        {"the archive cannot be built", [&] { game->failPaths = true; }, "the game's files cannot be listed", false},
    };
    for (const auto& c : cases) {
        // The doubles keep their settings between cases, so the faults, events and log lines of
        // the previous one are cleared before the next is arranged.
        storage->failUploads.reset();
        game->failPaths = false;
        analytics->events.clear();
        log.Clear();
        c.arrange();
        // The argument marks the upload as automatic, which is where the "auto" trigger in the
        // event comes from.
        auto upload = cloud->Upload(true);
        ASSERT_TRUE(Settled(upload)) << c.name;
        auto failure = RejectionOf(upload);
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(std::string(failure->what()), c.message) << c.name;
        EXPECT_EQ(failure->ErrorCode, KLStatusCode::ERROR_OPERATION) << c.name;
        auto failed = analytics->Named("kl_cloud_save_failed");
        ASSERT_EQ(failed.size(), c.reported ? 1u : 0u) << c.name;
        if (c.reported) {
            EXPECT_EQ(failed[0].parameters["error"], c.message);
            EXPECT_EQ(failed[0].parameters["trigger"], "auto");
        }
        // No event other than the expected failure may have been sent.
        EXPECT_EQ(analytics->events.size(), failed.size()) << c.name;
        EXPECT_EQ(ErrorLogged("[CloudSaveServices] " + c.message), c.reported) << c.name;
        // The next automatic upload is still coming.
        ASSERT_TRUE(cloud->AutoSaveStopWatch());
        EXPECT_TRUE(cloud->AutoSaveStopWatch()->IsActive()) << c.name;
    }
}

TEST_F(CloudSaveThreads, AutoSaveUploadsAnIntervalAfterThePreviousUploadEnded) {
    cloud->SetUserId("u1");
    cloud->EnableAutoSave(10);
    EXPECT_TRUE(cloud->IsAutoSaveEnabled());
    EXPECT_TRUE(log.Contains("[CloudSaveServices] Auto save started"));
    // Frames last 0.5 seconds here, so the tolerance of 1.0 used below amounts to two frames.
    const double started = engine::Time::unscaledTime();
    ASSERT_TRUE(PumpUntil(
        h(), [&] { return storage->Uploads().size() == 1; }, 100, 0.5));
    const double first = engine::Time::unscaledTime();
    EXPECT_NEAR(first - started, 10.0, 1.0);
    // The storage records an upload when it arrives, before it has ended. The event marks the end,
    // and the next interval is measured from there.
    ASSERT_TRUE(PumpUntil(
        h(), [&] { return analytics->Named("kl_cloud_save").size() == 1; }, 100, 0.5));
    EXPECT_EQ(analytics->Named("kl_cloud_save")[0].parameters["trigger"], "auto");
    const double firstEnded = engine::Time::unscaledTime();

    ASSERT_TRUE(PumpUntil(
        h(), [&] { return storage->Uploads().size() == 2; }, 100, 0.5));
    EXPECT_NEAR(engine::Time::unscaledTime() - firstEnded, 10.0, 1.0);

    // Disabled: the timer stops and nothing more is uploaded.
    ASSERT_TRUE(PumpUntil(
        h(), [&] { return !cloud->IsBusy(); }, 100, 0.5));
    cloud->DisableServices();
    EXPECT_FALSE(cloud->AutoSaveStopWatch()->IsActive());
    // The condition is never true, so all 60 frames run: 30 seconds, three full intervals in which
    // a live timer would have uploaded again.
    PumpUntil(
        h(), [] { return false; }, 60, 0.5);
    EXPECT_EQ(storage->Uploads().size(), 2u);
}

TEST_F(CloudSaveThreads, EnablingAutoSaveTwiceKeepsOneTimerWithTheNewInterval) {
    cloud->SetUserId("u1");
    cloud->EnableAutoSave(100);
    // Keeps hold of the first timer to show that it is stopped when the second call puts a new one
    // in its place.
    auto first = cloud->AutoSaveStopWatch();
    cloud->EnableAutoSave(5);
    EXPECT_EQ(log.Count("Auto-save was already enabled and it was requested to re-enable with 5 seconds"), 1);
    EXPECT_FALSE(first->IsActive());
    ASSERT_TRUE(cloud->AutoSaveStopWatch());
    EXPECT_FLOAT_EQ(cloud->AutoSaveStopWatch()->TotalTime(), 5.f);
    EXPECT_TRUE(cloud->AutoSaveStopWatch()->IsActive());
    // 40 frames of 0.5 seconds give 20 seconds, enough for the new interval of 5 but far short of
    // the old one of 100.
    ASSERT_TRUE(PumpUntil(
        h(), [&] { return storage->Uploads().size() == 1; }, 40, 0.5));

    // Turning off auto-save leaves the services themselves on, so manual uploads and syncs remain
    // possible.
    cloud->DisableAutoSave();
    EXPECT_FALSE(cloud->IsAutoSaveEnabled());
    EXPECT_TRUE(cloud->ServicesAreEnabled());
}

TEST_F(CloudSaveThreads, OneOperationRunsAtATime) {
    Enabled();
    storage->Hold();
    auto manual = cloud->Upload(false);
    auto automatic = cloud->Upload(true);
    auto sync = cloud->Sync(false);
    PumpUntil(h(), [&] { return storage->HeldCount() == 1; });
    // Extra frames give a second operation the chance to start if nothing were holding it back.
    h().Step(5);
    EXPECT_EQ(storage->Uploads().size(), 1u);
    EXPECT_TRUE(automatic.IsPending());
    // Each waiting operation starts once the one before has ended.
    for (int answered = 0; answered < 3; ++answered) {
        ASSERT_TRUE(PumpUntil(h(), [&] { return storage->HeldCount() == 1; })) << answered;
        storage->Release();
        storage->Hold();
    }
    storage->Release();
    ASSERT_TRUE(Settled(sync));
    EXPECT_TRUE(manual.IsResolved());
    EXPECT_TRUE(automatic.IsResolved());
    EXPECT_EQ(storage->maxInFlight, 1);
    EXPECT_EQ(storage->Downloads().size(), 1u);
    auto saved = analytics->Named("kl_cloud_save");
    ASSERT_EQ(saved.size(), 3u);  // two uploads, and the sync's upload of the local save
    // The triggers come out in the order of the requests, so waiting operations are served first
    // come, first served.
    EXPECT_EQ(saved[0].parameters["trigger"], "manual");
    EXPECT_EQ(saved[1].parameters["trigger"], "auto");
}

TEST_F(CloudSaveThreads, NoAutomaticUploadDuringASync) {
    cloud->SetUserId("u1");
    cloud->EnableAutoSave(1);
    storage->Hold();
    auto sync = cloud->Sync(false);
    // The timer is stopped within the Sync call itself, before any frame has passed.
    EXPECT_FALSE(cloud->AutoSaveStopWatch()->IsActive());
    // 100 frames of 0.1 seconds make 10 seconds, ten times the interval, while the sync is stuck
    // at its download.
    PumpUntil(
        h(), [] { return false; }, 100, 0.1);
    EXPECT_TRUE(storage->Uploads().empty());
    storage->Release();
    ASSERT_TRUE(Settled(sync));
    EXPECT_TRUE(sync.IsResolved());
    // Afterwards it counts again from the sync's end.
    EXPECT_TRUE(cloud->AutoSaveStopWatch()->IsActive());
    ASSERT_TRUE(PumpUntil(
        h(), [&] { return storage->Uploads().size() == 1; }, 40, 0.1));
}

TEST_F(CloudSaveThreads, SyncWithoutACloudCopyKeepsTheLocalSave) {
    Enabled();
    auto sync = cloud->Sync(true);
    ASSERT_TRUE(Settled(sync));
    EXPECT_TRUE(sync.IsResolved());
    EXPECT_EQ(storage->Downloads(), std::vector<std::string>{"cloud-save/u1"});
    // The size limit given to the storage for the download is 100 * 1024 * 1024 bytes.
    EXPECT_EQ(storage->lastCap, 104857600);
    EXPECT_TRUE(log.Contains("[CloudSaveServices] There is no previously save on the remote."));
    EXPECT_TRUE(log.Contains("[CloudSaveServices] Keeping Local Save."));
    auto restored = analytics->Named("kl_cloud_restore");
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].keys, (std::vector<std::string>{"cloud_save_id", "trigger", "save_chosen", "solution_source"}));
    EXPECT_EQ(restored[0].parameters["cloud_save_id"], "save-1");
    EXPECT_EQ(restored[0].parameters["trigger"], "auto");
    EXPECT_EQ(restored[0].parameters["save_chosen"], "local");
    // With nothing in the cloud there is no conflict, so the game is not asked. The choice of the
    // local save is still reported, with "game" as its source.
    EXPECT_EQ(restored[0].parameters["solution_source"], "game");
    EXPECT_EQ(game->conflicts, 0);
}

TEST_F(CloudSaveThreads, FailedSyncsAreLoggedAndReported) {
    Enabled();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
        bool reported;  // an error line and "kl_cloud_restore_failed"
    };
    const Case cases[] = {
        // An unusable cloud copy is refused before any restore is tried: no event.
        {"archive from a newer framework", [&] { StoreRemoteArchive(2); }, CloudSaveServices::REMOTE_NOT_COMPATIBLE, false},
        {"not an archive",
         [&] {
             // Four bytes that do not form an archive stand in the place of the user's copy.
             storage->objects["cloud-save/u1"] = {'n', 'o', 'p', 'e'};
         },
         CloudSaveServices::REMOTE_NOT_VALID, false},
        {"cut short",
         [&] {
             // Losing the last byte is enough for the copy to be refused, so a cut-off download
             // cannot pass for a whole one.
             StoreRemoteArchive();
             storage->objects["cloud-save/u1"].pop_back();
         },
         CloudSaveServices::REMOTE_NOT_VALID, false},
        {"the local save cannot be built",
         [&] {
             // The copy has to be stored before the paths are made to fail, because storing it
             // builds a save from the same game double.
             StoreRemoteArchive();
             game->failPaths = true;
         },
         "the game's files cannot be listed", true},
        {"the game's decision fails",
         [&] {
             StoreRemoteArchive();
             game->resolve = [] { return async::Promise<CloudSaveConflictResult>::Rejected(std::runtime_error("no decision")); };
         },
         "no decision", true},
        {"the game throws instead of answering",
         [&] {
             // A throw from the game must end the same way as a rejected promise: as a rejection
             // of the sync, with an event.
             StoreRemoteArchive();
             game->resolve = []() -> async::Promise<CloudSaveConflictResult> { throw std::logic_error("not implemented"); };
         },
         "not implemented", true},
        {"the game answers an unknown solution",
         [&] {
             StoreRemoteArchive();
             game->resolve = [] { return Answer(static_cast<CloudSaveConflictSolution>(7), true); };
         },
         "The save conflict's solution is not one of Cancel, Local and Remote. (Parameter 'solution')", true},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty cloud and a game that answers Local. An arrange step then
        // changes just what it needs.
        storage->objects.clear();
        game->resolve = [] { return Answer(CloudSaveConflictSolution::Local, false); };
        game->failPaths = false;
        analytics->events.clear();
        journal.clear();
        log.Clear();
        c.arrange();
        auto sync = cloud->Sync(false);
        ASSERT_TRUE(Settled(sync)) << c.name;
        auto failure = RejectionOf(sync);
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(std::string(failure->what()), c.message) << c.name;
        EXPECT_EQ(ErrorLogged("[CloudSaveServices] " + c.message), c.reported) << c.name;
        if (c.reported) {
            ASSERT_EQ(analytics->Names(), std::vector<std::string>{"kl_cloud_restore_failed"}) << c.name;
            EXPECT_EQ(analytics->events[0].parameters["error"], c.message) << c.name;
            EXPECT_EQ(analytics->events[0].parameters["trigger"], "manual") << c.name;
        } else {
            EXPECT_TRUE(analytics->events.empty()) << c.name;
        }
        // No failure in the table gets as far as starting a restore or sending an upload, so
        // neither the local data nor the cloud copy is touched.
        EXPECT_TRUE(std::find(journal.begin(), journal.end(), "restoring") == journal.end()) << c.name;
        EXPECT_TRUE(storage->Uploads().empty()) << c.name;
        // A failed sync has to give up its turn; otherwise the sync of the next case would wait
        // for ever.
        EXPECT_FALSE(cloud->IsBusy()) << c.name;
    }
}

TEST_F(CloudSaveThreads, CancelByThePlayerRejectsAndReportsTheChoice) {
    Enabled();
    StoreRemoteArchive();
    game->resolve = [] { return Answer(CloudSaveConflictSolution::Cancel, true); };
    auto sync = cloud->Sync(false);
    ASSERT_TRUE(Settled(sync));
    auto failure = RejectionOf(sync);
    ASSERT_TRUE(failure);
    EXPECT_STREQ(failure->what(), "User chose to cancel the conflict resolution");
    // Cancelling rejects the promise, yet it is reported through the restore event with "canceled"
    // as the choice and not through the failure event. The journal shows that no restore was
    // started.
    auto restored = analytics->Named("kl_cloud_restore");
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].parameters["cloud_save_id"], "");
    EXPECT_EQ(restored[0].parameters["save_chosen"], "canceled");
    EXPECT_EQ(restored[0].parameters["solution_source"], "user");
    EXPECT_EQ(journal, std::vector<std::string>{"event:kl_cloud_restore"});
}

TEST_F(CloudSaveThreads, KeepingTheLocalSaveUploadsIt) {
    Enabled();
    KLPlayerPrefs::Set("coins", 10);
    StoreRemoteArchive();
    // Changed after the cloud copy was stored, so the two sides differ: the copy keeps the earlier
    // text with 10 and the local save gets 99.
    game->information = "[ coins, 99 ]\n";
    game->resolve = [] { return Answer(CloudSaveConflictSolution::Local, false); };
    auto sync = cloud->Sync(false);
    ASSERT_TRUE(Settled(sync));
    EXPECT_TRUE(sync.IsResolved());
    EXPECT_EQ(game->lastLocalInformation, "[ coins, 99 ]\n");
    EXPECT_EQ(game->lastRemoteInformation, "[ coins, 10 ]\n");
    ASSERT_EQ(storage->Uploads().size(), 1u);
    // The object that held the cloud copy now decodes to the local save, so keeping the local side
    // overwrites the remote one.
    EXPECT_EQ(encoder->Decode(storage->objects["cloud-save/u1"]).Header.GameInformationText, "[ coins, 99 ]\n");
    // The upload's promise settles before its own event is sent, so the sync reports first.
    EXPECT_EQ(journal, (std::vector<std::string>{"event:kl_cloud_restore", "event:kl_cloud_save"}));
    auto restored = analytics->Named("kl_cloud_restore")[0];
    EXPECT_EQ(restored.parameters["save_chosen"], "local");
    EXPECT_EQ(restored.parameters["solution_source"], "game");
    EXPECT_EQ(restored.parameters["cloud_save_id"], "save-1");
    EXPECT_TRUE(log.Contains("[CloudSaveServices] Save uploaded sucessfully"));
}

TEST_F(CloudSaveThreads, KeepingTheLocalSaveFailsWhenItsUploadFails) {
    Enabled();
    StoreRemoteArchive();
    // The download still works and just the upload of the chosen local save fails, which makes the
    // whole sync fail with the storage's message.
    storage->failUploads = "quota";
    auto sync = cloud->Sync(false);
    ASSERT_TRUE(Settled(sync));
    auto failure = RejectionOf(sync);
    ASSERT_TRUE(failure);
    EXPECT_STREQ(failure->what(), "quota");
    // One fault gives two events, one for the sync and one for the upload inside it. The sync's
    // comes first because it reacts to the upload's promise, which settles before the upload's
    // event goes out.
    EXPECT_EQ(analytics->Names(), (std::vector<std::string>{"kl_cloud_restore_failed", "kl_cloud_save_failed"}));
    EXPECT_TRUE(log.Contains("[CloudSaveServices] Failed to upload local save."));
}

TEST_F(CloudSaveThreads, TheCloudCopyIsReportedOnceItIsRestored) {
    Enabled();
    KLPlayerPrefs::Set("coins", 10);
    StoreRemoteArchive();
    // The cloud copy was made with 10 coins and the local data now says 99, so reading 10 after
    // the sync proves that the copy was put in place.
    KLPlayerPrefs::Set("coins", 99);
    game->resolve = [] { return Answer(CloudSaveConflictSolution::Remote, true); };
    auto sync = cloud->Sync(false);
    sync.Then([&] { journal.push_back("resolved"); });
    ASSERT_TRUE(Settled(sync));
    EXPECT_TRUE(sync.IsResolved());
    // The caller hears of the result after the restore has finished and before the event is sent.
    EXPECT_EQ(journal, (std::vector<std::string>{"restoring", "restored", "resolved", "event:kl_cloud_restore"}));
    auto restored = analytics->Named("kl_cloud_restore")[0];
    EXPECT_EQ(restored.parameters["save_chosen"], "cloud");
    EXPECT_EQ(restored.parameters["solution_source"], "user");
    EXPECT_EQ(restored.parameters["cloud_save_id"], "save-1");
    EXPECT_EQ(KLPlayerPrefs::Get("coins", 0), 10);
    EXPECT_TRUE(log.Contains("[CloudSaveServices] Save restored successfully"));
    EXPECT_TRUE(storage->Uploads().empty());
}

TEST_F(CloudSaveThreads, ARestoreThatFailsAfterTheCloudCopyWasChosenReportsOnlyTheFailure) {
    const std::string extra = root + "/extra.json";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
        std::vector<std::string> journal;
    };
    const Case cases[] = {
        {"the copy holds none of the files this build saves",
         [&] {
             // The copy is built with two files and then loses the database, so it holds just the
             // extra file. Setting the paths back to the database alone leaves nothing in common
             // between the copy and this build. The file is taken out of the order, the sizes and
             // the contents together, so that the archive still agrees with itself.
             game->paths = {dbPath, extra};
             StoreRemoteArchive([&](kl::SaveFile& save) {
                 std::erase(save.Header.FilesOrder, dbPath);
                 save.Header.FileSizes.erase(dbPath);
                 save.FilesInSave.erase(dbPath);
             });
             game->paths = {dbPath};
         },
         "Save file holds none of the files this build saves.",
         {"event:kl_cloud_restore_failed"}},
        {"a file cannot be written",
         [&] {
             game->paths = {dbPath, extra};
             StoreRemoteArchive();
             // Runs after the restore has begun: the extra file is swapped for a folder with
             // something in it, which cannot be overwritten by a file. The "restored" signal still
             // comes after this failure, so it marks the end of the attempt and not its success.
             onRestoring = [&] {
                 std::filesystem::remove(extra);
                 std::filesystem::create_directories(extra + "/inside");
             };
         },
         "cannot replace what is not a file",
         {"restoring", "restored", "event:kl_cloud_restore_failed"}},
    };
    Enabled();
    for (const auto& c : cases) {
        // The path may be a folder left by an earlier case, so everything under it is removed
        // before a plain file is written there.
        std::filesystem::remove_all(extra);
        std::ofstream(extra) << "{}";
        // The hook outlives a case, so it is cleared here and set again by the arrange step that
        // needs it.
        onRestoring = nullptr;
        KLPlayerPrefs::Set("coins", 10);
        c.arrange();
        KLPlayerPrefs::Set("coins", 99);
        game->resolve = [] { return Answer(CloudSaveConflictSolution::Remote, true); };
        analytics->events.clear();
        journal.clear();
        auto sync = cloud->Sync(false);
        ASSERT_TRUE(Settled(sync)) << c.name;
        auto failure = RejectionOf(sync);
        ASSERT_TRUE(failure) << c.name;
        EXPECT_NE(std::string(failure->what()).find(c.message), std::string::npos) << c.name << ": " << failure->what();
        EXPECT_EQ(journal, c.journal) << c.name;
        ASSERT_EQ(analytics->Names(), std::vector<std::string>{"kl_cloud_restore_failed"}) << c.name;
        EXPECT_EQ(analytics->events[0].parameters["error"], std::string(failure->what())) << c.name;
        EXPECT_FALSE(log.Contains("[CloudSaveServices] Save restored successfully")) << c.name;
        // In the second case the copy does hold the database with 10 coins, yet 99 is read back: a
        // failed restore must leave the player's data as it was.
        EXPECT_EQ(KLPlayerPrefs::Get("coins", 0), 99) << c.name;
    }
}

// The whole road over the studio server: upload, change the data, sync back to the cloud copy.
TEST_F(CloudSaveThreads, UploadAndRestoreThroughTheStorageService) {
    testsupport::StudioServer server;
    auto player = server.SignUpAnonymous();
    firebase::storage::FirebaseStorage::SetServiceAddress(server.BaseUrl());
    auto sdk = firebase::storage::FirebaseStorage::GetInstance("cloud-save-road");
    // The token is that of the player just signed up, handed over as a finished task, so the
    // storage calls are made in that player's name.
    sdk->SetAuthTokenSource([player] { return async::SdkTask<std::string>::FromResult(player.idToken); });
    auto auth = std::make_shared<cloudtest::FakeAuth>();
    auth->gameUserId = player.uid;
    auto realStorage = std::make_shared<kl::FirebaseCloudStorage>(auth, sdk);
    // Replaces the fixture's services, which use the storage double, with ones on the real storage
    // class. Enabled() is not used because the user id must be the player's, so the event for
    // enabling stays in the list checked at the end.
    cloud = std::make_shared<CloudSaveServices>(game, realStorage, archive, encoder, serializer, analytics);
    cloud->EnableServices();
    cloud->SetUserId(player.uid);

    KLPlayerPrefs::Set("coins", 10);
    auto upload = cloud->Upload(false);
    ASSERT_TRUE(Settled(upload));
    // The streamed text is evaluated only when the assertion fails, so the empty optional of a
    // resolved promise is never read.
    ASSERT_TRUE(upload.IsResolved()) << RejectionOf(upload)->what();

    KLPlayerPrefs::Set("coins", 99);
    game->resolve = [] { return Answer(CloudSaveConflictSolution::Remote, false); };
    auto sync = cloud->Sync(false);
    ASSERT_TRUE(Settled(sync));
    ASSERT_TRUE(sync.IsResolved()) << RejectionOf(sync)->what();
    EXPECT_EQ(KLPlayerPrefs::Get("coins", 0), 10);
    EXPECT_EQ(analytics->Names(), (std::vector<std::string>{"kl_cloud_save_enable_status", "kl_cloud_save", "kl_cloud_restore"}));
    // The client is shut down while the server, a local of this test, is still alive.
    engine::HttpClient::Shared().Shutdown();
}

}  // namespace
