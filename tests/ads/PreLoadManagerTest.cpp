// The pre-loader: first loads, retries with back-off, the cap's own retry time, the reload after
// a show, withdrawn and unasked adverts, and a shutdown that stops everything.

#include <gtest/gtest.h>

#include "ads/CapCriterion.h"
#include "ads/MediationTestSupport.h"
#include "ads/PreLoadManager.h"
#include "hub/KLApp.h"
#include "platform/engine/Time.h"

namespace {

using ads_test::Answer;
using ads_test::FakeRewarded;
using ads_test::Loc;
using ads_test::Net;
using ads_test::Type;
using kl::AdLocation;
using kl::KLAdType;

// Fails in CanLoadAd, so that a test can see how the pre-loader treats a criterion that gives no
// answer at all.
class ThrowingCriterion : public kl::ILoadAdCriterion {
public:
    kl::LoadCriterionType Type() const override { return kl::LoadCriterionType::GameCriteria; }
    bool CanLoadAd(const AdLocation&, const kl::IReadOnlyMediatorInfoState*) override {
        throw std::runtime_error("criterion broke");
    }
};

// Drives a real pre-loader with fake networks. A test adds its networks first, then calls Init,
// which hands over the list as it stands, and then moves the game time.
class PreLoading : public ads_test::MediationFixture {
protected:
    using Network = kl::IRewardedNetwork;

    std::shared_ptr<FakeRewarded> Add(const std::string& id, Answer answer) {
        auto network = std::make_shared<FakeRewarded>(id);
        network->prepareAnswer = answer;
        networks.push_back(network);
        return network;
    }
    void Init(kl::AdLocationsConfig locations, std::vector<std::shared_ptr<kl::ILoadAdCriterion>> criteria = {}) {
        std::vector<std::shared_ptr<Network>> list(networks.begin(), networks.end());
        preLoader->Init(KLAdType::Rewarded, Type(std::move(locations)), list, std::move(criteria));
    }
    // The network that would show at the location now, "" for none.
    std::string Ready(const AdLocation& location, int* place = nullptr) {
        // The index is copied to place on success alone; when no network holds an advert, the
        // caller's value stays as it was.
        int index = -1;
        std::shared_ptr<Network> network;
        std::optional<std::string> requestId;
        if (!preLoader->TryGetNetworkWithAvailableAd(location, index, network, requestId)) return "";
        if (place != nullptr) *place = index;
        return network->NetworkId().Id();
    }
    // Load attempts (a start or a refusal) so far.
    int Attempts() const { return Count("kl_ads_cache_started") + Count("kl_ads_cache_denied"); }
    // The game time of every attempt within the next `seconds`.
    std::vector<double> AttemptTimes(double seconds) {
        std::vector<double> times;
        // Attempts made before the call are left out: counting starts from their number at this
        // moment.
        int seen = Attempts();
        for (int frame = 0; frame < static_cast<int>(seconds / DT); ++frame) {
            // One frame per step, so a recorded time is exact to DT. Two attempts in the same
            // frame are both recorded, with the same time.
            h.Step(1, DT);
            for (int now = Attempts(); seen < now; ++seen) times.push_back(engine::Time::time());
        }
        return times;
    }

