// The waterfall: networks asked one after another, the try-next and abort timers, the order of
// the callbacks and the load's answer.

#include <gtest/gtest.h>

#include "ads/AdLoader.h"
#include "ads/AdTimeSpans.h"
#include "ads/MediationTestSupport.h"
#include "hub/KLApp.h"
#include "platform/engine/SafeCall.h"

namespace {

using ads_test::Answer;
using ads_test::FakeRewarded;
using ads_test::Net;
using kl::AdNetworkFilter;

// Fixture that turns each callback into a line of text, so a test can compare a whole run with one
// list. The callbacks capture this, so a load must not report after the fixture is gone.
class Waterfall : public ads_test::MediationFixture {
protected:
    // The call order sets both the place in the waterfall and the index in networks. A network
    // made with the default answer stays open until the test calls FinishPrepare on it.
    std::shared_ptr<FakeRewarded> Network(const std::string& id, Answer answer = Answer::Pending) {
        auto network = std::make_shared<FakeRewarded>(id);
        network->prepareAnswer = answer;
        networks.push_back(network);
        return network;
    }

    // Starts a load over the networks made so far, in that order.
    void Load(AdNetworkFilter filter) {
        // A vector of pointers to the fake does not convert to a vector of pointers to the
        // interface, so the elements are copied one by one.
        std::vector<std::shared_ptr<kl::IRewardedNetwork>> order(networks.begin(), networks.end());
        auto requested = [this](const std::shared_ptr<kl::IRewardedNetwork>& n, int index, const kl::AdLocation&) {
            journal.push_back(n->NetworkId().Id() + " asked " + std::to_string(index));
        };
        // The suffixes keep optional facts visible: "quick loaded timed" carried a load time,
        // while "slow failed aborted" carried none and was cut off.
        auto completed = [this](const std::shared_ptr<kl::IRewardedNetwork>& n, int, bool success,
                                std::optional<kl::TimeSpan> took, const kl::AdLocation&, bool aborted) {
            journal.push_back(n->NetworkId().Id() + (success ? " loaded" : " failed") + (took ? " timed" : "") +
                              (aborted ? " aborted" : ""));
            if (took) loadTimes.push_back(*took);
        };
        // The answer goes to resolved as the winner's index or to rejected as the failure's text.
        // While both are empty, the load is still open.
        loader->PrepareAd(filter, order, pack, requested, completed)
            .Then([this](int index) { resolved = index; },
                  [this](const std::exception_ptr& error) { rejected = engine::ExceptionText(error); })
            .Done();
    }

    std::vector<std::shared_ptr<FakeRewarded>> networks;
    // The base fixture is built before this member, so timers and time are ready to be passed
    // here.
    std::shared_ptr<kl::AdLoader<kl::IRewardedNetwork>> loader =
        std::make_shared<kl::AdLoader<kl::IRewardedNetwork>>(timers, time);
    std::vector<std::string> journal;
    std::vector<kl::TimeSpan> loadTimes;
    std::optional<int> resolved;
    std::optional<std::string> rejected;
};

// Both networks stay pending, so only the timers move the load on: the next network is asked after
// 6 seconds, and an unanswered one is aborted after 240.
TEST_F(Waterfall, ASlowNetworkIsJoinedByTheNextAtTryNextAndAbortedLater) {
    auto slow = Network("slow");
    auto quick = Network("quick");
    Load({{"slow", Net(1, 1, 6, 240)}, {"quick", Net(1, 1, 6, 240)}});
    // Half a second short of the try-next time, so the second network must not have been asked
    // yet.
    Seconds(5.5);
    EXPECT_EQ(journal, (std::vector<std::string>{"slow asked 0"}));
    ASSERT_TRUE(h.RunUntil([&] { return journal.size() == 2; }, 10, DT));
    EXPECT_EQ(journal.back(), "quick asked 1");
    Seconds(2);
    quick->FinishPrepare(true);
    EXPECT_EQ(resolved, 1);
    ASSERT_EQ(loadTimes.size(), 1u);
    // The time runs from quick's own request, about 2 seconds before its answer, and not from the
    // start of the load some 6 seconds earlier.
    EXPECT_NEAR(kl::TotalMilliseconds(loadTimes[0]), 2000, 150);
    // This brings slow to about 243 seconds, past its limit of 240. It is still aborted and
    // reported although the load was resolved long before.
    Seconds(235);
    EXPECT_EQ(journal, (std::vector<std::string>{"slow asked 0", "quick asked 1", "quick loaded timed", "slow failed aborted"}));
    EXPECT_TRUE(log.Contains("TryNextTimer not active anymore."));
    // The slow network's late advert is not reported.
    slow->FinishPrepare(true);
    EXPECT_EQ(journal.size(), 4u);
}

TEST_F(Waterfall, OrdersOfAnswersGiveTheirCallbacksAndResult) {
    // In each case exactly one of resolved and rejected is set, so comparing both also shows that
    // the other one stayed empty.
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        std::vector<std::string> journal;
        std::optional<int> resolved;
        std::optional<std::string> rejected;
    };
    const std::vector<Case> cases{
        {"loaded at once", {Answer::Resolve, Answer::Resolve}, {"n0 asked 0", "n0 loaded timed"}, 0, std::nullopt},
        {"first refuses, second loads",
         {Answer::Reject, Answer::Resolve},
         {"n0 asked 0", "n0 failed timed", "n1 asked 1", "n1 loaded timed"},
         1,
         std::nullopt},
        {"a throwing network counts as failed",
         {Answer::Throw, Answer::Resolve},
         {"n0 asked 0", "n0 failed timed", "n1 asked 1", "n1 loaded timed"},
         1,
         std::nullopt},
        {"all refuse",
         {Answer::Reject, Answer::Reject},
         {"n0 asked 0", "n0 failed timed", "n1 asked 1", "n1 failed timed"},
         std::nullopt,
         "Rejected all 2 networks"},
        {"no network", {}, {}, std::nullopt, "No networks available."},
    };
    for (const Case& c : cases) {
        // The cases share one fixture and one loader, so what the previous case left behind has to
        // go before the next load.
        networks.clear();
        journal.clear();
        resolved.reset();
        rejected.reset();
        AdNetworkFilter filter;
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            Network("n" + std::to_string(i), c.answers[i]);
            filter.Set("n" + std::to_string(i), Net(1, 1));
        }
        Load(filter);
        // Everything above happened inside the call.
        EXPECT_EQ(journal, c.journal) << c.name;
        EXPECT_EQ(resolved, c.resolved) << c.name;
        EXPECT_EQ(rejected, c.rejected) << c.name;
    }
}

