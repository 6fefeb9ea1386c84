// One visit of the download scene against the local server: every remote pack warmed into the
// versioned cache, the premium packs credited before the inventory is copied, and failed
// attempts shown, waited for (with back-off) and repeated.

#include "DownloadsTestSupport.h"

#include "content/DLCRequest.h"
#include "game/downloads/DownloadsController.h"
#include "platform/engine/Time.h"
#include "platform/engine/bundles/AssetBundle.h"
#include "platform/engine/bundles/BundleCache.h"

using contenttest::Pump;
using downloadstest::RecordingView;

namespace {

// Adds a recording view and that view's lifetime to the shared surroundings. A test sets up faults
// or model state first, then calls Make and StartDownloads, and pumps engine frames until a popup
// is recorded or the run's task completes.
class Downloads : public downloadstest::DownloadsFixture {
protected:
    std::shared_ptr<game::DownloadsController> Make() {
        return std::make_shared<game::DownloadsController>(&view, viewLife.Token(),
                                                           game::DownloadsController::RETRY_TIME_IN_MILLISECONDS);
    }
    // Runs the visit until it ends; the popups' waits pass in game time.
    bool RunToEnd(const async::Task<void>& run, int frames = 400) {
        // A popup's wait only passes while frames are stepped. With steps of 0.25 s the default
        // 400 frames cover 100 s of game time, far more than the 5 s and 10 s waits of the early
        // retries.
        return Pump(
            h, [&] { return run.IsCompleted(); }, frames, 0.25);
    }

