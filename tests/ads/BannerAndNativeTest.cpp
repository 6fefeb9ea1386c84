// The banner mediator (networks asked in a drawn order until one shows; the visible one hidden on
// request; impression counts) and the native mediator (the location's networks asked in filter
// order to fill the game's view) with the native view itself.

#include <gtest/gtest.h>

#include "ads/MediationTestSupport.h"
#include "ads/NativeAdObject.h"
#include "ads/SimpleBannerAdNetworkMediator.h"
#include "ads/SimpleNativeMediator.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/ui/RectTransform.h"

namespace {

using ads_test::Loc;
using ads_test::Net;
using ads_test::Type;
using kl::AdLocation;
using kl::BannerPosition;

class FakeBanner : public kl::IBannerAdNetworkWrapper {
public:
    explicit FakeBanner(std::string id) : id_(std::move(id)) {}
    const kl::AdNetworkId& NetworkId() const override { return id_; }
    // The location is noted before the refusal, so shows lists the failed requests too. The
    // promise is already settled when it is returned.
    async::Promise<void> ShowAd(const AdLocation& location, BannerPosition) override {
        shows.push_back(location);
        if (refuses) return async::Promise<void>::Rejected(std::runtime_error(id_.Id() + " has no banner"));
        return async::Promise<void>::Resolved();
    }
    void HideAd() override { ++hides; }
    ClickedEvent& AdClicked() override { return clicked_; }

    bool refuses = false;
    std::vector<AdLocation> shows;
    int hides = 0;

private:
    kl::AdNetworkId id_;
    ClickedEvent clicked_;
};

class Banners : public ads_test::MediationFixture {
protected:
    // Both locations share one filter, so what a test expects does not depend on whether the album
    // or the default is used, except through the location itself.
    void Init(kl::AdNetworkFilter filter) {
        kl::AdLocationsConfig locations;
        locations.Set(defaultScreen, Loc({.filter = filter}));
        locations.Set(album, Loc({.filter = filter}));
        mediator->Init(Type(locations), {first, second});
    }
    std::shared_ptr<FakeBanner> first = std::make_shared<FakeBanner>("first");
    std::shared_ptr<FakeBanner> second = std::make_shared<FakeBanner>("second");
    // Only constructed here; a test calls Init itself, which lets the first one look at the
    // mediator before it.
    std::shared_ptr<kl::SimpleBannerAdNetworkMediator> mediator =
        std::make_shared<kl::SimpleBannerAdNetworkMediator>(std::make_shared<kl::QueueGeneratorFactory>(), session, analytics);
};

// Without Init there is no network to ask, and the show leaves no event either, not even a lost
// impression.
TEST_F(Banners, BeforeInitAShowDoesNothing) {
    mediator->ShowAd(album, BannerPosition::BOTTOM);
    EXPECT_TRUE(first->shows.empty());
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_TRUE(mediator->GetNetworks().empty());
}

// HomeScreen is not configured, so the networks are asked at the default location, while the event
// keeps the game's own name in game_location.
TEST_F(Banners, ARefusingNetworkIsFollowedByTheNextInTheOrder) {
    first->refuses = true;
    Init({{"first", Net(0, 1)}, {"second", Net(0, 2)}});
    const AdLocation home("HomeScreen");
    mediator->ShowAd(home, BannerPosition::TOP);
    EXPECT_EQ(first->shows, (std::vector<AdLocation>{defaultScreen}));
    EXPECT_EQ(second->shows, (std::vector<AdLocation>{defaultScreen}));
    const auto* impression = Find("kl_ads_impression");
    ASSERT_NE(impression, nullptr);
    EXPECT_EQ(impression->Value("kadnetwork"), "second");
    // The order counts the place among the networks asked: the first refused, so the one that
    // showed is number 2.
    EXPECT_EQ(impression->Value("kadnetwork_order"), "2");
    EXPECT_EQ(impression->Value("game_location"), "HomeScreen");
    EXPECT_EQ(impression->Value("kadsession_order"), "1");
    EXPECT_TRUE(log.Contains("No ad network configured for location HomeScreen. Using default instead."));
}

TEST_F(Banners, WhenEveryNetworkRefusesTheFirstFailureIsLoggedAndTheImpressionLost) {
    first->refuses = second->refuses = true;
    Init({{"first", Net(0, 1)}, {"second", Net(0, 2)}});
    mediator->ShowAd(album, BannerPosition::BOTTOM);
    // Only the first refusal is logged, even though both networks were asked and failed. The
    // single event is the lost impression, so a failed show is not also counted as shown.
    EXPECT_EQ(log.Count("first has no banner"), 1);
    EXPECT_EQ(log.Count("second has no banner"), 0);
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"kl_ads_lost_impression"}));
}