    std::vector<std::shared_ptr<FakeRewarded>> networks;
    // The timers, the clock, the analytics and the show history are the fixture's, so stepping the
    // game time moves the pre-loader and its events land where Count and Find look.
    std::shared_ptr<kl::PreLoadManager<Network>> preLoader = std::make_shared<kl::PreLoadManager<Network>>(
        std::make_shared<kl::LocationQueueManager>(), std::make_shared<kl::AdLoader<Network>>(timers, time),
        std::make_shared<kl::AdNetworkAvailabilityMonitor>(),
        std::make_shared<kl::NetworkQueueManager>(std::make_shared<kl::QueueGeneratorFactory>()), analytics, timers, history);
};

TEST_F(PreLoading, EachLocationLoadsAfterItsFirstLoadTimeInPriorityOrder) {
    auto a = Add("a", Answer::Resolve);
    kl::AdLocationsConfig locations;
    // The album is set first but has the higher priority number. Both are due at 2 s, so the
    // priority alone decides that the pack goes first.
    locations.Set(album, Loc({.filter = {{"a", Net(1, 1)}}, .timeToFirstLoad = 2, .priority = 2}));
    locations.Set(pack, Loc({.filter = {{"a", Net(1, 1)}}, .timeToFirstLoad = 2, .priority = 1}));
    Init(locations);
    Seconds(1.5);
    EXPECT_TRUE(a->prepares.empty());
    EXPECT_EQ(Ready(pack), "");
    Seconds(1);
    EXPECT_EQ(a->prepares, (std::vector<AdLocation>{pack, album}));
    EXPECT_EQ(Ready(pack), "a");
    // The pack's load completes before the album's starts: two loads due at the same moment run
    // one after the other, not interleaved.
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"kl_ads_cache_started", "kl_ads_request", "kl_ads_cache_completed",
                                                      "kl_ads_cache_started", "kl_ads_request", "kl_ads_cache_completed"}));
    const auto* started = Find("kl_ads_cache_started");
    const auto* completed = Find("kl_ads_cache_completed");
    EXPECT_EQ(started->Value("kcache_request_id"), completed->Value("kcache_request_id"));
    EXPECT_EQ(completed->Value("kcache_completed"), "1");
}

TEST_F(PreLoading, TheNetworkFoundIsTheFirstOfTheCurrentOrderThatHoldsAnAdvert) {
    auto first = Add("first", Answer::Reject);
    auto second = Add("second", Answer::Resolve);
    kl::AdLocationsConfig locations;
    // No lottery: the backfill order is "first", "second".
    locations.Set(pack, Loc({.filter = {{"first", Net(0, 1)}, {"second", Net(0, 2)}}, .loadCutOffTimer = 30}));
    Init(locations);
    Seconds(0.5);
    int place = -1;
    EXPECT_EQ(Ready(pack, &place), "second");
    EXPECT_EQ(place, 1);
    // No time passes here, so no reload is involved: the lookup walks the current order at each
    // call, and a late advert at first takes over from second, moving the place from 1 to 0.
    first->SetAvailable(pack, true);
    EXPECT_EQ(Ready(pack, &place), "first");
    EXPECT_EQ(place, 0);
}

TEST_F(PreLoading, AFailingLocationIsRetriedWithABackOffUpTo64Seconds) {
    Add("a", Answer::Reject);
    Add("b", Answer::Throw);
    kl::AdLocationsConfig locations;
    // A cut-off of 0 leaves the back-off as the sole wait.
    locations.Set(pack, Loc({.filter = {{"a", Net(1, 1)}, {"b", Net(1, 1)}}, .loadCutOffTimer = 0}));
    Init(locations);
    std::vector<double> times = AttemptTimes(600);
    // 0, 1, 3, 7, 15, 31, 63 and then every 64 s: never once a frame.
    ASSERT_GE(times.size(), 14u);
    // Seven attempts fall up to 63 s and eight more up to 63 + 8 * 64 = 575 s, which makes 15 in
    // 600 s; 14 is accepted too, as a wait may run a few frames long.
    EXPECT_LE(times.size(), 15u);
    double step = 1;
    for (std::size_t i = 1; i < times.size(); ++i, step = std::min(step * 2, 64.0))
        EXPECT_NEAR(times[i] - times[i - 1], step, 3 * DT) << "attempt " << i;
    EXPECT_EQ(Count("kl_ads_cache_started"), static_cast<int>(times.size()));
    // Both networks are asked in each attempt: neither a rejection nor an exception from one keeps
    // the load from asking the other.
    EXPECT_EQ(Count("kl_ads_request"), 2 * static_cast<int>(times.size()));
}

