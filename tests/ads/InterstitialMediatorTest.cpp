// The interstitial mediator: the game location's configured location, the show criteria, the
// show through the network that holds the advert, its record, its events and the one answer.

#include <gtest/gtest.h>

#include "ads/AdCriteriaFactory.h"
#include "ads/InterstitialMediator.h"
#include "ads/MediationTestSupport.h"
#include "hub/KLArguments.h"

namespace {

using ads_test::Answer;
using ads_test::FakeInterstitial;
using ads_test::Loc;
using ads_test::Net;
using ads_test::Type;
using kl::AdLocation;
using kl::KLAdType;

// Throws where a criterion would normally answer, to check that the mediator contains the
// exception and treats it as a refusal.
class ThrowingShowCriterion : public kl::IShowAdCriterion {
public:
    kl::ShowCriterionType Type() const override { return kl::ShowCriterionType::GameCriteria; }
    bool CanShowAd(const AdLocation&, const AdLocation&, const kl::IReadOnlyMediatorInfoState*) override {
        throw std::runtime_error("criterion broke");
    }
};

// Puts a real mediator, pre-loader and queues over one fake network, with timers and recorded
// analytics from the base fixture. A test sets the fake's answers, calls Init, asks for a show and
// ends it by hand with FinishShow.
class Interstitials : public ads_test::MediationFixture {
protected:
    using Network = kl::IInterstitialNetwork;

    // "defaultScreen" and the album, both over the network "a".
    void Init(std::optional<kl::AdCapParameters> cap = std::nullopt) {
        kl::AdLocationsConfig locations;
        locations.Set(defaultScreen, Loc({.filter = {{"a", Net(1, 1)}}, .loadCutOffTimer = 40, .cap = cap}));
        locations.Set(album, Loc({.filter = {{"a", Net(1, 1)}}, .loadCutOffTimer = 40, .cap = cap}));
        mediator->Init(Type(locations), {network});
        // Gives the first loads time to settle, so that tests start with an advert ready or
        // already refused.
        Seconds(0.5);
    }
    // Asks for a show; the answer's place among the analytics events is kept.
    void Show(const AdLocation& location) {
        // Stores how many analytics events existed when the answer came. A value of 2 means two
        // events were sent before the game was answered, so one number checks both that it was
        // answered and in what order.
        mediator->ShowAd(location, [this] { closedAt.push_back(static_cast<int>(recorder->events.size())); });
    }

    // Must stay declared above mediator, as does network's setup by habit of use: members are
    // initialised in declaration order, and MakeMediator passes arguments on.
    std::shared_ptr<kl::KLArguments> arguments = std::make_shared<kl::KLArguments>();
    std::shared_ptr<FakeInterstitial> network = [] {
        auto made = std::make_shared<FakeInterstitial>("a");
        made->prepareAnswer = Answer::Resolve;
        return made;
    }();
    // A mediator over a pre-loader of its own.
    std::shared_ptr<kl::InterstitialMediator> MakeMediator() {
        // Queues, loader and availability monitor are new for each mediator, while history,
        // analytics and timers are shared. A test can thus start over with a new mediator and
        // still keep the recorded shows.
        auto preLoader = std::make_shared<kl::PreLoadManager<Network>>(
            std::make_shared<kl::LocationQueueManager>(), std::make_shared<kl::AdLoader<Network>>(timers, time),
            std::make_shared<kl::AdNetworkAvailabilityMonitor>(),
            std::make_shared<kl::NetworkQueueManager>(std::make_shared<kl::QueueGeneratorFactory>()), analytics, timers, history);
        return std::make_shared<kl::InterstitialMediator>(
            preLoader, history, std::make_shared<kl::AdCriteriaFactory>(arguments, time), analytics, timers);
    }
    std::shared_ptr<kl::InterstitialMediator> mediator = MakeMediator();
    std::vector<int> closedAt;
};

// The single 0 shows that the callback ran inside ShowAd, before any event was recorded.
TEST_F(Interstitials, BeforeInitTheGameIsAnsweredAtOnceAndNothingIsSent) {
    Show(album);
    EXPECT_EQ(closedAt, (std::vector<int>{0}));
    EXPECT_TRUE(recorder->events.empty());
}

// HomeScreen has no configuration, so the advert comes from defaultScreen, while history and
// game_location keep the name the game asked for.
TEST_F(Interstitials, AShowAtAnUnconfiguredLocationIsServedByDefaultScreenAndRecordedUnderTheGameLocation) {
    Init();
    // Removes the events of loading, so the exact lists below hold only those of the show.
    recorder->events.clear();
    const AdLocation home("HomeScreen");
    Show(home);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"kl_ads_impression"}));
    EXPECT_EQ(network->shows, (std::vector<AdLocation>{defaultScreen}));
    // The game is not answered when the advert opens, only when it ends.
    EXPECT_TRUE(closedAt.empty());
    network->FinishShow(true);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"kl_ads_impression", "kl_ads_impression_completed"}));
    EXPECT_EQ(closedAt, (std::vector<int>{2}));
    const auto* impression = Find("kl_ads_impression");
    EXPECT_EQ(impression->Value("game_location"), "HomeScreen");
    EXPECT_EQ(impression->Value("kadlocation"), "defaultScreen");
    EXPECT_NE(impression->Value("kcache_request_id"), "missing");
    EXPECT_EQ(Find("kl_ads_impression_completed")->Value("complete"), "1");
    EXPECT_EQ(history->GetAdsCountInLifetime(KLAdType::Interstitial, home), 1);
    EXPECT_EQ(log.Count("No ad network configured for location HomeScreen. Using default instead."), 1);
    // The used-up location loads again after its cut-off time.
    Seconds(39);
    // The two loads are those Init made for the two locations. At 39 s the 40 s cut-off has not
    // passed; at 40.5 s it has, and the used-up location adds the third.
    EXPECT_EQ(network->prepares.size(), 2u);
    Seconds(1.5);
    EXPECT_EQ(network->prepares.size(), 3u);
    Show(home);
    // The fallback message is logged once per location, so the second show leaves the count at
    // one.
    EXPECT_EQ(log.Count("No ad network configured for location HomeScreen."), 1);
}

