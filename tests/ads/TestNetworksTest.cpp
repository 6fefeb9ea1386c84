// The test builds' networks: the simulated loads, the popup's countdown in unscaled time and its
// close button, the rewarded popup's reward only for a full view, one show at a time, and the
// native test network's view.

#include <gtest/gtest.h>

#include <memory>

#include "ads/AdapterTestSupport.h"
#include "ads/AdsTestSupport.h"
#include "ads/DummyNetworkInitializer.h"
#include "ads/InterstitialDummyWrapper.h"
#include "ads/KLDummyAd.h"
#include "ads/NativeAdObject.h"
#include "ads/NativeDummyWrapper.h"
#include "ads/RewardedDummyWrapper.h"
#include "platform/engine/Time.h"
#include "platform/engine/input/PointerDriver.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/RectTransform.h"

namespace {

using ads_test::OutcomeOf;

// The popup lookups below depend on the rewarded and the interstitial adapter coming from a single
// initializer call, as that call gives both the same popup object.
class TestNetworks : public ads_test::AdapterFixture {
protected:
    // The size checks use ASSERT so that a missing adapter ends the set-up before element 0 of an
    // empty list is read. The initializer and its result go away when this method returns; the
    // shared pointers kept in the fixture hold the adapters for the test body.
    void SetUp() override {
        auto made = kl::DummyNetworkInitializer().Initialize(nullptr, false);
        ASSERT_EQ(made->RewardedWrappers().size(), 1u);
        ASSERT_EQ(made->NativeWrappers().size(), 1u);
        ASSERT_EQ(made->InterstitialWrappers().size(), 1u);
        rewarded = made->RewardedWrappers()[0];
        native = made->NativeWrappers()[0];
        interstitial = made->InterstitialWrappers()[0];
        h.Step();
    }

    // Looks the popup up again on each call. The true argument includes inactive objects, which is
    // needed because the popup is hidden before a show and after its close.
    kl::KLDummyAd* Popup() { return engine::FindObjectOfType<kl::KLDummyAd>(true); }
    std::string Label() { return Popup()->timeRemaining->text(); }
    // Finds the close button by its template name and taps its screen position through the pointer
    // driver, so the close takes the way of real input instead of a direct call to a handler.
    // Without a child of that name nothing is tapped.
    void Close() {
        for (auto* t : Popup()->gameObject()->GetComponentsInChildren<engine::Transform>(true))
            if (t->gameObject()->name() == kl::KLDummyAdTemplate::CLOSE_BUTTON)
                pointer.Tap(engine::testing::ScreenPointOf(t->gameObject()));
    }

