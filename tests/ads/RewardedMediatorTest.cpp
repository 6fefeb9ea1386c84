// The rewarded mediator: one open request per configured location, re-examined on availability
// changes and criteria expiries; shows that own their subscriptions and their reward; the answer
// of every path.

#include <gtest/gtest.h>

#include "ads/AdCriteriaFactory.h"
#include "ads/MediationTestSupport.h"
#include "ads/RewardedMediator.h"
#include "hub/KLApp.h"
#include "hub/KLArguments.h"

namespace {

using ads_test::Answer;
using ads_test::FakeRewarded;
using ads_test::Loc;
using ads_test::Net;
using ads_test::Type;
using kl::AdLocation;
using kl::KLAdType;

// A game criterion the test sets: its answer, the wait it names, or a failure.
class GameCriterion : public kl::IExpirableShowAdCriterion {
public:
    kl::ShowCriterionType Type() const override { return kl::ShowCriterionType::GameCriteria; }
    bool CanShowAd(const AdLocation&, const AdLocation&, std::optional<kl::TimeSpan>& expiry,
                   const kl::IReadOnlyMediatorInfoState*) override {
        // Counted before the throw, so failed questions count too and a test can read the pace of
        // re-examination from it.
        ++asked;
        if (throws) throw std::runtime_error("criterion broke");
        // Written even when wait is empty, which leaves the mediator without a time at which to
        // ask again.
        expiry = wait;
        return answer;
    }
    bool answer = true;
    bool throws = false;
    std::optional<kl::TimeSpan> wait;
    int asked = 0;
};

// Runs a whole mediator, with its real pre-loader and criteria, over fake networks. Tests move the
// time and the network's events by hand and read the answers the game gets from a journal.
class Rewarded : public ads_test::MediationFixture {
protected:
    using Network = kl::IRewardedNetwork;

    struct Game {
        std::vector<std::string> journal;
        std::shared_ptr<kl::IRewardedObject> ad;
    };

    // Builds on the members as they are at the call. A test that sets a game criterion in
    // arguments calls this again and then Init, so that the new mediator works with it.
    std::shared_ptr<kl::RewardedMediator> MakeMediator() {
        auto preLoader = std::make_shared<kl::PreLoadManager<Network>>(
            std::make_shared<kl::LocationQueueManager>(), std::make_shared<kl::AdLoader<Network>>(timers, time),
            std::make_shared<kl::AdNetworkAvailabilityMonitor>(),
            std::make_shared<kl::NetworkQueueManager>(std::make_shared<kl::QueueGeneratorFactory>()), analytics, timers, history);
        return std::make_shared<kl::RewardedMediator>(
            preLoader, history, std::make_shared<kl::AdCriteriaFactory>(arguments, time), analytics, timers);
    }
    // The pack and "defaultScreen" over the network "a".
    void Init(std::optional<kl::AdCapParameters> cap = std::nullopt) {
        kl::AdLocationsConfig locations;
        locations.Set(pack, Loc({.filter = {{"a", Net(1, 1)}}, .cap = cap}));
        locations.Set(defaultScreen, Loc({.filter = {{"a", Net(1, 1)}}, .cap = cap}));
        mediator->Init(Type(locations), {network});
        // Gives the first loads time to finish. The network resolves at once by default, so after
        // this both locations hold an advert unless a test changed the answer.
        Seconds(0.5);
    }
    // The callbacks hold the game by reference, so it must live as long as the request can still
    // answer. The advert object arrives with valid, and Watch depends on it.
    std::shared_ptr<kl::IRewardedAdRequest> Ask(Game& game, const AdLocation& location) {
        return mediator->GetRewardedAdRequest(
            location,
            [&game](const std::shared_ptr<kl::IRewardedObject>& ad) {
                game.ad = ad;
                game.journal.push_back("valid");
            },
            [&game] { game.journal.push_back("invalidated"); }, [&game] { game.journal.push_back("finished"); });
    }
    void Watch(Game& game) {
        game.ad->ShowAd([&game](bool rewarded) { game.journal.push_back(rewarded ? "paid" : "unpaid"); });
    }