// With the cap reached, the show must be reported as denied and not as lost, whether or not an
// advert is ready. The ad_available value still tells the two situations apart.
TEST_F(Interstitials, TheCriteriaRefusalWinsOverAMissingAdvert) {
    struct Case {
        bool advertReady;
        const char* adAvailable;
    };
    for (const Case& c : {Case{true, "1"}, Case{false, "0"}}) {
        recorder->events.clear();
        mediator = MakeMediator();
        // Set before Init, because the loads that use this answer start there.
        network->prepareAnswer = c.advertReady ? Answer::Resolve : Answer::Reject;
        Init(kl::AdCapParameters(1, std::chrono::hours(1)));
        // One recorded show fills the cap of one per hour. History is kept between the rounds, so
        // the second round is over the cap as well.
        history->UpdateAdShowInfo(KLAdType::Interstitial, album);
        Show(album);
        const auto* denied = Find("kl_ads_impression_denied");
        ASSERT_NE(denied, nullptr);
        EXPECT_EQ(denied->Value("ad_available"), c.adAvailable);
        EXPECT_EQ(denied->Value("cap"), "0");
        EXPECT_EQ(Count("kl_ads_lost_impression"), 0);
        EXPECT_TRUE(network->shows.empty());
        // Stops this round's mediator, so that it does not react to the shared network and timers
        // during the next one.
        mediator->Shutdown();
    }
}

// The 1 in closedAt means the lost impression was recorded before the game was answered.
TEST_F(Interstitials, NoAdvertReadyIsALostImpressionThenTheAnswer) {
    network->prepareAnswer = Answer::Reject;
    Init();
    recorder->events.clear();
    Show(album);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"kl_ads_lost_impression"}));
    EXPECT_EQ(closedAt, (std::vector<int>{1}));
}

// An exception from game code must not escape ShowAd. It is logged, and the denial reports
// game_criteria as "0", just as an ordinary refusal would.
TEST_F(Interstitials, AThrowingCriterionIsLoggedAndRefuses) {
    arguments->InterstitialShowAdCriterion = std::make_shared<ThrowingShowCriterion>();
    // Built again after the criterion is set, so that the new mediator is made with it in place.
    mediator = MakeMediator();
    Init();
    Show(album);
    EXPECT_TRUE(log.Contains("Checking criterion GameCriteria caused an exception with the following message: criterion broke"));
    EXPECT_EQ(Find("kl_ads_impression_denied")->Value("game_criteria"), "0");
}

