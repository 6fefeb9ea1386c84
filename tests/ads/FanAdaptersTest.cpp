// The Audience Network adapters over the SDK stand-in: the initialiser and the consent, one
// pending load per location, advert objects released once, failures during a show, and the
// native adapter's view with its AdChoices image fetched from a loopback server.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <httplib.h>

#include "ads/AdapterTestSupport.h"
#include "ads/AdsTestSupport.h"
#include "ads/FanInitializer.h"
#include "ads/NativeAdObject.h"
#include "ads/NativeFanWrapper.h"
#include "ads/RewardedFanWrapper.h"
#include "data/KLObjectSerializer.h"
#include "platform/engine/http/HttpClient.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/sdk/adverts/AdPlaceholder.h"
#include "platform/sdk/audience_network/AudienceNetwork.h"

namespace {

using ads_test::OutcomeOf;
using sdk::adverts::AdLoadScript;
using sdk::adverts::AdShowScript;
using sdk::audience_network::AudienceNetworkService;

// Turns a JSON object of placement IDs into the location map the adapters take, going through the
// same network configuration the initialiser reads. The object in ids must hold the key that
// belongs to type, such as "nativeIds" for Native, because the lookup's own result is not examined
// here. The local networks object has to outlive the lookup, which receives a pointer into it.
std::shared_ptr<const kl::LocationPlacementIdMap> MapOf(const nlohmann::json& ids, kl::KLAdType type) {
    auto networks = ads_test::Networks({{"facebookaudience", ids}});
    std::shared_ptr<kl::LocationPlacementIdMap::PlacementMap> map;
    kl::LocationPlacementIdMap::TryGetPlacementMapFromNetworkConfig(
        &networks.At(kl::AdNetworkId("facebookaudience")).SpecificInfo(), type, &kl::KLObjectSerializer::Instance(), map);
    return std::make_shared<const kl::LocationPlacementIdMap>(map);
}

class FanAdapters : public ads_test::AdapterFixture {
protected:
    // The service is reached through static functions, so its state is not tied to a fixture
    // object. The tests compare absolute call counts, such as one "Dispose", and therefore need a
    // fresh start each time.
    void SetUp() override { AudienceNetworkService::Configure(nlohmann::json::object()); }