TEST_F(PreLoading, ALongerCutOffThanTheBackOffIsKept) {
    Add("a", Answer::Reject);
    kl::AdLocationsConfig locations;
    // The wait is the longer of cut-off and back-off. The first four back-offs are 1, 2, 4 and 8
    // s, all below 40, so the attempts fall at 0, 40, 80, 120 and 160 s.
    locations.Set(pack, Loc({.filter = {{"a", Net(1, 1)}}, .loadCutOffTimer = 40}));
    Init(locations);
    std::vector<double> times = AttemptTimes(170);
    ASSERT_EQ(times.size(), 5u);
    EXPECT_NEAR(times[1] - times[0], 40, 3 * DT);
    EXPECT_NEAR(times[4] - times[3], 40, 3 * DT);
}

TEST_F(PreLoading, ALoadTheCapRefusesIsTriedAgainWhenTheCapExpires) {
    auto a = Add("a", Answer::Resolve);
    history->UpdateAdShowInfo(KLAdType::Rewarded, pack);
    Seconds(60);
    history->UpdateAdShowInfo(KLAdType::Rewarded, pack);
    // The cap allows 2 shows in 10 minutes. The shows at 0 and 60 s use it up, so when Init runs
    // at 60 s the location is barred until the first show is 10 minutes old.
    auto cap = std::make_shared<kl::CapCriterion>(
        kl::CapCriterion::ParametersMap{{pack, kl::AdCapParameters(2, std::chrono::minutes(10))}}, KLAdType::Rewarded, time);
    kl::AdLocationsConfig locations;
    locations.Set(pack, Loc({.filter = {{"a", Net(1, 1)}}, .loadCutOffTimer = 0}));
    Init(locations, {cap});
    std::vector<double> times = AttemptTimes(600);
    // Refused at once; the first show leaves the ten minutes 540 s later and the load goes.
    ASSERT_EQ(times.size(), 2u);
    // No attempt lies between the two. With a cut-off of 0, a refusal treated like a failed load
    // would have been retried after 1, 3, 7 s and so on.
    EXPECT_NEAR(times[1] - times[0], 540, 1);
    const auto* denied = Find("kl_ads_cache_denied");
    ASSERT_NE(denied, nullptr);
    EXPECT_EQ(denied->Value("cap"), "0");
    EXPECT_EQ(denied->Value("ad_available"), "0");
    EXPECT_EQ(a->prepares.size(), 1u);
    EXPECT_EQ(Ready(pack), "a");
}

TEST_F(PreLoading, AThrowingCriterionIsLoggedAndRefusesOnceWithoutASecondTimer) {
    Add("a", Answer::Resolve);
    kl::AdLocationsConfig locations;
    locations.Set(pack, Loc({.filter = {{"a", Net(1, 1)}}, .loadCutOffTimer = 5}));
    Init(locations, {std::make_shared<ThrowingCriterion>()});
    std::vector<double> times = AttemptTimes(12);
    // The exception does not leave the pre-loader: it is logged with the criterion's type and its
    // message, and counts as a refusal.
    EXPECT_TRUE(log.Contains("Checking criterion GameCriteria caused an exception with the following message: criterion broke"));
    // 0, then 5 and 10 s (the cut-off, beyond the back-off): one timer per location.
    EXPECT_EQ(times.size(), 3u);
    EXPECT_EQ(Find("kl_ads_cache_denied")->Value("game_criteria"), "0");
}

TEST_F(PreLoading, ALocationLeftWithoutNetworksIsNeverLoaded) {
    Add("a", Answer::Resolve);
    kl::AdLocationsConfig locations;
    locations.Set(pack, Loc({.filter = {}}));
    Init(locations);
    Seconds(100);
    // Neither a start nor a refusal is sent: the location is left out of loading rather than
    // refused again and again.
    EXPECT_EQ(Attempts(), 0);
    EXPECT_TRUE(log.Contains("No network can fill HomeScreen~Pack (Rewarded): it is not loaded."));
    EXPECT_EQ(Ready(pack), "");
}