TEST_F(Banners, LocationsNamingOnlyUnregisteredNetworksShowNothing) {
    Init({{"ghost", Net(1, 1)}});
    // The unknown name stands in the filters of two locations, the album and the default, and is
    // reported once for each.
    EXPECT_EQ(log.Count("Non-existent network in placement filter: ghost"), 2);
    mediator->ShowAd(album, BannerPosition::BOTTOM);
    // Unknown networks are dropped at Init, so the show finds an empty list. It still ends in a
    // lost impression instead of passing silently.
    EXPECT_TRUE(log.Contains("No more ad networks available for location AlbumScreen|HomeScreen for 0 networks"));
    EXPECT_EQ(Count("kl_ads_lost_impression"), 1);
}

TEST_F(Banners, ANewBannerHidesTheOtherNetworksButNotItsOwn) {
    Init({{"first", Net(0, 1)}, {"second", Net(0, 2)}});
    // Nothing is visible yet, so this call must reach no network; the count of zero below covers
    // it as well.
    mediator->HideAd();
    mediator->ShowAd(album, BannerPosition::BOTTOM);
    mediator->ShowAd(album, BannerPosition::BOTTOM);
    // The same network showed twice. Hiding it before or after its second show could remove the
    // new banner.
    EXPECT_EQ(first->hides, 0);
    first->refuses = true;
    mediator->ShowAd(album, BannerPosition::BOTTOM);
    // The second network took over after the refusal, so the first, whose banner was still up, is
    // hidden once.
    EXPECT_EQ(first->hides, 1);
    mediator->HideAd();
    mediator->HideAd();
    // The first HideAd forgets the visible network, so the second one has nothing left to hide.
    EXPECT_EQ(second->hides, 1);
}

TEST_F(Banners, ANewSessionRestartsTheSessionCountsOnly) {
    Init({{"first", Net(1, 1)}});
    mediator->ShowAd(album, BannerPosition::BOTTOM);
    mediator->ShowAd(album, BannerPosition::BOTTOM);
    session->Start();
    mediator->ShowAd(album, BannerPosition::BOTTOM);
    // The index counts from zero, so 2 picks the impression made after the new session. Two shows
    // came before it: both session counts begin again at 1, while the user's count goes on to 3.
    const auto* third = Find("kl_ads_impression", 2);
    EXPECT_EQ(third->Value("kadsession_order"), "1");
    EXPECT_EQ(third->Value("kadsession_loc_order"), "1");
    EXPECT_EQ(third->Value("kaduser_order"), "3");
    // Shut down, it hears no more sessions.
    mediator->Shutdown();
    session->Start();
    // Had the mediator still been subscribed, this session start would have set the count back to
    // 0.
    EXPECT_EQ(mediator->SessionImpressions(), 1);
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::SimpleBannerAdNetworkMediator(nullptr, session, analytics); }),
              "queueGeneratorFactory");
    EXPECT_EQ(ads_test::ParamNameOf(
                  [&] { kl::SimpleBannerAdNetworkMediator(std::make_shared<kl::QueueGeneratorFactory>(), session, nullptr); }),
              "analytics");
}

// ---- native ----

class FakeNative : public kl::INativeNetwork {
public:
    explicit FakeNative(std::string id) : id_(std::move(id)) {}
    const kl::AdNetworkId& NetworkId() const override { return id_; }
    engine::Ref<kl::NativeAdObject> ShowAd(const AdLocation& location, engine::Ref<kl::NativeAdObject> view) override {
        shows.push_back(location);
        // A null view tells the mediator that this network has no advert and the next one may be
        // tried.
        if (!ready) return nullptr;
        // Showing uses the advert up, so the location is reported as unavailable before the view
        // is returned.
        Available(location, false);
        return view;
    }
    void ClearAd(const AdLocation& location) override { clears.push_back(location); }
    void PrepareAd(const AdLocation& location) override {
        prepares.push_back(location);
        // The request is noted before the throw, so tests can count the attempts that failed.
        if (failsToPrepare)
            throw kl::ArgumentException("Screen: " + location.Name() + " does not exist in the current configuration");
        // Availability is announced from inside PrepareAd, so a listener has to subscribe before
        // it asks for the advert, or it misses this event.
        if (ready) Available(location, true);
    }
    AvailabilityEvent& AdAvailabilityChanged() override { return availability; }
    NativeEvent& AdLoaded() override { return loaded; }
    NativeEvent& AdLoadFailed() override { return loadFailed; }
    NativeEvent& AdImpression() override { return impression; }
    NativeEvent& AdImpressionFailed() override { return impressionFailed; }
    NativeEvent& AdClicked() override { return clicked; }

