// The rewarded request's state machine: which answer runs when, and what a call in the wrong
// state does.

#include <gtest/gtest.h>

#include "ads/AdsTestSupport.h"
#include "ads/RewardedAdRequest.h"
#include "platform/engine/Log.h"

namespace {

using kl::AdLocation;
using kl::RequestState;

// Records the answers of a request in one journal, so that a test can compare their order as well
// as their number.
class Requests : public ::testing::Test {
protected:
    std::shared_ptr<kl::RewardedAdRequest> Make() {
        // The requested and the actual location differ, and the messages expected below name the
        // second, defaultScreen, not the one asked for.
        auto request = std::make_shared<kl::RewardedAdRequest>(
            AdLocation("HomeScreen~Pack"), AdLocation("defaultScreen"),
            [this](const std::shared_ptr<kl::IRewardedObject>&) { journal.push_back("ready"); },
            [this] { journal.push_back("invalidated"); }, [this] { journal.push_back("finished"); });
        // Takes the place of whoever carries out a show: it notes the state seen during the event
        // and answers true at once, so ShowAd on a ready request runs to its end within the call.
        request->ShowAdRequested().Subscribe([this](kl::RewardedAdRequest& asked, const kl::ShowAdRequestedEventArgs& args) {
            journal.push_back("show asked in " + kl::ToString(asked.CurrentState()));
            args.Callback()(true);
        });
        return request;
    }
    std::vector<std::string> journal;
    engine::LogCapture log;
};

TEST_F(Requests, EachWayToTheEndRunsItsAnswersOnceAndInOrder) {
    using Step = std::function<void(kl::RewardedAdRequest&)>;
    const Step ready = [](kl::RewardedAdRequest& r) { r.ChangeStateToReady("a", 1); };
    const Step invalidate = [](kl::RewardedAdRequest& r) { r.TryChangeStateToInvalidated(); };
    const Step cancel = [](kl::RewardedAdRequest& r) { r.Cancel(); };
    const Step shutdown = [](kl::RewardedAdRequest& r) { r.Shutdown(); };
    std::vector<std::string>* shows = &journal;
    const Step show = [shows](kl::RewardedAdRequest& r) {
        r.ShowAd([shows](bool rewarded) { shows->push_back(rewarded ? "paid" : "unpaid"); });
    };
    // logged is a part of the expected message; null demands that no error was logged at all.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> journal;
        RequestState state;
        const char* logged;
    };
    // Some calls in the wrong state are ignored in silence, others are logged. A second cancel and
    // an invalidation while waiting leave no error; a shutdown or an invalidation after the end, a
    // show before ready and a second ready do. None of these changes the state or adds an answer.
    // In the last case the second ShowAd logs an error and its callback stays unanswered, so there
    // is one paid, not two. A ready request that is shown answers paid before finished, because
    // the handler in Make replies inside the event.
    const std::vector<Case> cases{
        {"cancelled while waiting", {cancel}, {"finished"}, RequestState::Finished, nullptr},
        {"cancelled twice", {cancel, cancel}, {"finished"}, RequestState::Finished, nullptr},
        {"shut down after a cancel",
         {cancel, shutdown},
         {"finished"},
         RequestState::Finished,
         "Tried to SHUTDOWN a finished request. Location: defaultScreen"},
        {"shown while waiting",
         {show},
         {},
         RequestState::StandBy,
         "Tried to SHOW a not ready ad. Current state: StandBy, Location: defaultScreen"},
        {"ready twice",
         {ready, ready},
         {"ready"},
         RequestState::Ready,
         "Unexpected state transition: From Ready to READY for Location defaultScreen"},
        {"invalidated when ready", {ready, invalidate}, {"ready", "invalidated", "finished"}, RequestState::Finished, nullptr},
        {"invalidated while waiting", {invalidate}, {}, RequestState::StandBy, nullptr},
        {"invalidated after the end",
         {cancel, invalidate},
         {"finished"},
         RequestState::Finished,
         "Unexpected state transition: From Finished to INVALIDATED for Location defaultScreen"},
        {"shown when ready",
         {ready, show},
         {"ready", "show asked in Showing", "paid", "finished"},
         RequestState::Finished,
         nullptr},
        {"shown twice",
         {ready, show, show},
         {"ready", "show asked in Showing", "paid", "finished"},
         RequestState::Finished,
         "Current state: Finished"},
    };
    for (const Case& c : cases) {
        // The journal and the log belong to the fixture and would carry over into the next case.
        journal.clear();
        log.Clear();
        auto request = Make();
        for (const Step& step : c.steps) step(*request);
        EXPECT_EQ(journal, c.journal) << c.name;
        EXPECT_EQ(request->CurrentState(), c.state) << c.name;
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << c.name;
        } else {
            EXPECT_FALSE(log.HasErrors()) << c.name;
        }
    }
}

TEST_F(Requests, ReadyCarriesTheNetworkAndMissingAnswersAreRefused) {
    auto request = Make();
    request->ChangeStateToReady("vungle", 2);
    EXPECT_EQ(request->NetworkId(), "vungle");
    EXPECT_EQ(request->BackfillIndex(), 2);
    EXPECT_FALSE(request->ImpressionId().empty());
    // The impression id is made per request: a second one built the same way gets a different id.
    EXPECT_NE(Make()->ImpressionId(), request->ImpressionId());
    auto nothing = [] {};
    auto valid = [](const std::shared_ptr<kl::IRewardedObject>&) {};
    const AdLocation at("A");
    // One callback is missing at a time, so the parameter name shows which check refused it.
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::RewardedAdRequest(at, at, nullptr, nothing, nothing); }), "whenReady");
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::RewardedAdRequest(at, at, valid, nullptr, nothing); }), "whenInvalidated");
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::RewardedAdRequest(at, at, valid, nothing, nullptr); }), "whenFinished");
}

TEST_F(Requests, TheSharedInertRequestEndsForEveryHolder) {
    auto dummy = kl::RewardedAdRequest::DummyAdRequest();
    EXPECT_EQ(dummy, kl::RewardedAdRequest::DummyAdRequest());
    EXPECT_EQ(dummy->ActualLocation(), AdLocation::Default());
    // The cancel acts on the one shared object, so the next caller of DummyAdRequest gets a
    // request that is already Finished.
    dummy->Cancel();
    EXPECT_EQ(kl::RewardedAdRequest::DummyAdRequest()->CurrentState(), RequestState::Finished);
}

}  // namespace