TEST_F(PreLoading, AnAdvertWithdrawnOutsideAShowIsLoadedAgain) {
    auto a = Add("a", Answer::Resolve);
    kl::AdLocationsConfig locations;
    locations.Set(pack, Loc({.filter = {{"a", Net(1, 1)}}, .loadCutOffTimer = 3}));
    Init(locations);
    Seconds(0.5);
    ASSERT_EQ(Ready(pack), "a");
    // Withdrawn at 0.5 s with a cut-off of 3 s, the advert is due for a reload at about 3.5 s. The
    // checks stand on both sides of that, at 3 s and at 4 s.
    a->SetAvailable(pack, false);
    EXPECT_EQ(Ready(pack), "");
    Seconds(2.5);
    EXPECT_EQ(a->prepares.size(), 1u);
    Seconds(1);
    EXPECT_EQ(a->prepares.size(), 2u);
    EXPECT_EQ(Ready(pack), "a");
}

TEST_F(PreLoading, AnAdvertGoneDuringAShowIsLoadedOnlyWhenTheShowEnds) {
    auto a = Add("a", Answer::Resolve);
    kl::AdLocationsConfig locations;
    locations.Set(pack, Loc({.filter = {{"a", Net(1, 1)}}, .loadCutOffTimer = 3}));
    Init(locations);
    Seconds(0.5);
    // The show must be announced before the advert goes, or the withdrawal would count as one
    // outside a show and lead to a reload after the 3 s cut-off, as in the test above.
    preLoader->NotifyShowStarted(pack);
    a->SetAvailable(pack, false);
    Seconds(10);
    EXPECT_EQ(a->prepares.size(), 1u);
    // This call ends the show and starts the cut-off: the load follows 3 s from here, not from the
    // withdrawal 10 s earlier.
    preLoader->ScheduleLoadAffectedLocation(pack, a);
    Seconds(3.5);
    EXPECT_EQ(a->prepares.size(), 2u);
}

TEST_F(PreLoading, AnAdvertReportedAtAnUnloadedLocationWithNoLoadRunningCountsAsLoaded) {
    auto a = Add("a", Answer::Pending);
    kl::AdLocationsConfig locations;
    locations.Set(pack, Loc({.filter = {{"a", Net(1, 1, 6, 10)}}, .timeToFirstLoad = 1}));
    // The album's first load is 100 s away, so at 1.5 s the pack has a pending load and the album
    // has none.
    locations.Set(album, Loc({.filter = {{"a", Net(1, 1, 6, 10)}}, .timeToFirstLoad = 100}));
    Init(locations);
    Seconds(1.5);
    // A load runs at the pack: its advert waits for the load's answer.
    a->SetAvailable(pack, true);
    EXPECT_EQ(Ready(pack), "");
    // None runs at the album (an auto-loading network filled it).
    a->SetAvailable(album, true);
    EXPECT_EQ(Ready(album), "a");
}

TEST_F(PreLoading, AfterAShowTheUsedUpLocationsAreLoadedAgainUnlessANetworkHoldsAnAdvert) {
    auto a = Add("a", Answer::Resolve);
    auto b = Add("b", Answer::Resolve);
    const AdLocation shop("Shop");
    kl::AdLocationsConfig locations;
    for (const AdLocation& location : {pack, album, shop})
        locations.Set(location, Loc({.filter = {{"a", Net(1, 0)}, {"b", Net(0, 1)}}, .loadCutOffTimer = 5}));
    Init(locations);
    Seconds(0.5);
    // a holds the lottery weight and answers at once, so it fills the three locations before b's
    // turn comes.
    ASSERT_EQ(a->prepares.size(), 3u);
    // A show of a's shared advert used up the album too; b still holds one at the shop.
    a->affected = {album, shop};
    a->SetAvailable(pack, false);
    a->SetAvailable(album, false);
    a->SetAvailable(shop, false);
    b->SetAvailable(shop, true);
    // The call names the pack; the album and the shop come in through a's affected list. The shop
    // is passed over because b holds an advert there, so the last check sees a second load for
    // pack and album alone.
    preLoader->ScheduleLoadAffectedLocation(pack, a);
    EXPECT_EQ(Ready(album), "");
    EXPECT_EQ(Ready(shop), "b");
    Seconds(5.5);
    EXPECT_EQ(a->prepares, (std::vector<AdLocation>{pack, album, shop, pack, album}));
}