    // HomeScreen~Pack and defaultScreen share placement P1 while Shop has P2 to itself. That lets
    // the tests tell apart effects on a shared placement and effects on an independent one.
    // AlbumScreen is left out on purpose of the lookup failure test.
    std::shared_ptr<kl::RewardedFanWrapper> Rewarded() {
        auto adapter = std::make_shared<kl::RewardedFanWrapper>(
            "facebookaudience",
            MapOf({{"incentivizedInterstitialIds", {{"HomeScreen~Pack", "P1"}, {"defaultScreen", "P1"}, {"Shop", "P2"}}}},
                  kl::KLAdType::Rewarded));
        // Watching starts before the adapter is handed out, so events of the very first
        // preparation are recorded too.
        events.Watch(*adapter);
        return adapter;
    }
    // Constructions are logged under the class name beside ordinary calls, so
    // Calls("RewardedVideoAd") gives the number of advert objects made.
    std::size_t Calls(const std::string& call) { return AudienceNetworkService::CallLog().Count(call); }
};

// One initialiser is run three times: without a configuration, with both advert types and with
// rewarded only. Consent is followed from the Initialize argument into the SDK setting and from
// there into a load.
TEST_F(FanAdapters, TheInitialiserMakesTheNativeAdapterFirstAndHandsTheConsentOnBeforeAnyLoad) {
    kl::FanInitializer initializer;
    // A null configuration still yields a result object, with an empty list, so callers may
    // dereference it without a check.
    EXPECT_TRUE(initializer.Initialize(nullptr, true)->RewardedWrappers().empty());
    EXPECT_TRUE(log.Contains("No config for this network."));

    auto both = ads_test::Networks(
        {{"facebookaudience",
          {{"nativeIds", {{"defaultScreen", "N1"}}}, {"incentivizedInterstitialIds", {{"defaultScreen", "R1"}}}}}});
    auto made = initializer.Initialize(&both, false);
    EXPECT_EQ(made->NativeWrappers().size(), 1u);
    EXPECT_EQ(made->RewardedWrappers().size(), 1u);
    EXPECT_EQ(log.Lines().size() > 0, true);
    EXPECT_EQ(AudienceNetworkService::CallLog().Last("SetAdvertiserTrackingEnabled")->Argument("enabled"), "false");
    // The load records the consent in force when it starts, so the setting has to reach the SDK
    // before this call. Here the false given to Initialize shows up as personalised "false".
    made->RewardedWrappers()[0]->PrepareAd(defaultScreen);
    EXPECT_EQ(AudienceNetworkService::CallLog().Last("LoadAd")->Argument("personalised"), "false");
    // A later change of consent goes straight to the SDK setting, without another Initialize.
    initializer.OnConsentChanged(true);
    EXPECT_TRUE(sdk::audience_network::AdSettings::AdvertiserTrackingEnabled());

    auto rewardedOnly = ads_test::Networks({{"facebookaudience", {{"incentivizedInterstitialIds", {{"defaultScreen", "R1"}}}}}});
    made = initializer.Initialize(&rewardedOnly, true);
    EXPECT_TRUE(made->NativeWrappers().empty());
    EXPECT_TRUE(log.Contains("No network configurations for the network type: Native"));
}

// Two preparations of one location during a single load must share one promise. Otherwise the
// second caller would start a duplicate load or never be answered.
TEST_F(FanAdapters, ALocationStillLoadingWaitsForItsOwnLoadAndIsAvailableOnlyOnceLoaded) {
    auto adapter = Rewarded();
    // The scripted load succeeds after 2 s. The second request comes at 1 s, with the load half
    // done, and the check after a further 1.2 s falls at 2.2 s, just past its end.
    AudienceNetworkService::Script().QueueLoad("P1", AdLoadScript{true, 2});
    auto first = adapter->PrepareAd(pack);
    Seconds(1);
    auto again = adapter->PrepareAd(pack);
    EXPECT_TRUE(first == again);
    EXPECT_EQ(events.Take(), "");
    EXPECT_EQ(Calls("LoadAd"), 1u);
    Seconds(1.2);
    EXPECT_EQ(OutcomeOf(again), "resolved");
    EXPECT_EQ(events.Take(), "available HomeScreen~Pack");
    // With the advert already loaded the promise is resolved without time passing, and the
    // available event is raised again for the new request.
    EXPECT_EQ(OutcomeOf(adapter->PrepareAd(pack)), "resolved");
    EXPECT_EQ(events.Take(), "available HomeScreen~Pack");
}

// The failure at P1 comes at 1 s and the success at P2 at 2 s. At 1.2 s the first caller is
// rejected while the second is still pending, and at 2.2 s the second resolves, so neither result
// leaks to the other caller.
TEST_F(FanAdapters, LoadsAtTwoLocationsSettleEachTheirOwnCaller) {
    auto adapter = Rewarded();
    AudienceNetworkService::Script().QueueLoad("P1", AdLoadScript{false, 1, 1001, "No fill"});
    AudienceNetworkService::Script().QueueLoad("P2", AdLoadScript{true, 2});
    auto atPack = adapter->PrepareAd(pack);
    auto atShop = adapter->PrepareAd(kl::AdLocation("Shop"));
    Seconds(1.2);
    EXPECT_EQ(OutcomeOf(atPack), "rejected: Rewarded video failed to load with error: No fill");
    EXPECT_EQ(OutcomeOf(atShop), "pending");
    Seconds(1);
    EXPECT_EQ(OutcomeOf(atShop), "resolved");
    // The failed advert object is gone (released once); the next preparation makes a new one.
    EXPECT_EQ(Calls("Dispose"), 1u);
    adapter->PrepareAd(pack);
    // Two objects came from the first two preparations and the third replaces the failed one at
    // P1.
    EXPECT_EQ(Calls("RewardedVideoAd"), 3u);
    // The last preparation adds nothing here because no time has passed since it began.
    EXPECT_EQ(events.Take(), "unavailable HomeScreen~Pack, available Shop");
}

// One way a rewarded show can end. The raised text is the complete ordered event list from the
// show request onwards, and outcomeText is how the promise of ShowAd settles. The name becomes
// part of the test name, so it must be unique and free of spaces.
struct FanShowCase {
    const char* name;
    AdShowScript::Outcome outcome;
    const char* raised;
    const char* outcomeText;
};

class FanRewardedShow : public FanAdapters, public ::testing::WithParamInterface<FanShowCase> {};

// Loads an advert, scripts how its show ends, starts it and lets it run out. Whatever the ending,
// the promise must settle and the advert object must be disposed exactly once.
TEST_P(FanRewardedShow, TheShowEndsAtTheCloseOrTheFailureAndItsAdvertIsReleasedOnce) {
    const FanShowCase& c = GetParam();
    auto adapter = Rewarded();
    adapter->PrepareAd(pack);
    Seconds(1.2);
    // Drops the events of the load, so the comparison after the show sees only what the show
    // raised.
    events.Take();
    AdShowScript show;
    show.outcome = c.outcome;
    show.error = "Video broke";
    AudienceNetworkService::Script().QueueShow("P1", show);
    auto shown = adapter->ShowAd(pack);
    // The adapter allows one show at a time. This second request names another location and is
    // turned away, yet it must not disturb the first, whose promise is checked below.
    EXPECT_EQ(OutcomeOf(adapter->ShowAd(defaultScreen)), "rejected: Can't show ad because there is an ad already showing.");
    Seconds(7);
    EXPECT_EQ(events.Joined(), c.raised);
    EXPECT_EQ(OutcomeOf(shown), c.outcomeText);
    EXPECT_EQ(Calls("Dispose"), 1u);
    // Both locations map to P1, so using up the advert at one of them affects the other as well.
    EXPECT_EQ(adapter->GetAffectedLocations(pack), (std::unordered_set<kl::AdLocation>{pack, defaultScreen}));
}

// Closing early resolves the promise like a full watch, but without the rewarded and ended events,
// so a resolved promise alone is no proof of a reward. A failure during the show rejects the
// promise, raises no closed event and uses the same message prefix as a failed load.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, FanRewardedShow,
    ::testing::Values(
        FanShowCase{"Watched", AdShowScript::Outcome::Watch,
                    "unavailable HomeScreen~Pack, opened, started, rewarded HomeScreen~Pack, ended HomeScreen~Pack, "
                    "closed HomeScreen~Pack",
                    "resolved"},
        FanShowCase{"ClosedEarly", AdShowScript::Outcome::CloseEarly,
                    "unavailable HomeScreen~Pack, opened, started, closed HomeScreen~Pack", "resolved"},
        FanShowCase{"FailedWhileShown", AdShowScript::Outcome::Fail, "unavailable HomeScreen~Pack, opened, started",
                    "rejected: Rewarded video failed to load with error: Video broke"}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers the refusals that need no SDK answer and the destruction of the adapter, first during a
// load and then during a show.
TEST_F(FanAdapters, AShowWithoutALoadedAdvertIsRefusedAndAGoneAdapterLeavesNoCallerWaiting) {
    auto adapter = Rewarded();
    EXPECT_EQ(OutcomeOf(adapter->ShowAd(pack)), "rejected: There is no ad loaded for the location HomeScreen~Pack.");
    // A location without a placement is reported by an exception from PrepareAd, not by a rejected
    // promise as in the case above.
    EXPECT_EQ(ads_test::ThrownBy([&] { adapter->PrepareAd(album); }),
              "Screen: AlbumScreen|HomeScreen does not exist in the current configuration");
    auto loading = adapter->PrepareAd(pack);
    // The test drops its reference while the load is under way. Destruction has to reject the
    // pending promise itself, since no later callback will find the adapter.
    adapter.reset();
    EXPECT_EQ(OutcomeOf(loading), "rejected: The network is shut down.");
    EXPECT_EQ(Calls("Dispose"), 1u);
    // Runs past the time the load would have finished, to show that a late SDK answer raises no
    // event for the destroyed adapter.
    Seconds(2);
    EXPECT_EQ(events.Joined(), "");

    // Gone during a show: the show's caller hears, and the shown advert is released once.
    adapter = Rewarded();
    adapter->PrepareAd(pack);
    Seconds(1.2);
    auto shown = adapter->ShowAd(pack);
    adapter.reset();
    EXPECT_EQ(OutcomeOf(shown), "rejected: The network is shut down.");
    // The count is cumulative: one release from the interrupted load and one from this interrupted
    // show. Letting the show's time run out below must not add a third.
    EXPECT_EQ(Calls("Dispose"), 2u);
    Seconds(7);
    EXPECT_EQ(Calls("Dispose"), 2u);
}

// ---- native adverts ----

// Serves the AdChoices picture and a few bad answers.
class PictureServer {
public:
    // The picture is read and all routes are set before the listening thread starts, so the
    // handlers share unchanging data. Construction ends only once the server is running, so a test
    // can request a URL straight away.
    PictureServer() {
        std::ifstream file(std::string(PROJECT_ASSETS_DIR) + "/Resources/DummyAd/NativeIcon.png", std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        png_ = bytes.str();
        // The only route that counts its hits, which lets a test prove that a picture was fetched
        // once.
        server_.Get("/choices.png", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content(png_, "image/png");
        });
        server_.Get("/broken.png",
                    [](const httplib::Request&, httplib::Response& res) { res.set_content("not a picture", "image/png"); });
        // Appends 400 * 1024 = 409600 zero bytes to a good picture. The start is still a valid
        // PNG, so it is the size that gets this answer refused, not its format.
        server_.Get("/huge.png", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(png_ + std::string(400 * 1024, '\0'), "image/png");
        });
        server_.Get("/gone.png", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        // One request per connection, so no idle kept-alive connection holds a server worker when
        // the server stops.
        server_.set_keep_alive_max_count(1);
        // Binding to a free port happens before the thread is started, so port_ is known before
        // Url can be called and parallel runs do not collide.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    // The stop must come first, because it ends the listen loop that join waits for. Leaving the
    // thread unjoined would terminate the process when thread_ is destroyed.
    ~PictureServer() {
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Atomic because the server's threads increment it while the test thread reads it.
    std::atomic<int> hits{0};

private:
    std::string png_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// Adds a native adapter for HomeScreen on placement N1 and the picture server. Real sockets and
// threads are involved here, so the tests wait for downloads with AwaitDownload and not by
// scripted time alone.
class FanNativeThreads : public FanAdapters {
protected:
    void SetUp() override {
        FanAdapters::SetUp();
        kl::NativeFanWrapper::Options options;
        // The test server speaks plain HTTP on the loopback address, which the adapter refuses
        // unless this option is set.
        options.allowLoopbackHttp = true;
        adapter = std::make_shared<kl::NativeFanWrapper>(
            "facebookaudience", MapOf({{"nativeIds", {{"HomeScreen", "N1"}}}}, kl::KLAdType::Native), options);
        events.Watch(*adapter);
    }

    // A view as a game would build it: texts, icon, media, button with a label, AdChoices image.
    engine::Ref<kl::NativeAdObject> View() {
        engine::GameObject* root = engine::ui::CreateElement("NativeView");
        auto* view = root->AddComponent<kl::NativeAdObject>();
        auto text = [&](const char* name) {
            return engine::Ref<engine::Text>(engine::ui::CreateElement(name, root->transform())->AddComponent<engine::Text>());
        };
        view->Title = text("Title");
        view->Body = text("Body");
        view->IconImage =
            engine::Ref<engine::Image>(engine::ui::CreateElement("Icon", root->transform())->AddComponent<engine::Image>());
        view->AdChoicesImage =
            engine::Ref<engine::Image>(engine::ui::CreateElement("Choices", root->transform())->AddComponent<engine::Image>());
        engine::GameObject* button = engine::ui::CreateElement("Cta", root->transform());
        view->CallToActionButton = engine::Ref<engine::Button>(button->AddComponent<engine::Button>());
        // The label is a child of the button, not a field of the view, so the adapter has to find
        // it by searching the button's children.
        engine::ui::CreateElement("Label", button->transform())->AddComponent<engine::Text>();
        return engine::Ref<kl::NativeAdObject>(view);
    }

    // Frames until the HTTP client has answered what is under way.
    void AwaitDownload() {
        auto& client = engine::HttpClient::Shared();
        // Each round waits up to 2 s for the network and then steps a frame so that the completion
        // can be handled. The limit of 50 rounds keeps a stuck request from hanging the test run
        // forever.
        for (int i = 0; i < 50 && client.InFlightCount() > 0; ++i) {
            client.WaitForCompletion(std::chrono::seconds(2));
            h.Step(1, 0.01);
        }
    }

    void Content(const std::string& url, bool click = false) {
        sdk::audience_network::NativeAdContent content;
        content.advertiserName = "Puzzle Land";
        content.body = "Play now";
        content.callToAction = "Install";
        content.adChoicesImageURL = url;
        content.click = click;
        AudienceNetworkService::SetNativeContent("N1", content);
    }

    // Declared before the adapter, so it is destroyed after it and the adapter never outlives its
    // picture source.
    PictureServer server;
    std::shared_ptr<kl::NativeFanWrapper> adapter;
    const kl::AdLocation home{"HomeScreen"};
};

// Follows one advert from load through download and show to its click, and then checks that it
// cannot be shown twice.
TEST_F(FanNativeThreads, AShownAdvertFillsTheViewAndItsAdChoicesImageArrivesFromTheServer) {
    Content(server.Url("/choices.png"), true);
    AudienceNetworkService::Script().QueueLoad("N1", AdLoadScript{true, 1.5});
    adapter->PrepareAd(home);
    // A second preparation while the load runs starts no second load.
    adapter->PrepareAd(home);
    EXPECT_EQ(Calls("NativeAd"), 1u);
    Seconds(1.6);
    EXPECT_EQ(events.Take(), "available HomeScreen, loaded HomeScreen");
    // Measured on the monotonic clock from the load's start.
    EXPECT_NEAR(std::chrono::duration<double>(events.args.back().LoadTime()).count(), 1.5, 0.06);
    // Kept to prove below that the events of the show carry the same request ID as the load they
    // came from.
    const std::string requestId = events.args.back().RequestId();

    auto view = View();
    // The picture is fetched because of the load, before any show, so the sprite is ready when the
    // view is filled.
    AwaitDownload();
    EXPECT_EQ(server.hits.load(), 1);
    EXPECT_EQ(adapter->ShowAd(home, view), view);
    EXPECT_EQ(view->Title->text(), "Puzzle Land");
    EXPECT_EQ(view->CallToActionButton->gameObject()->GetComponentInChildren<engine::Text>()->text(), "Install");
    // An ASSERT, because the next check dereferences the sprite.
    ASSERT_NE(view->AdChoicesImage->sprite(), nullptr);
    EXPECT_EQ(view->AdChoicesImage->sprite()->texture()->width(), 64);
    auto registered = AudienceNetworkService::CallLog().Last("RegisterSceneObjectsForInteraction");
    // View assigns no media field, so "none" is expected there, while the icon it did assign must
    // be registered.
    EXPECT_EQ(registered->Argument("media"), "none");
    EXPECT_NE(registered->Argument("icon"), "none");
    // The impression and the click are looked for after one more frame, since the SDK reports them
    // after ShowAd has returned.
    h.Step();
    EXPECT_EQ(events.Take(), "unavailable HomeScreen, impression HomeScreen, clicked HomeScreen");
    EXPECT_EQ(events.args.back().RequestId(), requestId);
    // The load time belongs to the loaded event; the click that came last carries zero.
    EXPECT_EQ(events.args.back().LoadTime().count(), 0);

    // Shown once only.
    EXPECT_FALSE(adapter->ShowAd(home, View()));
    EXPECT_EQ(events.Take(), "impressionFailed HomeScreen");
}

// One picture answer that must not become a badge. The logged text names the reason, as an empty
// badge looks the same in all cases.
struct PictureCase {
    const char* name;
    const char* path;
    bool useHttps;
    bool loopbackAllowed;
    const char* logged;
};

class FanAdChoicesThreads : public FanNativeThreads, public ::testing::WithParamInterface<PictureCase> {};

// A missing badge must not cost the advert: ShowAd still returns the view, and only the AdChoices
// sprite stays null.
TEST_P(FanAdChoicesThreads, AnAnswerThatIsNotAUsablePictureLeavesTheBadgeEmpty) {
    const PictureCase& c = GetParam();
    kl::NativeFanWrapper::Options options;
    options.allowLoopbackHttp = c.loopbackAllowed;
    // Replaces the adapter made in SetUp so that the case's own loopback option applies. It is not
    // watched, because this test reads the log and the view, not the events.
    adapter = std::make_shared<kl::NativeFanWrapper>(
        "facebookaudience", MapOf({{"nativeIds", {{"HomeScreen", "N1"}}}}, kl::KLAdType::Native), options);
    std::string url = server.Url(c.path);
    if (c.useHttps) url = "https://ads.example.invalid" + std::string(c.path);
    Content(url);
    adapter->PrepareAd(home);
    Seconds(1.2);
    AwaitDownload();
    auto view = View();
    ASSERT_EQ(adapter->ShowAd(home, view), view);
    // Waits again after the show, so that a picture arriving late could not go unnoticed by the
    // null check.
    AwaitDownload();
    EXPECT_EQ(view->AdChoicesImage->sprite(), nullptr);
    EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
}

// The first case requests the good picture and is refused for its address alone. The other three
// reach the server and fail on content, size and status, where the last two share one log message.
INSTANTIATE_TEST_SUITE_P(Answers, FanAdChoicesThreads,
                         ::testing::Values(PictureCase{"PlainHttpInThePlayedGame", "/choices.png", false, false,
                                                       "has an address that is not allowed"},
                                           PictureCase{"NotAPicture", "/broken.png", false, true, "could not be decoded"},
                                           PictureCase{"OverTheCap", "/huge.png", false, true, "could not be downloaded"},
                                           PictureCase{"NotFound", "/gone.png", false, true, "could not be downloaded"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Goes through the rest of an advert's life: a picture arriving after the show, release by the
// view, a repeated clear, and the retry after a failed load.
TEST_F(FanNativeThreads, TheBadgeOfTheBoundAdvertAppearsWhenItArrivesAndEveryAdvertIsReleasedOnce) {
    Content(server.Url("/choices.png"));
    adapter->PrepareAd(home);
    Seconds(1.2);
    // Shown before its picture has arrived: no badge yet (not an older advert's), then its own.
    auto view = View();
    ASSERT_EQ(adapter->ShowAd(home, view), view);
    EXPECT_EQ(view->AdChoicesImage->sprite(), nullptr);
    AwaitDownload();
    EXPECT_NE(view->AdChoicesImage->sprite(), nullptr);

    // The view goes first: the advert is released by it, and clearing later releases nothing more.
    engine::DestroyImmediate(view->gameObject());
    EXPECT_EQ(Calls("Dispose"), 1u);
    adapter->ClearAd(home);
    adapter->ClearAd(home);
    EXPECT_EQ(Calls("Dispose"), 1u);

    // A failed load is tried again 30 s later with a new advert object.
    AudienceNetworkService::Script().QueueLoad("N1", AdLoadScript{false, 0.5, 1001, "No fill"});
    adapter->PrepareAd(home);
    Seconds(0.6);
    EXPECT_NE(events.Joined().find("loadFailed HomeScreen"), std::string::npos);
    // Taken as a baseline because earlier loads in this test have already made advert objects.
    const std::size_t made = Calls("NativeAd");
    Seconds(29);
    EXPECT_EQ(Calls("NativeAd"), made);
    Seconds(1.5);
    EXPECT_EQ(Calls("NativeAd"), made + 1);
    // An empty view reference is a caller's mistake and is thrown with the parameter's name,
    // unlike a missing advert, which gives an empty result and an event.
    EXPECT_EQ(ads_test::ParamNameOf([&] { adapter->ShowAd(home, {}); }), "adObject");
}

}  // namespace