    void Available(const AdLocation& location, bool available) {
        availability.Raise(*this, kl::AdAvailabilityChangedEventArgs(location, available));
    }

    bool ready = false;
    bool failsToPrepare = false;
    std::vector<AdLocation> shows, prepares, clears;
    AvailabilityEvent availability;
    NativeEvent loaded, loadFailed, impression, impressionFailed, clicked;

private:
    kl::AdNetworkId id_;
};

class Natives : public ads_test::MediationFixture {
protected:
    Natives() {
        // The object is inactive before the component is added, because the view checks its parts
        // when it wakes and they are not assigned yet. Tests that need an awake view activate it
        // themselves.
        viewObject->SetActive(false);
        view = viewObject->AddComponent<kl::NativeAdObject>();
    }
    void Init(std::vector<std::shared_ptr<kl::INativeNetwork>> networks) {
        kl::AdLocationsConfig locations;
        // The album names only fan, the default names fan and then test, and outsider is named
        // nowhere. The tests below rest on these three cases.
        locations.Set(album, Loc({.filter = {{"fan", Net(1, 1)}}}));
        locations.Set(defaultScreen, Loc({.filter = {{"fan", Net(1, 1)}, {"test", Net(1, 1)}}}));
        mediator.Init(Type(locations), networks);
    }
    std::shared_ptr<FakeNative> fan = std::make_shared<FakeNative>("fan");
    std::shared_ptr<FakeNative> test = std::make_shared<FakeNative>("test");
    std::shared_ptr<FakeNative> outsider = std::make_shared<FakeNative>("outsider");
    kl::SimpleNativeMediator mediator{analytics};
    engine::GameObject* viewObject = engine::GameObject::Create("NativeView");
    engine::Ref<kl::NativeAdObject> view;
};

// A mediator without Init returns no view and reports nothing available instead of failing.
TEST_F(Natives, WithoutNetworksNothingIsShown) {
    EXPECT_FALSE(mediator.ShowAd(album, view, nullptr));
    EXPECT_FALSE(mediator.HasAvailableAd(album));
}

TEST_F(Natives, InitPreparesEachNetworkAtTheLocationsThatNameIt) {
    // One network throwing at both of its locations must not stop the others: each failure is
    // logged, two in all, and test is still prepared.
    fan->failsToPrepare = true;
    Init({fan, test, outsider});
    EXPECT_EQ(fan->prepares, (std::vector<AdLocation>{album, defaultScreen}));
    EXPECT_EQ(test->prepares, (std::vector<AdLocation>{defaultScreen}));
    EXPECT_TRUE(outsider->prepares.empty());
    EXPECT_EQ(log.Count("The network fan cannot prepare an advert at"), 2);
}

TEST_F(Natives, AShowAsksTheLocationsNetworksInFilterOrderUntilOneFillsTheView) {
    test->ready = true;
    outsider->ready = true;
    // The networks are registered in another order than the filter's, with a ready one the filter
    // does not name in front. Asking in registration order would reach outsider first.
    Init({outsider, fan, test});
    const AdLocation home("HomeScreen");
    EXPECT_TRUE(mediator.HasAvailableAd(home));
    engine::Ref<kl::NativeAdObject> shown = mediator.ShowAd(home, view, nullptr);
    EXPECT_EQ(shown.get(), view.get());
    // fan is first in the filter and is asked although it has nothing; its null answer passes the
    // turn to test.
    EXPECT_EQ(fan->shows, (std::vector<AdLocation>{defaultScreen}));
    EXPECT_EQ(fan->prepares.back(), defaultScreen);
    EXPECT_EQ(test->shows, (std::vector<AdLocation>{defaultScreen}));
    EXPECT_TRUE(outsider->shows.empty());
    EXPECT_EQ(test->prepares.back(), defaultScreen);
    // HasAvailableAd and ShowAd both fall back to the default location, yet the fallback is logged
    // only once.
    EXPECT_EQ(log.Count("No ad network configured for location HomeScreen. Using default instead."), 1);
    // Cleared under the game location: the advert shown for it is released.
    mediator.ClearAd(home);
    mediator.ClearAd(home);
    // The game clears under HomeScreen, but the network must hear the location it was asked to
    // show at. The second call is passed on again, so a network can receive a clear for an advert
    // already released.
    EXPECT_EQ(test->clears, (std::vector<AdLocation>{defaultScreen, defaultScreen}));
}