    engine::testing::PointerDriver pointer{h};
    std::shared_ptr<kl::IRewardedNetwork> rewarded;
    std::shared_ptr<kl::INativeNetwork> native;
    std::shared_ptr<kl::IInterstitialNetwork> interstitial;
};

TEST_F(TestNetworks, BothAdaptersShareOneHiddenPopupAndAnswerEveryLocationWithNoOtherAffected) {
    EXPECT_EQ(engine::FindObjectsOfType<kl::KLDummyAd>(true).size(), 1u);
    EXPECT_FALSE(Popup()->gameObject()->activeSelf());
    EXPECT_EQ(rewarded->NetworkId(), "dummy");
    for (const auto& location : {pack, album, defaultScreen}) {
        EXPECT_TRUE(rewarded->GetAffectedLocations(location).empty());
        EXPECT_TRUE(interstitial->GetAffectedLocations(location).empty());
    }
}

// The first load runs from 0 s and the second from 1 s, so at 2.15 s the first is done and the
// second is not; at 3.15 s both are. The third load begins after that and takes the longer time:
// still pending after 4.9 s, done after 5.2 s.
TEST_F(TestNetworks, TheFirstLoadsTakeTwoSecondsAndLaterOnesFive) {
    events.Watch(*interstitial);
    auto first = interstitial->PrepareAd(pack);
    Seconds(1);
    // Begun before the first load ended: also 2 s.
    auto second = interstitial->PrepareAd(album);
    std::string availableBeforeResolved;
    // The handler copies the event list at the moment the promise resolves, which shows the order
    // of the two: this adapter raises "available" first and resolves afterwards.
    first.Then([&] { availableBeforeResolved = events.Joined(); }).Done();
    Seconds(1.15);
    EXPECT_EQ(OutcomeOf(first), "resolved");
    EXPECT_EQ(availableBeforeResolved, "available HomeScreen~Pack");
    EXPECT_EQ(OutcomeOf(second), "pending");
    Seconds(1);
    EXPECT_EQ(OutcomeOf(second), "resolved");
    auto later = interstitial->PrepareAd(pack);
    Seconds(4.9);
    EXPECT_EQ(OutcomeOf(later), "pending");
    Seconds(0.3);
    EXPECT_EQ(OutcomeOf(later), "resolved");

    // The rewarded adapter resolves before it reports, and has its own first load.
    ads_test::AdapterEvents rewardedEvents;
    rewardedEvents.Watch(*rewarded);
    auto load = rewarded->PrepareAd(pack);
    // The start value is not the empty string, so the later comparison with "" also proves that
    // the handler ran.
    std::string availableWhenResolved = "unset";
    load.Then([&] { availableWhenResolved = rewardedEvents.Joined(); }).Done();
    Seconds(2.15);
    EXPECT_EQ(availableWhenResolved, "");
    EXPECT_EQ(rewardedEvents.Joined(), "available HomeScreen~Pack");
}

struct PopupCase {
    const char* name;
    double closeAfter;  // seconds of unscaled time before the close button
    // Holds the events that come after the three which the show raises at its start.
    const char* raised;
};

class TestNetworksPopup : public TestNetworks, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(TestNetworksPopup, TheRewardIsEarnedOnlyWhenTheCountdownRanOutAlsoWhileTheGameIsStopped) {
    const PopupCase& c = GetParam();
    events.Watch(*rewarded);
    // Scaled time stands still at 0. A countdown that used it would stay at 05, and the case that
    // waits 6 s would never reach "OK!".
    engine::Time::SetTimeScale(0);
    auto shown = rewarded->ShowAd(pack);
    // No frame has passed since the call, so these three events are raised inside ShowAd itself.
    EXPECT_EQ(events.Joined(), "opened, started, unavailable HomeScreen~Pack");
    EXPECT_TRUE(Popup()->gameObject()->activeSelf());
    EXPECT_EQ(Label(), "05");
    // One show at a time.
    EXPECT_EQ(OutcomeOf(interstitial->ShowAd(album)), std::string("rejected: ") + kl::KLDummyAd::POPUP_BUSY);
    Seconds(c.closeAfter);
    // The countdown lasts 5 s and the 0.2 s leaves room for the frame steps. The case of 2 s skips
    // this check, because its label still shows a number.
    if (c.closeAfter > 5.2) {
        EXPECT_EQ(Label(), "OK!");
    }
    Close();
    h.Step(2, DT);
    // The promise resolves for an early close as well, so a caller can't tell from it whether the
    // reward was earned; the "rewarded" event alone says that.
    EXPECT_EQ(OutcomeOf(shown), "resolved");
    EXPECT_EQ(events.Joined(), std::string("opened, started, unavailable HomeScreen~Pack, ") + c.raised);
    EXPECT_FALSE(Popup()->gameObject()->activeSelf());
    // The time scale is set through a static function, so it is put back here for the code that
    // runs next.
    engine::Time::SetTimeScale(1);
}

INSTANTIATE_TEST_SUITE_P(Closes, TestNetworksPopup,
                         ::testing::Values(PopupCase{"DuringTheCountdown", 2, "ended HomeScreen~Pack, closed HomeScreen~Pack"},
                                           PopupCase{"AfterOk", 6,
                                                     "ended HomeScreen~Pack, rewarded HomeScreen~Pack, closed HomeScreen~Pack"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TestNetworks, TheCountdownShowsWholeSecondsAndAZeroLengthOneIsFullAtOnce) {
    // A share of the remaining time has no value when the length is 0, so this pins what must come
    // out: the label goes straight to "OK!" and the bar is exactly 0.
    Popup()->adTime = 0;
    auto shown = interstitial->ShowAd(album);
    h.Step(2, DT);
    EXPECT_EQ(Label(), "OK!");
    EXPECT_EQ(Popup()->progressBar->fillAmount(), 0.f);
    // The first show has to end before the next ShowAd below, since a popup that is still open
    // would refuse it.
    Close();
    h.Step(2, DT);
    EXPECT_EQ(OutcomeOf(shown), "resolved");

    // After 2.5 s of 5 s, about 2.5 s are left: the label reads 02, not 03, and the bar is half
    // full. The tolerance of 0.03 equals 0.15 s of the countdown.
    Popup()->adTime = 5;
    interstitial->ShowAd(album);
    Seconds(2.5);
    EXPECT_EQ(Label(), "02");
    EXPECT_NEAR(Popup()->progressBar->fillAmount(), 0.5f, 0.03f);
}

TEST_F(TestNetworks, TheNativeTestNetworkFillsAnyViewAtOnce) {
    events.Watch(*native);
    native->PrepareAd(pack);
    EXPECT_EQ(events.Take(), "available HomeScreen~Pack");
    // The location is available already, so preparing it again raises no second event.
    native->PrepareAd(pack);
    EXPECT_EQ(events.Take(), "");

    engine::GameObject* root = engine::ui::CreateElement("NativeView");
    auto* view = root->AddComponent<kl::NativeAdObject>();
    view->Title = engine::Ref<engine::Text>(engine::ui::CreateElement("Title", root->transform())->AddComponent<engine::Text>());
    view->IconImage =
        engine::Ref<engine::Image>(engine::ui::CreateElement("Icon", root->transform())->AddComponent<engine::Image>());
    view->AdChoicesImage =
        engine::Ref<engine::Image>(engine::ui::CreateElement("Choices", root->transform())->AddComponent<engine::Image>());
    view->CallToActionButton =
        engine::Ref<engine::Button>(engine::ui::CreateElement("Cta", root->transform())->AddComponent<engine::Button>());
    engine::Ref<kl::NativeAdObject> ref(view);
    // Never prepared there: still shown, then unavailable.
    EXPECT_EQ(native->ShowAd(album, ref), ref);
    EXPECT_EQ(events.Take(), "unavailable AlbumScreen|HomeScreen");
    EXPECT_EQ(view->Title->text(), kl::NativeDummyWrapper::DUMMY_TITLE);
    ASSERT_NE(view->IconImage->sprite(), nullptr);
    EXPECT_EQ(view->IconImage->sprite()->texture()->width(), 64);
    EXPECT_EQ(view->AdChoicesImage->sprite(), nullptr);
    native->ClearAd(album);
    EXPECT_EQ(view->IconImage->sprite(), nullptr);
    // Clearing a location whose view was already cleared must be harmless.
    native->ClearAd(album);
    // The pack location was prepared above, so the empty view reference is the one reason for this
    // refusal.
    EXPECT_EQ(ads_test::ParamNameOf([&] { native->ShowAd(pack, {}); }), "adObject");
}

}  // namespace