    RecordingView view;
    // Declared after the view, so it is destroyed first: the source of the token given to the
    // controllers goes while the view still exists.
    async::Lifetime viewLife;
};

TEST_F(Downloads, AVisitWarmsEveryPackAndCopiesTheInventoryOnce) {
    server.SetInventory(
        player.uid,
        {{"owned", {{{"id", "3"}, {"quantity", 2}}}}, {"glued", {"5"}}, {"packs", {{{"id", "Premium"}, {"quantity", 1}}}}});
    auto downloads = Make();
    auto run = downloads->StartDownloads({});
    float highest = 0;
    // The condition runs on every pump round, so progress is sampled along the way as well as at
    // the end. A highest value of exactly 1 shows that no sample went above it.
    ASSERT_TRUE(Pump(h, [&] {
        highest = std::max(highest, downloads->GetProgress());
        return run.IsCompleted();
    }));
    EXPECT_TRUE(run.IsCompletedSuccessfully());
    EXPECT_TRUE(view.popups.empty());
    EXPECT_FLOAT_EQ(downloads->GetProgress(), 1.f);
    EXPECT_FLOAT_EQ(highest, 1.f);
    EXPECT_TRUE(downloads->PendingDLCs().empty());
    for (const auto& page : pages) {
        auto cached = dlc->FetchFromCache(page, "");
        ASSERT_TRUE(cached) << page;
        // The two checks belong together: the bundle must lie in the versioned cache under its own
        // URL and version, yet no bundle of that name may be left loaded in memory.
        EXPECT_TRUE(engine::BundleCache::IsVersionCached(cached->Url, *cached->Version())) << page;
        EXPECT_FALSE(engine::AssetBundle::FindLoaded(page)) << "warmed, never loaded";
    }
    EXPECT_EQ(stickers->syncs, 1);
    ASSERT_EQ(stickers->available.Items.size(), 1u);
    EXPECT_EQ(stickers->available.Items[0].Id, "3");
    EXPECT_EQ(packs->GetQuantityByPackId("Premium"), 1);
    EXPECT_TRUE(downloads->DatabaseInitialized());
    // One download event for each of the three pages, so a pack that was fetched or reported twice
    // would show here.
    EXPECT_EQ(analytics->Named("kl_dlc_content_download").size(), pages.size());
}

TEST_F(Downloads, WithNoRemotePackTheStepEndsAtOnceAndTheBarStaysAtZero) {
    // SetUp has already registered three pages. Registering again with an empty list has to come
    // before Make and StartDownloads, so that the visit finds no remote pack.
    RegisterServices({});
    auto downloads = Make();
    auto run = downloads->StartDownloads({});
    ASSERT_TRUE(Pump(h, [&] {
        // Checked on every round of the pump and not just after it, so a bar that jumps up for a
        // moment also fails the test.
        EXPECT_EQ(downloads->GetProgress(), 0.f);
        return run.IsCompleted();
    }));
    EXPECT_TRUE(run.IsCompletedSuccessfully());
    EXPECT_EQ(stickers->syncs, 1);
}

TEST_F(Downloads, ThePremiumSyncLandsBeforeTheInventoryIsCopied) {
    // Two packs earned offline; the server refuses the first credit (a client error).
    outbox->balance = 2;
    // The fault hits the POST that credits the packs, not the GET that reads the inventory, so the
    // first attempt stops before there is anything to copy.
    server.AddFault({.pathPrefix = "/lumbra/v1/inventories/pack/items", .method = "POST", .status = 409});
    auto downloads = Make();
    auto run = downloads->StartDownloads({});
    ASSERT_TRUE(Pump(h, [&] { return !view.popups.empty(); }));
    EXPECT_TRUE(view.popups[0].isClientError);
    EXPECT_EQ(view.popups[0].retryTimeInMilliseconds, 5000);
    EXPECT_EQ(stickers->syncs, 0) << "no inventory copy before the sync succeeded";

    ASSERT_TRUE(RunToEnd(run));
    EXPECT_TRUE(run.IsCompletedSuccessfully());
    // The first attempt ended at the 409, the second credits both packs and then reads the
    // inventory. That order is why the outbox drops from 2 to 0 and the copied count is 2; reading
    // first would have copied a count without them.
    EXPECT_EQ(downloads->Attempts(), 2);
    EXPECT_EQ(stickers->syncs, 1);
    EXPECT_EQ(outbox->balance, 0);
    EXPECT_EQ(packs->GetQuantityByPackId("Premium"), 2) << "the copied inventory holds the credited packs";
}

TEST_F(Downloads, FailuresShowTheirKindAndTheInventoryIsNotCopiedTwice) {
    struct Case {
        const char* what;
        testsupport::Fault fault;
        bool clientError;
    };
    // A 401 is the one row expected to be shown as a client error. A 404 on this request counts as
    // a server error although it is a 4xx status, as do an unreadable answer and a dropped
    // connection.
    const Case cases[] = {
        {"404", {.pathPrefix = "/lumbra/v1/inventories", .method = "GET", .status = 404}, false},
        {"500", {.pathPrefix = "/lumbra/v1/inventories", .method = "GET", .status = 500}, false},
        {"401", {.pathPrefix = "/lumbra/v1/inventories", .method = "GET", .status = 401}, true},
        {"malformed answer", {.pathPrefix = "/lumbra/v1/inventories", .method = "GET", .malformed = true}, false},
        {"closed connection", {.pathPrefix = "/lumbra/v1/inventories", .method = "GET", .count = -1, .close = true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.popups.clear();
        stickers->syncs = 0;
        server.AddFault(c.fault);
        auto downloads = Make();
        auto run = downloads->StartDownloads({});
        const bool shown = Pump(h, [&] { return !view.popups.empty(); });
        ASSERT_TRUE(shown);
        // Cleared only after the popup has been seen, so that the first attempt surely fails and
        // the retry surely succeeds. The single sync counted below therefore comes from the retry.
        server.ClearFaults();
        EXPECT_EQ(view.popups[0].isClientError, c.clientError);
        ASSERT_TRUE(RunToEnd(run));
        EXPECT_EQ(stickers->syncs, 1);
    }

    // A pack that fails after the inventory was copied: the next attempt does not copy it again.
    view.popups.clear();
    stickers->syncs = 0;
    server.AddFault({.pathPrefix = "/dlc/v1/files/google/page-2", .status = 500});
    // The cases above have already warmed these pages. Without removing them page-2 would not be
    // requested again and its fault would never be met.
    for (const auto& page : pages) dlc->DeleteFromCache(page, nullptr);
    auto downloads = Make();
    auto run = downloads->StartDownloads({});
    ASSERT_TRUE(RunToEnd(run));
    EXPECT_EQ(view.popups.size(), 1u);
    EXPECT_FALSE(view.popups[0].isClientError) << "a pack failure is a server error";
    // Two attempts ran but the inventory was copied in the first one only, which is what keeps
    // this at 1.
    EXPECT_EQ(stickers->syncs, 1);
    EXPECT_TRUE(log.Contains("DlcDownloadException"));
}

TEST_F(Downloads, TheNextAttemptFetchesOnlyThePacksThatFailed) {
    // A count of -1 keeps the fault in force until ClearFaults, so page-2 cannot recover within
    // the first attempt while page-1 and page-3 arrive normally.
    server.AddFault({.pathPrefix = "/dlc/v1/files/google/page-2", .count = -1, .status = 503});
    auto downloads = Make();
    auto run = downloads->StartDownloads({});
    ASSERT_TRUE(Pump(h, [&] { return !view.popups.empty(); }));
    EXPECT_EQ(downloads->PendingDLCs(), std::vector<std::string>{"page-2"});
    server.ClearFaults();

    // Progress of the second attempt is page-2's alone: it starts from zero again.
    view.popups[0].retryNow();
    ASSERT_TRUE(Pump(
        h, [&] { return downloads->Attempts() == 2; }, 30));
    EXPECT_LT(downloads->GetProgress(), 1.f);
    ASSERT_TRUE(RunToEnd(run));
    // The pages that arrived are asked for once over both attempts, page-2 once in each: 1, 2 and
    // 1.
    EXPECT_EQ(MetadataFetchesOf("page-1"), 1);
    EXPECT_EQ(MetadataFetchesOf("page-2"), 2);
    EXPECT_EQ(MetadataFetchesOf("page-3"), 1);
    EXPECT_FLOAT_EQ(downloads->GetProgress(), 1.f);
}

TEST_F(Downloads, ALateStepOfAFailedAttemptNeitherRunsTwiceNorTouchesTheNextOne) {
    // The inventory fails at once while page-1 is still on its way.
    server.AddFault({.pathPrefix = "/dlc/v1/files/google/page-1", .delayMs = 1500});
    server.AddFault({.pathPrefix = "/lumbra/v1/inventories", .method = "GET", .status = 500});
    auto downloads = Make();
    auto run = downloads->StartDownloads({});
    ASSERT_TRUE(Pump(h, [&] { return !view.popups.empty(); }));
    // Makes sure the situation under test really exists: the popup is up while the first attempt's
    // page-1 transfer has not finished.
    EXPECT_FALSE(dlc->FetchFromCache("page-1", "")) << "page-1 is still downloading";
    view.popups[0].retryNow();
    ASSERT_TRUE(Pump(h, [&] {
        // The value is not needed. Asking for progress on every round exercises it while the
        // transfer begun by the first attempt ends during the second.
        downloads->GetProgress();
        return run.IsCompleted();
    }));
    EXPECT_TRUE(run.IsCompletedSuccessfully());
    EXPECT_EQ(MetadataFetchesOf("page-1"), 1) << "the running fetch was waited for, not started again";
    EXPECT_EQ(analytics->Named("kl_dlc_content_download").size(), pages.size());
}

TEST_F(Downloads, AFailedTableRebuildFailsTheAttempt) {
    stickers->answer = false;
    auto downloads = Make();
    auto run = downloads->StartDownloads({});
    ASSERT_TRUE(Pump(h, [&] { return !view.popups.empty(); }));
    EXPECT_FALSE(downloads->DatabaseInitialized());
    EXPECT_TRUE(log.Contains("The sticker table could not be rebuilt"));
    // Must be set before the retry is pumped, because the next attempt calls SyncDatabase again
    // and takes its answer from this flag.
    stickers->answer = true;
    ASSERT_TRUE(RunToEnd(run));
    EXPECT_TRUE(downloads->DatabaseInitialized());
    // The fake counts a call before it answers, so the refused rebuild is included: one failed and
    // one successful.
    EXPECT_EQ(stickers->syncs, 2);
}

TEST_F(Downloads, RetriesBackOffUpToHalfAMinuteAndTheButtonSkipsTheWait) {
    auto downloads = Make();
    // The wait doubles from 5000 and is capped at 30000: after the fourth failure doubling would
    // give 40000, so 30000 is used from there on.
    const std::int32_t expected[] = {5000, 10000, 20000, 30000, 30000};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(downloads->RetryDelayAfter(i + 1), expected[i]) << i;

    // Two failing reads give exactly two popups, and the third attempt succeeds.
    server.AddFault({.pathPrefix = "/lumbra/v1/inventories", .method = "GET", .count = 2, .status = 500});
    auto run = downloads->StartDownloads({});
    ASSERT_TRUE(Pump(h, [&] { return view.popups.size() == 1; }));
    const double before = engine::Time::unscaledTime();
    view.popups[0].retryNow();
    ASSERT_TRUE(Pump(h, [&] { return view.popups.size() == 2; }));
    // The full first wait would have moved this clock by 5 s, so a difference below 1 s can only
    // come from the button.
    EXPECT_LT(engine::Time::unscaledTime() - before, 1.0) << "no wait after the button";
    // Skipping a wait does not reset the back-off: the second failure still gets the second delay.
    EXPECT_EQ(view.popups[1].retryTimeInMilliseconds, 10000);
    // The run's own token ends the visit.
    ASSERT_TRUE(RunToEnd(run));
    EXPECT_EQ(downloads->Attempts(), 3);
}

}  // namespace