TEST_F(PreLoading, AShowWhileTheCutOffRunsKeepsItsRemainingTime) {
    auto a = Add("a", Answer::Reject);
    kl::AdLocationsConfig locations;
    locations.Set(pack, Loc({.filter = {{"a", Net(1, 1)}}, .loadCutOffTimer = 10}));
    Init(locations);
    // The load at 0 s fails and its cut-off runs to 10 s. The show at 6 s must not restart it: the
    // second attempt has come by 10.5 s, where a fresh cut-off would put it at 16 s.
    Seconds(6);
    preLoader->ScheduleLoadAffectedLocation(pack, a);
    Seconds(4.5);
    EXPECT_EQ(a->prepares.size(), 2u);
}

TEST_F(PreLoading, AfterShutdownNothingMoves) {
    auto a = Add("a", Answer::Pending);
    kl::AdLocationsConfig locations;
    // Shutdown meets two kinds of open work: the pack's load, started at 1 s and still unanswered,
    // and the album's first-load timer, due at 50 s.
    locations.Set(pack, Loc({.filter = {{"a", Net(1, 1, 6, 10)}}, .timeToFirstLoad = 1, .loadCutOffTimer = 1}));
    locations.Set(album, Loc({.filter = {{"a", Net(1, 1)}}, .timeToFirstLoad = 50}));
    Init(locations);
    Seconds(1.5);
    preLoader->Shutdown();
    // Counted after Shutdown, so events sent by it are not held against it. From here on the late
    // answer, the new advert and 100 s of game time must add none.
    std::size_t events = recorder->events.size();
    a->FinishPrepare(true);
    a->SetAvailable(album, true);
    Seconds(100);
    EXPECT_EQ(recorder->events.size(), events);
    EXPECT_EQ(a->prepares.size(), 1u);
    EXPECT_EQ(kl::KLApp::RoutineManager()->RunningCoroutineCount(), 0);
    // With no subscriber left, an availability change at the network no longer reaches the
    // pre-loader.
    EXPECT_EQ(a->AdAvailabilityChanged().SubscriberCount(), 0u);
}

TEST_F(PreLoading, InitRefusesTwoNetworksWithOneIdAndAnInvalidEntry) {
    Add("a", Answer::Resolve);
    Add("a", Answer::Resolve);
    kl::AdLocationsConfig locations;
    locations.Set(pack, Loc({.filter = {{"a", Net(1, 1)}}}));
    EXPECT_EQ(ads_test::ParamNameOf([&] { Init(locations); }), "adNetworks");
    networks.pop_back();
    kl::AdLocationsConfig invalid;
    invalid.Set(pack, Loc({.filter = {{"a", Net(0, 0)}}}));
    // A manager that has seen no Init, so nothing from the refused call above plays a part.
    auto fresh = std::make_shared<kl::PreLoadManager<Network>>(
        std::make_shared<kl::LocationQueueManager>(), std::make_shared<kl::AdLoader<Network>>(timers, time),
        std::make_shared<kl::AdNetworkAvailabilityMonitor>(),
        std::make_shared<kl::NetworkQueueManager>(std::make_shared<kl::QueueGeneratorFactory>()), analytics, timers, history);
    std::vector<std::shared_ptr<Network>> list(networks.begin(), networks.end());
    // The parameter name is the one the queue generator uses for an invalid entry: its refusal
    // comes through the pre-loader's Init with the name intact.
    EXPECT_EQ(ads_test::ParamNameOf([&] { fresh->Init(KLAdType::Rewarded, Type(invalid), list, {}); }), "weightsByAdNetwork");
}

}  // namespace