// Of 15 + 3 + 2 = 20 earlier shows, the last 5 fall in the session and 3 of those at the album.
// Counting the current show first would give 4, 6 and 21.
TEST_F(Interstitials, TheImpressionCarriesTheCountsBeforeThisShow) {
    for (int i = 0; i < 15; ++i) history->UpdateAdShowInfo(KLAdType::Interstitial, album);
    session->Start();
    for (int i = 0; i < 3; ++i) history->UpdateAdShowInfo(KLAdType::Interstitial, album);
    for (int i = 0; i < 2; ++i) history->UpdateAdShowInfo(KLAdType::Interstitial, AdLocation("Shop"));
    Init();
    Show(album);
    const auto* impression = Find("kl_ads_impression");
    EXPECT_EQ(impression->Value("kadsession_loc_order"), "3");
    EXPECT_EQ(impression->Value("kadsession_order"), "5");
    EXPECT_EQ(impression->Value("kaduser_order"), "20");
}

// A thrown error and a rejected promise must look the same from outside: one network error, then
// the answer, and no show in the history that could use up a cap.
TEST_F(Interstitials, AShowThatFailsAtOnceIsANetworkErrorWithoutAnImpression) {
    for (Answer answer : {Answer::Throw, Answer::Reject}) {
        mediator = MakeMediator();
        network->showAnswer = answer;
        Init();
        recorder->events.clear();
        closedAt.clear();
        std::size_t loads = network->prepares.size();
        Show(album);
        EXPECT_EQ(EventNames(), (std::vector<std::string>{"kl_ads_network_error"}));
        EXPECT_EQ(closedAt, (std::vector<int>{1}));
        EXPECT_EQ(history->GetAdsCountInLifetime(KLAdType::Interstitial, std::nullopt), 0);
        Seconds(40.5);
        // Exactly one more load after the 40 s cut-off: the failed location loads again, and the
        // other still holds its advert.
        EXPECT_EQ(network->prepares.size(), loads + 1);
        mediator->Shutdown();
    }
}

// The click before FinishShow counts and the one after it does not. The mediator drops its
// subscription when the show ends, so no handlers pile up over many shows.
TEST_F(Interstitials, AClickCountsOnlyDuringItsShow) {
    Init();
    Show(album);
    network->Click();
    network->FinishShow(true);
    network->Click();
    EXPECT_EQ(Count("kl_ads_impression_clicked"), 1);
    EXPECT_EQ(network->Subscribers(), 0u);
}

// The single early answer belongs to the second request, which never reaches the network. The
// click and the finish afterwards still belong to the first show, so the refusal must leave its
// state alone.
TEST_F(Interstitials, ASecondShowDuringAShowIsLostAndTheFirstEndsOnItsOwn) {
    Init();
    Show(album);
    Show(defaultScreen);
    EXPECT_EQ(closedAt.size(), 1u);
    EXPECT_EQ(Count("kl_ads_lost_impression"), 1);
    network->Click();
    network->FinishShow(true);
    EXPECT_EQ(closedAt.size(), 2u);
    EXPECT_EQ(Count("kl_ads_impression_clicked"), 1);
    EXPECT_EQ(network->shows.size(), 1u);
}

// Checks one second before the limit and one second after it, since -1 + 2 = +1. The game is
// answered once, and the late finish neither answers it again nor records a completion.
TEST_F(Interstitials, AShowThatNeverEndsIsEndedByTheWatchdogAndALateAnswerIsIgnored) {
    Init();
    Show(album);
    Seconds(kl::InterstitialMediator::SHOW_WATCHDOG_SECONDS - 1);
    EXPECT_TRUE(closedAt.empty());
    Seconds(2);
    EXPECT_EQ(closedAt.size(), 1u);
    EXPECT_TRUE(log.Contains("did not end within"));
    network->FinishShow(true);
    EXPECT_EQ(closedAt.size(), 1u);
    EXPECT_EQ(Count("kl_ads_impression_completed"), 0);
}

// Shutdown answers the waiting game itself, since the network may never finish the show.
TEST_F(Interstitials, AShutdownEndsTheShowUnderWayAndStopsLoading) {
    Init();
    Show(album);
    mediator->Shutdown();
    EXPECT_EQ(closedAt.size(), 1u);
    std::size_t loads = network->prepares.size();
    network->SetAvailable(album, false);
    // Longer than two 40 s cut-off times, so a reload timer left running would show up as another
    // load.
    Seconds(100);
    EXPECT_EQ(network->prepares.size(), loads);
    // A request after shutdown is still answered, so the game does not wait for a callback that
    // never comes.
    Show(album);
    EXPECT_EQ(closedAt.size(), 2u);
    EXPECT_FALSE(mediator->HasAvailableAd(album));
}

}  // namespace