    std::shared_ptr<kl::KLArguments> arguments = std::make_shared<kl::KLArguments>();
    std::shared_ptr<FakeRewarded> network = [] {
        auto made = std::make_shared<FakeRewarded>("a");
        made->prepareAnswer = Answer::Resolve;
        return made;
    }();
    // Members are initialised in the order they are declared, so this must stay below arguments,
    // which MakeMediator reads.
    std::shared_ptr<kl::RewardedMediator> mediator = MakeMediator();
};

TEST_F(Rewarded, BeforeInitEveryRequestIsItsOwnAndOnlyACancelEndsIt) {
    Game first, second;
    auto a = Ask(first, pack);
    auto b = Ask(second, pack);
    // Both are for the pack and both stay open: before Init a second request does not end the
    // first, as it does once the mediator is initialised.
    EXPECT_NE(a, b);
    a->Cancel();
    EXPECT_EQ(first.journal, (std::vector<std::string>{"finished"}));
    EXPECT_TRUE(second.journal.empty());
    EXPECT_FALSE(mediator->AdNetworks());
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(Rewarded, AnAdvertReadyWhenAskedIsValidBeforeTheCallReturns) {
    Init();
    Game game;
    Ask(game, pack);
    EXPECT_EQ(game.journal, (std::vector<std::string>{"valid"}));
    EXPECT_EQ(EventNames().back(), "kl_ads_impression_available");
    EXPECT_EQ(mediator->AdNetworks()->size(), 1u);
}

TEST_F(Rewarded, AnUnconfiguredLocationIsServedByDefaultScreenAndTheShowRecordedUnderIt) {
    Init();
    Game game;
    const AdLocation shop("Shop~Coins");
    Ask(game, shop);
    ASSERT_TRUE(game.ad);
    Watch(game);
    // The network shows at the location that was loaded, defaultScreen, while the history and
    // game_location below keep the one the game asked for.
    EXPECT_EQ(network->shows, (std::vector<AdLocation>{defaultScreen}));
    network->Reward(defaultScreen);
    network->Close(defaultScreen);
    network->FinishShow(true);
    // finished comes before paid: the request ends without waiting for the answer about the
    // reward.
    EXPECT_EQ(game.journal, (std::vector<std::string>{"valid", "finished", "paid"}));
    EXPECT_EQ(history->GetAdsCountInLifetime(KLAdType::Rewarded, shop), 1);
    const auto* completed = Find("kl_ads_impression_completed");
    EXPECT_EQ(completed->Value("game_location"), "Shop~Coins");
    EXPECT_EQ(completed->Value("kadlocation"), "defaultScreen");
    EXPECT_EQ(log.Count("No configured location for: Shop~Coins in AdsConfig. Using default instead: defaultScreen."), 1);
}

TEST_F(Rewarded, ASecondRequestForTheSameLocationEndsTheFirst) {
    // Without an advert both requests stay waiting, so it is the second request that ends the
    // first.
    network->prepareAnswer = Answer::Reject;
    Init();
    Game first, second;
    auto old = Ask(first, AdLocation("Shop"));
    // Shop and Album are both unconfigured and fall back to defaultScreen. The limit of one open
    // request counts there, not at the location asked for.
    Ask(second, AdLocation("Album"));
    EXPECT_EQ(first.journal, (std::vector<std::string>{"finished"}));
    EXPECT_TRUE(
        log.Contains("Album / defaultScreen already has a request. Make sure to cancel before submitting another request. "
                     "Old request with Shop / defaultScreen."));
    // The old request's end does not take the new one's place.
    old->Cancel();
    network->SetAvailable(defaultScreen, true);
    EXPECT_EQ(second.journal, (std::vector<std::string>{"valid"}));
}

TEST_F(Rewarded, ACappedRequestWaitsAndIsReadyWhenTheCapExpires) {
    Init(kl::AdCapParameters(1, std::chrono::minutes(2)));
    Seconds(30);
    // Recorded in the history without a show, so the advert stays loaded and the cap is what holds
    // the request back. It expires 120 s later: at 119 s the request still waits, at 120.5 s it is
    // valid.
    history->UpdateAdShowInfo(KLAdType::Rewarded, pack);
    Game game;
    Ask(game, pack);
    EXPECT_TRUE(game.journal.empty());
    EXPECT_EQ(Find("kl_ads_impression_denied")->Value("cap"), "0");
    Seconds(119);
    EXPECT_TRUE(game.journal.empty());
    Seconds(1.5);
    EXPECT_EQ(game.journal, (std::vector<std::string>{"valid"}));
}

TEST_F(Rewarded, AGameCriterionsWaitReExaminesTheRequest) {
    auto criterion = std::make_shared<GameCriterion>();
    criterion->wait = std::chrono::seconds(30);
    arguments->RewardedShowAdCriterion = criterion;
    mediator = MakeMediator();
    Init();
    Game game;
    Ask(game, pack);
    EXPECT_EQ(game.journal, (std::vector<std::string>{"valid"}));
    // The mediator is not told of the change. It notices when the 30 s named earlier run out, so
    // at 29 s the request is still valid and at 30.5 s it has been invalidated.
    criterion->answer = false;
    criterion->wait.reset();
    Seconds(29);
    EXPECT_EQ(game.journal.size(), 1u);
    Seconds(1.5);
    EXPECT_EQ(game.journal, (std::vector<std::string>{"valid", "invalidated", "finished"}));
}

TEST_F(Rewarded, AThrowingCriterionDeniesAndIsAskedAgainEveryFiveSeconds) {
    auto criterion = std::make_shared<GameCriterion>();
    criterion->throws = true;
    arguments->RewardedShowAdCriterion = criterion;
    mediator = MakeMediator();
    Init();
    Game game;
    Ask(game, pack);
    Seconds(16);
    // Asked at 0, 5, 10 and 15 s, which makes 4 within 16 s. The repeated failure is logged once,
    // not four times.
    EXPECT_EQ(criterion->asked, 4);
    EXPECT_TRUE(game.journal.empty());
    EXPECT_EQ(log.Count("Checking criterion GameCriteria caused an exception with the following message: criterion broke"), 1);
    criterion->throws = false;
    // The next question is due at 20 s and this wait reaches 21 s, so the request becomes valid
    // without any other event.
    Seconds(5);
    EXPECT_EQ(game.journal, (std::vector<std::string>{"valid"}));
}

TEST_F(Rewarded, AReadyAdvertThatGoesAwayInvalidatesTheRequest) {
    Init();
    Game game;
    Ask(game, pack);
    network->SetAvailable(pack, false);
    EXPECT_EQ(game.journal, (std::vector<std::string>{"valid", "invalidated", "finished"}));
    // Too late to show it.
    Watch(game);
    // The game still holds the advert object. Showing it reaches no network, and its show callback
    // is not answered either: the journal keeps its 3 entries.
    EXPECT_TRUE(network->shows.empty());
    EXPECT_EQ(game.journal.size(), 3u);
}

TEST_F(Rewarded, TheRewardIsPaidWhenItCameBeforeTheCloseOrSoonAfter) {
    struct Case {
        const char* name;
        bool rewardFirst;
        std::optional<double> rewardAfterClose;  // seconds, none: no reward
        const char* answer;
    };
    // The grace ends somewhere between 1.5 and 3 s after the close. A reward within it is paid;
    // one at 3 s comes when the show has already been answered with unpaid.
    const std::vector<Case> cases{
        {"reward, close", true, std::nullopt, "paid"},          {"close, reward at once", false, 0.0, "paid"},
        {"close, reward within the grace", false, 1.5, "paid"}, {"close, reward too late", false, 3.0, "unpaid"},
        {"close alone", false, std::nullopt, "unpaid"},
    };
    Init();
    for (const Case& c : cases) {
        Game game;
        Ask(game, pack);
        ASSERT_TRUE(game.ad) << c.name;
        Watch(game);
        if (c.rewardFirst) network->Reward(pack);
        network->Close(pack);
        network->FinishShow(true);
        if (c.rewardAfterClose) {
            Seconds(*c.rewardAfterClose);
            network->Reward(pack);
        }
        Seconds(3);
        EXPECT_EQ(game.journal, (std::vector<std::string>{"valid", "finished", c.answer})) << c.name;
        // A finished show takes its subscriptions off the network again; one left over would hear
        // the next case's reward.
        EXPECT_EQ(network->Subscribers(), 0u) << c.name;
        Seconds(1);
    }
}

TEST_F(Rewarded, AFailedShowAnswersFalseOnceAndTheNextShowKeepsItsOwnReward) {
    Init();
    Game first;
    Ask(first, pack);
    Watch(first);
    // The reward arrives, but a failed show outweighs it: the answer is unpaid and no completion
    // is reported.
    network->Reward(pack);
    network->FinishShow(false);
    EXPECT_EQ(first.journal, (std::vector<std::string>{"valid", "finished", "unpaid"}));
    EXPECT_EQ(Count("kl_ads_network_error"), 1);
    EXPECT_EQ(Count("kl_ads_impression_completed"), 0);

    network->SetAvailable(pack, true);
    Game second;
    Ask(second, pack);
    Watch(second);
    // This show closes without a reward of its own. Paid here would mean that the first show's
    // reward had leaked into it.
    network->Close(pack);
    Seconds(3);
    EXPECT_EQ(second.journal, (std::vector<std::string>{"valid", "finished", "unpaid"}));
    EXPECT_EQ(first.journal.size(), 3u);
}

TEST_F(Rewarded, ASecondShowWhileOneRunsIsRefusedAndTheFirstIsStillPaid) {
    auto other = std::make_shared<FakeRewarded>("b");
    other->prepareAnswer = Answer::Resolve;
    kl::AdLocationsConfig locations;
    locations.Set(pack, Loc({.filter = {{"a", Net(1, 1)}}}));
    // A network of its own for each location gives both requests a ready advert, so the refusal
    // comes from the running show and not from a missing advert.
    locations.Set(defaultScreen, Loc({.filter = {{"b", Net(1, 1)}}}));
    mediator->Init(Type(locations), {network, other});
    Seconds(0.5);
    Game first, second;
    Ask(first, pack);
    Ask(second, AdLocation("Shop"));
    Watch(first);
    Watch(second);
    // The refused show answers unpaid before finished, the reverse of a show that starts, where
    // finished comes first.
    EXPECT_EQ(second.journal, (std::vector<std::string>{"valid", "unpaid", "finished"}));
    EXPECT_TRUE(other->shows.empty());
    network->Reward(pack);
    // With the reward already in, the close settles the show; the payment does not wait for
    // FinishShow.
    network->Close(pack);
    EXPECT_EQ(first.journal, (std::vector<std::string>{"valid", "finished", "paid"}));
}

TEST_F(Rewarded, AShowThatNeverClosesIsEndedByTheWatchdog) {
    Init();
    Game game;
    Ask(game, pack);
    Watch(game);
    // The reward came before the network fell silent, so the watchdog ends the show as paid rather
    // than unpaid.
    network->Reward(pack);
    Seconds(kl::RewardedMediator::SHOW_WATCHDOG_SECONDS + 1);
    EXPECT_EQ(game.journal, (std::vector<std::string>{"valid", "finished", "paid"}));
    EXPECT_TRUE(log.Contains("did not close within"));
    // A close after the watchdog must not answer a second time.
    network->Close(pack);
    EXPECT_EQ(game.journal.size(), 3u);
}

TEST_F(Rewarded, AShutdownEndsEveryRequestAndLaterRequestsAreInert) {
    auto criterion = std::make_shared<GameCriterion>();
    criterion->answer = false;
    // Leaves a 30 s re-examination pending when Shutdown comes; the 60 s wait below would reveal
    // it if it survived.
    criterion->wait = std::chrono::seconds(30);
    arguments->RewardedShowAdCriterion = criterion;
    mediator = MakeMediator();
    Init();
    Game waiting;
    Ask(waiting, pack);
    mediator->Shutdown();
    EXPECT_EQ(waiting.journal, (std::vector<std::string>{"finished"}));
    EXPECT_EQ(kl::KLApp::RoutineManager()->RunningCoroutineCount(), 0);
    int asked = criterion->asked;
    Seconds(60);
    EXPECT_EQ(criterion->asked, asked);
    Game later;
    // After Shutdown a request is still handed out, but the advert set next does not reach it; it
    // ends when the game cancels it.
    auto inert = Ask(later, pack);
    network->SetAvailable(pack, true);
    EXPECT_TRUE(later.journal.empty());
    inert->Cancel();
    EXPECT_EQ(later.journal, (std::vector<std::string>{"finished"}));
}

TEST_F(Rewarded, InitRefusesTwoAdaptersWithOneId) {
    kl::AdLocationsConfig locations;
    locations.Set(pack, Loc({.filter = {{"a", Net(1, 1)}}}));
    // The same adapter given twice counts as two networks with one id, and the refusal names the
    // same parameter as the pre-loader's Init does.
    EXPECT_EQ(ads_test::ParamNameOf([&] { mediator->Init(Type(locations), {network, network}); }), "adNetworks");
}

}  // namespace