TEST_F(Natives, TheNetworksEventsReachTheAnalyticsWithTheirOwnLocation) {
    // fan is passed twice. The second registration is refused and must not subscribe again, or
    // each event below would be recorded twice, eight in place of four.
    Init({fan, test, fan});
    EXPECT_TRUE(log.Contains("The network fan is registered already"));
    fan->loaded.Raise(*fan, kl::NativeAdEventArgs(album, "load-1", std::chrono::milliseconds(1500)));
    fan->impression.Raise(*fan, kl::NativeAdEventArgs(album, "load-1"));
    fan->clicked.Raise(*fan, kl::NativeAdEventArgs(album, "load-1"));
    // The failure becomes kl_ads_lost_impression, the one event here whose network order is not
    // checked in the loop below.
    fan->impressionFailed.Raise(*fan, kl::NativeAdEventArgs(album, "load-1"));
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"kl_ads_cache_completed", "kl_ads_impression", "kl_ads_impression_clicked",
                                                      "kl_ads_lost_impression"}));
    for (const auto& e : recorder->events) {
        if (e.name != "kl_ads_lost_impression") {
            EXPECT_EQ(e.Value("kadnetwork_order"), "1") << e.name;
        }
        EXPECT_EQ(e.Value("kadlocation"), "AlbumScreen|HomeScreen") << e.name;
    }
    EXPECT_NE(Find("kl_ads_lost_impression")->Value("kimpression_id"), "load-1");
    // The load time of 1500 milliseconds is sent in milliseconds, not converted to seconds.
    EXPECT_EQ(Find("kl_ads_cache_completed")->Value("kcache_load_time"), "1500");
    mediator.ShutDown();
    fan->loaded.Raise(*fan, kl::NativeAdEventArgs(album, "load-2"));
    // After ShutDown the mediator no longer listens, so the raised load adds nothing to the four
    // events.
    EXPECT_EQ(recorder->events.size(), 4u);
}

TEST_F(Natives, TheViewFillsItsLabelsAndReleasesItsAdvertOnce) {
    auto* title = engine::ui::CreateElement("Title", viewObject->transform())->AddComponent<engine::Text>();
    auto* button = engine::ui::CreateElement("Button", viewObject->transform())->AddComponent<engine::Button>();
    // The call-to-action text goes into a Text under the button and not into the button itself, so
    // this child has to exist before Set is called.
    auto* label = engine::ui::CreateElement("Label", button->transform())->AddComponent<engine::Text>();
    view->Title = title;
    view->CallToActionButton = button;
    view->AdChoicesImage = engine::ui::CreateElement("Choices", viewObject->transform())->AddComponent<engine::Image>();
    view->IconImage = engine::ui::CreateElement("Icon", viewObject->transform())->AddComponent<engine::Image>();
    // The parts are assigned before the object wakes, so the check made on waking logs no error.
    viewObject->SetActive(true);
    EXPECT_FALSE(log.HasErrors());
    int released = 0;
    view->Set("Title", "social", "body", "sponsored", "Install", "AdChoices", [&] { ++released; });
    // The second advert replaces the first and brings no release callback of its own, so the later
    // Dispose has nothing further to call.
    view->Set("Again", "", "", "", "Play", "", nullptr);
    EXPECT_EQ(title->text(), "Again");
    EXPECT_EQ(label->text(), "Play");
    view->Dispose();
    engine::DestroyImmediate(viewObject);
    // The first advert passes through a replacement, a Dispose and the destruction of its object,
    // and its callback must run just once over all three. A second run would release the same
    // advert twice.
    EXPECT_EQ(released, 1);
}

// The object is activated with none of its parts assigned. The error names a missing part, which
// tells the author of a view what to connect.
TEST_F(Natives, AViewWithoutItsRequiredPartsIsRefusedWhenItWakes) {
    viewObject->SetActive(true);
    EXPECT_TRUE(log.Contains("Title"));
    EXPECT_TRUE(log.HasErrors());
}

}  // namespace