// After the hand-over both requests are open. The failure of b must not end the load, because a
// can still deliver.
TEST_F(Waterfall, AfterAHandOverTheLoadFailsOnlyWhenBothNetworksHaveFailed) {
    Network("a");
    Network("b");
    Load({{"a", Net(1, 1, 6)}, {"b", Net(1, 1, 6)}});
    Seconds(6.5);
    networks[1]->FinishPrepare(false);
    EXPECT_FALSE(rejected);
    networks[0]->FinishPrepare(false);
    EXPECT_EQ(rejected, "Rejected all 2 networks");
}

// The answer is the index of b, 1, although a stands first in the order. The later answer of a is
// still journalled but does not change the result.
TEST_F(Waterfall, WhenBothNetworksLoadTheFirstToAnswerWins) {
    Network("a");
    Network("b");
    Load({{"a", Net(1, 1, 6)}, {"b", Net(1, 1, 6)}});
    Seconds(6.5);
    networks[1]->FinishPrepare(true);
    networks[0]->FinishPrepare(true);
    EXPECT_EQ(resolved, 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"a asked 0", "b asked 1", "b loaded timed", "a loaded timed"}));
}

// The filter has values for a only. The whole order is checked before the first request, so even
// a, which is configured, is not asked, and the refusal arrives through the promise.
TEST_F(Waterfall, ANetworkWithoutValuesRefusesTheLoadBeforeAnyRequest) {
    Network("a");
    Network("b");
    Load({{"a", Net(1, 1)}});
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(rejected, "The network b does not have a corresponding mediation config (Parameter 'networkOrder')");
    EXPECT_TRUE(networks[0]->prepares.empty());
}

TEST_F(Waterfall, AShutdownStopsTheTimersAndLaterAnswersAreIgnored) {
    Network("a");
    Network("b");
    Load({{"a", Net(1, 1, 6, 10)}, {"b", Net(1, 1, 6, 10)}});
    loader->Shutdown();
    // Long enough for both the 6 second try-next and the 10 second abort. A timer still running
    // would add "b asked 1" or an abort to the journal.
    Seconds(30);
    networks[0]->FinishPrepare(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"a asked 0"}));
    EXPECT_FALSE(resolved);
    EXPECT_EQ(kl::KLApp::RoutineManager()->RunningCoroutineCount(), 0);
}

// These failures are thrown by the call itself instead of rejecting the promise. The network list
// is empty too, yet the missing callback is what gets named.
TEST_F(Waterfall, MissingCallbacksAreRefused) {
    std::vector<std::shared_ptr<kl::IRewardedNetwork>> none;
    auto requested = [](const std::shared_ptr<kl::IRewardedNetwork>&, int, const kl::AdLocation&) {};
    EXPECT_EQ(ads_test::ParamNameOf([&] { loader->PrepareAd({}, none, pack, nullptr, {}); }), "cacheRequestedCallback");
    EXPECT_EQ(ads_test::ParamNameOf([&] { loader->PrepareAd({}, none, pack, requested, nullptr); }), "cacheCompletedCallback");
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::AdLoader<kl::IRewardedNetwork>(nullptr, time); }), "timerFactory");
}

}  // namespace
