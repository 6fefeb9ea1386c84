// The ads module: its assembly when the configuration arrives (or not), the trimming of networks
// without adapters, failures that stop nothing, the consent the networks get, a reset, and the
// rewarded road from the game's request to the saved history over scripted networks.

#include <gtest/gtest.h>

#include "ads/AdCriteriaFactory.h"
#include "ads/Ads.h"
#include "ads/IRewardedAdRequest.h"
#include "ads/IRewardedObject.h"
#include "ads/MediationTestSupport.h"
#include "engagement/IPrivacyPolicy.h"
#include "hub/KLApp.h"
#include "hub/KLArguments.h"

namespace {

using ads_test::Answer;
using ads_test::FakeInterstitial;
using ads_test::FakeRewarded;
using ads_test::Loc;
using ads_test::Net;
using ads_test::Type;
using kl::AdLocation;
using kl::KLAdType;

// With hold off, the callback runs inside GetConfigAsync, so Initialize has its answer before it
// returns. With hold on, the callbacks queue in held, and a test can answer them late, one by one
// and after a shutdown.
class FakeConfigProvider : public kl::IAdsConfigProvider {
public:
    void GetConfigAsync(Callback callback) override {
        ++asks;
        if (hold) {
            held.push_back(std::move(callback));
        } else {
            callback(config);
        }
    }
    // Null until a test sets it, which is how the absence of a configuration is played. The module
    // receives this same object and trims its filters in place, so tests read the outcome through
    // this pointer.
    std::shared_ptr<kl::AdsConfig> config;
    bool hold = false;
    std::vector<Callback> held;
    int asks = 0;
};

// Assigning consented directly changes the answer silently, as when a stored answer is loaded;
// SetConsent also tells the subscribers.
class FakePrivacyPolicy : public kl::IPrivacyPolicy {
public:
    bool HasConsented() const override { return consented; }
    void SetConsent(bool agree) override {
        // The answer is stored before the event is raised, so a subscriber that asks HasConsented
        // from its handler sees the new value.
        consented = agree;
        changed.Raise(agree);
    }
    void OpenPrivacyPolicy() override {}
    void OpenTermsOfService() override {}
    ConsentChangedEvent& ConsentChanged() override { return changed; }
    bool consented = false;
    ConsentChangedEvent changed;
};

// A network's initialiser handing out the adapters the test made.
class ScriptedInitializer : public kl::IAdNetworkInitializer {
public:
    explicit ScriptedInitializer(std::string id) : id(std::move(id)) {}
    std::string NetworkID() const override { return id; }
    std::shared_ptr<kl::AdNetworkWrappers> Initialize(const kl::AdsConfig::NetworkParametersMap*, bool hasConsented) override {
        // The consent is noted before the possible throw, so a failing start still counts as a
        // call. The same adapters object is returned on each call, so a second module in one test
        // gets the same fakes as the first.
        consents.push_back(hasConsented);
        if (fails) throw std::runtime_error("no app key");
        return adapters;
    }
    void OnConsentChanged(bool hasConsented) override { laterConsents.push_back(hasConsented); }

    std::string id;
    std::shared_ptr<kl::AdNetworkWrappers> adapters = std::make_shared<kl::AdNetworkWrappers>();
    bool fails = false;
    // consents grows with each Initialize and laterConsents with each change reported afterwards,
    // so their sizes also tell how often the initialiser was called.
    std::vector<bool> consents, laterConsents;
};

// A test first fills the adapters and provider->config, then calls MakeModule and then Initialize.
// Adapters added after Initialize would miss the step that decides which networks stay in the
// filters.
class AdsModule : public ads_test::MediationFixture {
protected:
    // A configuration with every type: rewarded at the pack, interstitials at the album, natives and
    // banners at "defaultScreen", all over "supersonic" and "vungle".
    static std::shared_ptr<kl::AdsConfig> Config(std::optional<kl::AdCapParameters> rewardedCap = std::nullopt,
                                                 std::vector<KLAdType> types = {KLAdType::Rewarded, KLAdType::Interstitial,
                                                                                KLAdType::Native, KLAdType::Banner}) {
        // The parameters are empty but the entries must exist: with an empty map and a Local
        // origin no initialiser runs at all.
        kl::AdsConfig::NetworkParametersMap networks;
        networks.Set("supersonic", kl::AdNetworkParameters({}));
        networks.Set("vungle", kl::AdNetworkParameters({}));
        kl::AdsConfig::MediationConfigsMap mediation;
        for (KLAdType type : types) {
            kl::AdLocationsConfig locations;
            // A lambda, so that each location gets a filter of its own and trimming one type
            // leaves the filters of the others as they were.
            auto filter = [] { return kl::AdNetworkFilter{{"supersonic", Net(1, 1)}, {"vungle", Net(1, 2)}}; };
            if (type == KLAdType::Rewarded)
                locations.Set(AdLocation("HomeScreen~Pack"), Loc({.filter = filter(), .cap = rewardedCap}));
            if (type == KLAdType::Interstitial) locations.Set(AdLocation("AlbumScreen|HomeScreen"), Loc({.filter = filter()}));
            // The default location is present for each type asked for. With all four types this
            // gives two locations for rewarded, two for interstitial and one each for native and
            // banner; later counts of loads rest on these numbers. Only rewarded locations take
            // the cap.
            locations.Set(AdLocation::Default(),
                          Loc({.filter = filter(), .cap = type == KLAdType::Rewarded ? rewardedCap : std::nullopt}));
            mediation.Set(type, Type(locations));
        }
        // A new object on each call. Initialize removes networks from the filters of the
        // configuration it is given, so a test that starts a second module with full filters has
        // to call Config again.
        return std::make_shared<kl::AdsConfig>(networks, "Test_Ads_Config", mediation);
    }

    // Builds new factories and a new module over the fixture's shared parts: provider,
    // initialisers, privacy, clock, timers, store and session. A second call in one test therefore
    // finds the history the store already holds. Nothing starts until Initialize.
    std::shared_ptr<kl::Ads> MakeModule(kl::AdsConfigOrigin origin = kl::AdsConfigOrigin::Local) {
        networkFactory = std::make_shared<kl::KLAdNetworkFactory>(
            privacy, std::vector<std::shared_ptr<kl::IAdNetworkInitializer>>{supersonic, vungle}, origin);
        auto mediatorFactory =
            std::make_shared<kl::AdMediatorFactory>(arguments, analytics, kl::AdMediatorFactory::Services{time, timers, store});
        return std::make_shared<kl::Ads>(provider, networkFactory, mediatorFactory, session);
    }
    // The module's current filter of a location.
    std::vector<std::string> Filter(KLAdType type, const AdLocation& location) {
        // Reads the provider's configuration and not the module, which works because the module
        // trims that very object. The ids come back in filter order.
        std::vector<std::string> ids;
        for (const auto& [id, values] :
             provider->config->MediationConfigs().At(type).LocationsConfig().At(location).NetworkFilter())
            ids.push_back(id.Id());
        return ids;
    }

    std::shared_ptr<FakeConfigProvider> provider = std::make_shared<FakeConfigProvider>();
    std::shared_ptr<FakePrivacyPolicy> privacy = std::make_shared<FakePrivacyPolicy>();
    std::shared_ptr<ScriptedInitializer> supersonic = std::make_shared<ScriptedInitializer>("supersonic");
    std::shared_ptr<ScriptedInitializer> vungle = std::make_shared<ScriptedInitializer>("vungle");
    std::shared_ptr<kl::KLArguments> arguments = std::make_shared<kl::KLArguments>();
    std::shared_ptr<kl::KLAdNetworkFactory> networkFactory;
    std::shared_ptr<kl::Ads> ads;
};

// Only one rewarded adapter exists, so the rewarded and interstitial filters shrink to the
// networks that have an adapter of their type, while the native and banner filters keep both
// names.
TEST_F(AdsModule, TheConfigurationBuildsTheMediatorsAndOnlyTheNetworksWithAdaptersStay) {
    auto rewarded = std::make_shared<FakeRewarded>("supersonic");
    supersonic->adapters->Add(std::static_pointer_cast<kl::IRewardedNetwork>(rewarded));
    provider->config = Config();
    ads = MakeModule();
    // Construction alone asks for nothing: the module is not ready and has no mediators until
    // Initialize.
    EXPECT_FALSE(ads->Initialized());
    EXPECT_FALSE(ads->Rewarded());
    ads->Initialize();
    EXPECT_TRUE(ads->Initialized());
    ASSERT_TRUE(ads->Rewarded() && ads->Interstitial() && ads->Native() && ads->Banner());
    EXPECT_EQ(ads->RewardedDevMediator(), std::static_pointer_cast<kl::IRewardedDevMediator>(
                                              std::static_pointer_cast<kl::IRewardedMediator>(ads->RewardedDevMediator())));
    EXPECT_EQ(ads->RewardedDevMediator()->AdNetworks()->size(), 1u);
    EXPECT_EQ(Filter(KLAdType::Rewarded, pack), (std::vector<std::string>{"supersonic"}));
    EXPECT_TRUE(Filter(KLAdType::Interstitial, album).empty());
    EXPECT_EQ(Filter(KLAdType::Native, defaultScreen), (std::vector<std::string>{"supersonic", "vungle"}));
    EXPECT_EQ(Filter(KLAdType::Banner, defaultScreen), (std::vector<std::string>{"supersonic", "vungle"}));
    EXPECT_TRUE(log.Contains("Creating mediators"));
    // Both initialisers run, including the one that hands out no adapter; the trimming comes after
    // them and depends on what they returned.
    EXPECT_EQ(log.Count("Initialize Network: "), 2);
    Seconds(0.5);
    // The adapter's network is left in the filters of two rewarded locations, the pack and the
    // default one, and each asks it for one load: 1 + 1 = 2.
    EXPECT_EQ(rewarded->prepares.size(), 2u);
}

// The rewarded mediator is created although its type is not configured, so the game can call it
// without a null check.
TEST_F(AdsModule, ATypeMissingFromTheConfigurationLeavesItsMediatorUnsetUp) {
    provider->config = Config(std::nullopt, {KLAdType::Interstitial});
    ads = MakeModule();
    ads->Initialize();
    ASSERT_TRUE(ads->Rewarded());
    std::vector<std::string> journal;
    auto request = ads->Rewarded()->GetRewardedAdRequest(
        pack, [&](const std::shared_ptr<kl::IRewardedObject>&) { journal.push_back("valid"); }, [] {},
        [&] { journal.push_back("finished"); });
    // With no rewarded location set up the request cannot be filled. Cancelling it still reports
    // finished, and exactly once, so a caller waiting for the end of its request is released.
    request->Cancel();
    EXPECT_EQ(journal, (std::vector<std::string>{"finished"}));
    EXPECT_TRUE(recorder->events.empty());
}

// The provider's config stays null here. The module must still become ready, or a game waiting for
// it would hang.
TEST_F(AdsModule, WithoutAConfigurationTheMediatorsExistUnsetUpAndTheModuleIsReady) {
    ads = MakeModule();
    ads->Initialize();
    EXPECT_TRUE(ads->Initialized());
    EXPECT_TRUE(log.Contains("[Ads] Failed to get ads config. Not enabling network mediators."));
    EXPECT_TRUE(supersonic->consents.empty());
    int closed = 0;
    // A mediator that was not set up calls the close callback at once instead of dropping it, so
    // the game's flow after the advert goes on.
    ads->Interstitial()->ShowAd(album, [&] { ++closed; });
    EXPECT_EQ(closed, 1);
}

// The same empty settings are tried with two origins: Local skips the initialisers, Dummy runs
// them.
TEST_F(AdsModule, WithoutNetworkSettingsNoInitialiserRunsExceptForTheTestNetworks) {
    provider->config = Config();
    provider->config->NetworkParameters().Clear();
    ads = MakeModule();
    ads->Initialize();
    EXPECT_TRUE(log.Contains("[KLAdNetworkFactory] no networks specified"));
    EXPECT_TRUE(supersonic->consents.empty());
    // With no initialiser run there are no adapters, so trimming empties the filter and the
    // location is reported as one that cannot load.
    EXPECT_TRUE(Filter(KLAdType::Rewarded, pack).empty());
    EXPECT_TRUE(log.Contains("No network can fill HomeScreen~Pack (Rewarded): it is not loaded."));

    // A new configuration is needed because the first module has already emptied the filters of
    // the old one.
    provider->config = Config();
    provider->config->NetworkParameters().Clear();
    ads = MakeModule(kl::AdsConfigOrigin::Dummy);
    ads->Initialize();
    // The first module left this list empty, so the single entry belongs to the Dummy start.
    EXPECT_EQ(supersonic->consents.size(), 1u);
}

TEST_F(AdsModule, AFailingStepIsLoggedAndTheRestIsStillSetUp) {
    // One initialiser fails; two networks hand out rewarded adapters with one id, so that
    // mediator cannot be set up; the interstitials still are.
    vungle->fails = true;
    auto interstitial = std::make_shared<FakeInterstitial>("supersonic");
    interstitial->prepareAnswer = Answer::Resolve;
    supersonic->adapters->Add(std::static_pointer_cast<kl::IInterstitialNetwork>(interstitial));
    supersonic->adapters->Add(std::static_pointer_cast<kl::IRewardedNetwork>(std::make_shared<FakeRewarded>("supersonic")));
    supersonic->adapters->Add(std::static_pointer_cast<kl::IRewardedNetwork>(std::make_shared<FakeRewarded>("supersonic")));
    provider->config = Config();
    ads = MakeModule();
    ads->Initialize();
    EXPECT_TRUE(ads->Initialized());
    EXPECT_TRUE(log.Contains("The network vungle could not be initialised: no app key"));
    EXPECT_TRUE(log.Contains("The Rewarded mediator cannot be set up"));
    Seconds(11);
    // Two interstitial locations name the working network, so one successful load for each makes
    // two. A loaded location is not loaded again during these eleven seconds, which would raise
    // the count.
    EXPECT_EQ(interstitial->prepares.size(), 2u);
}

TEST_F(AdsModule, AGameCriterionOfTheWrongKindLeavesNoMediatorsButTheModuleReady) {
    // CanLoadAd permits everything, so the refusal can only come from the kind that Type reports:
    // a Cap criterion in the place meant for the game's own.
    class CapKind : public kl::ILoadAdCriterion {
        kl::LoadCriterionType Type() const override { return kl::LoadCriterionType::Cap; }
        bool CanLoadAd(const AdLocation&, const kl::IReadOnlyMediatorInfoState*) override { return true; }
    };
    // The criterion has to be in the arguments before Initialize, because the mediators are
    // created there.
    arguments->RewardedLoadAdCriterion = std::make_shared<CapKind>();
    provider->config = Config();
    ads = MakeModule();
    ads->Initialize();
    EXPECT_TRUE(ads->Initialized());
    // Creating the mediators fails as a whole, so the getter returns null, unlike a missing
    // configuration, where the mediators exist. The module still counts as ready.
    EXPECT_FALSE(ads->Rewarded());
    EXPECT_TRUE(log.Contains(kl::AdCriteriaFactory::GAME_CRITERIA_ONLY));
}

TEST_F(AdsModule, TheNetworksGetTheConsentOfWhenTheyStartAndEveryLaterAnswer) {
    provider->config = Config();
    ads = MakeModule();
    // The privacy module loads the stored answer after the ads module was made.
    privacy->consented = true;
    ads->Initialize();
    // The policy said false when the module was made and true at Initialize. A value read in the
    // constructor would show up here as false.
    EXPECT_EQ(supersonic->consents, (std::vector<bool>{true}));
    privacy->SetConsent(false);
    privacy->SetConsent(true);
    // Changes are passed on in order and without the starting value, which went to Initialize.
    EXPECT_EQ(vungle->laterConsents, (std::vector<bool>{false, true}));

    // A build without a privacy module tells the networks there is no consent.
    auto alone = std::make_shared<kl::KLAdNetworkFactory>(
        nullptr, std::vector<std::shared_ptr<kl::IAdNetworkInitializer>>{supersonic}, kl::AdsConfigOrigin::Local);
    alone->GetNetworks(&provider->config->NetworkParameters());
    // The second factory uses the same initialiser, so its call is appended to the earlier entry.
    // It passes false although the fixture's policy now says true, because this factory was given
    // no policy.
    EXPECT_EQ(supersonic->consents, (std::vector<bool>{true, false}));
}

TEST_F(AdsModule, AResetShutsEveryMediatorDownAndTheNextConfigurationReplacesThem) {
    auto rewarded = std::make_shared<FakeRewarded>("supersonic");
    // Refused loads keep the pack empty, so the request made below is still open when Shutdown
    // comes.
    rewarded->prepareAnswer = Answer::Reject;
    supersonic->adapters->Add(std::static_pointer_cast<kl::IRewardedNetwork>(rewarded));
    provider->config = Config();
    ads = MakeModule();
    // A shutdown with nothing started must leave the module able to start afterwards.
    ads->Shutdown();
    ads->Initialize();
    // Holding the old mediator keeps it alive, so the new one cannot be allocated at the same
    // address and the comparison at the end tells two objects apart.
    auto first = ads->Rewarded();
    std::vector<std::string> journal;
    ads->Rewarded()->GetRewardedAdRequest(
        pack, [](const std::shared_ptr<kl::IRewardedObject>&) {}, [] {}, [&] { journal.push_back("finished"); });
    Seconds(0.5);
    ads->Shutdown();
    // Shutdown ends the open request itself; without that the game would wait for a mediator that
    // is gone.
    EXPECT_EQ(journal, (std::vector<std::string>{"finished"}));
    EXPECT_FALSE(ads->Rewarded());
    EXPECT_FALSE(ads->Interstitial());
    // A coroutine or subscription left behind would keep the old mediator loading beside its
    // successor. The load count is therefore compared again after a hundred seconds, long enough
    // for a surviving retry to show.
    EXPECT_EQ(kl::KLApp::RoutineManager()->RunningCoroutineCount(), 0);
    EXPECT_EQ(rewarded->AdAvailabilityChanged().SubscriberCount(), 0u);
    std::size_t loads = rewarded->prepares.size();
    Seconds(100);
    EXPECT_EQ(rewarded->prepares.size(), loads);

    // The next start answers later; the module stays ready meanwhile.
    provider->hold = true;
    ads->Initialize();
    EXPECT_TRUE(ads->Initialized());
    // Shutdown comes between two starts, so two callbacks are queued: held[0] belongs to the
    // abandoned start and held[1] to the current one.
    ads->Shutdown();
    ads->Initialize();
    ASSERT_EQ(provider->held.size(), 2u);
    provider->held[0](provider->config);
    // The answer to the abandoned start must be ignored. If it were used, the mediators would be
    // built here and then again by the second answer.
    EXPECT_FALSE(ads->Rewarded());
    provider->held[1](provider->config);
    ASSERT_TRUE(ads->Rewarded());
    EXPECT_NE(ads->Rewarded(), first);
    // One subscriber shows that only one of the two answers attached a mediator to the adapter.
    EXPECT_EQ(rewarded->AdAvailabilityChanged().SubscriberCount(), 1u);
}

// Ten is a lower bound: caps of 3 and 25 give 25, caps of 3 and 7 give 10 since 7 is smaller, and
// no caps give 10.
TEST_F(AdsModule, TheHistoryHoldsTheLargestCapOrTen) {
    struct Case {
        std::vector<int> caps;
        int size;
    };
    for (const Case& c : std::vector<Case>{{{3, 25}, 25}, {{3, 7}, 10}, {{}, 10}}) {
        // The album and default locations made here carry no cap, so the largest cap comes from
        // the locations L0 and L1 added below, or there is none.
        auto config = Config(std::nullopt, {KLAdType::Interstitial});
        auto& locations = config->MediationConfigs().At(KLAdType::Interstitial).LocationsConfig();
        for (std::size_t i = 0; i < c.caps.size(); ++i)
            locations.Set(AdLocation("L" + std::to_string(i)),
                          Loc({.filter = {}, .cap = kl::AdCapParameters(c.caps[i], std::chrono::hours(1))}));
        EXPECT_EQ(kl::AdMediatorFactory::GetMaximumCapSize(config.get()), c.size);
    }
    // A missing configuration gives the same ten, so a history can be created before or without
    // one.
    EXPECT_EQ(kl::AdMediatorFactory::GetMaximumCapSize(nullptr), 10);
}

// Each call passes a single null, so the name in the exception can only point at that argument.
TEST_F(AdsModule, NullPartsAreRefused) {
    auto mediatorFactory = std::make_shared<kl::AdMediatorFactory>(arguments, analytics);
    auto factory = std::make_shared<kl::KLAdNetworkFactory>(privacy, std::vector<std::shared_ptr<kl::IAdNetworkInitializer>>{},
                                                            kl::AdsConfigOrigin::Local);
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::Ads(provider, factory, mediatorFactory, nullptr); }), "sessionManager");
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::Ads(provider, factory, nullptr, session); }), "mediatorFactory");
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::Ads(nullptr, factory, mediatorFactory, session); }), "configProvider");
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::Ads(provider, nullptr, mediatorFactory, session); }), "networkFactory");
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::AdMediatorFactory(nullptr, analytics); }), "arguments");
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::AdMediatorFactory(arguments, nullptr); }), "adsAnalytics");
}

// ---- the rewarded road ----

class RewardedRoad : public AdsModule {
protected:
    // The module is already running when a test body begins, but no test time has passed, so no
    // load has been asked for yet. Pending answers leave loads open until the test calls
    // FinishPrepare.
    RewardedRoad() {
        network->prepareAnswer = Answer::Pending;
        supersonic->adapters->Add(std::static_pointer_cast<kl::IRewardedNetwork>(network));
        provider->config = Config();
        ads = MakeModule();
        ads->Initialize();
    }
    // Member initialisers run before the constructor body, so the adapter exists when the
    // constructor registers it, although it is declared below.
    std::shared_ptr<FakeRewarded> network = std::make_shared<FakeRewarded>("supersonic");
};

// Both rounds use one module and one store. The second round therefore starts with an advert
// already shown at the pack, which changes its event order and its saved count.
TEST_F(RewardedRoad, FromTheRequestToTheSavedHistoryInEitherOrderOfRewardAndClose) {
    for (bool rewardFirst : {true, false}) {
        // Find and the event lists look at the whole recording, so the events of the round before
        // must go first.
        recorder->events.clear();
        std::vector<std::string> game;
        std::shared_ptr<kl::IRewardedObject> ready;
        ads->Rewarded()->GetRewardedAdRequest(
            pack,
            [&](const std::shared_ptr<kl::IRewardedObject>& ad) {
                ready = ad;
                game.push_back("valid");
            },
            [&] { game.push_back("invalidated"); }, [&] { game.push_back("finished"); });
        // Nothing is loaded when the request is made, so neither valid nor finished may be
        // reported yet.
        EXPECT_TRUE(game.empty());
        // The pre-loader's waterfall loads the pack through the network.
        Seconds(0.5);
        ASSERT_FALSE(network->pendingPrepares.empty());
        while (!network->pendingPrepares.empty()) network->FinishPrepare(true);
        ASSERT_EQ(game, (std::vector<std::string>{"valid"}));
        ready->ShowAd([&](bool rewarded) { game.push_back(rewarded ? "paid" : "unpaid"); });
        // The request is finished as soon as its advert is shown; whether the player is paid is
        // told later through the callback given to ShowAd.
        EXPECT_EQ(game, (std::vector<std::string>{"valid", "finished"}));
        if (rewardFirst) network->Reward(pack);
        network->Close(pack);
        if (!rewardFirst) network->Reward(pack);
        network->FinishShow(true);
        // The reward may arrive before or after the close, and both orders must pay once. Taking
        // the close alone as the final result would give unpaid in the second round.
        EXPECT_EQ(game, (std::vector<std::string>{"valid", "finished", "paid"})) << rewardFirst;
        // The default location loads in the same seconds and records its own events, so only those
        // of the pack are compared.
        std::vector<std::string> atPack;
        for (const auto& e : recorder->events)
            if (e.Value("kadlocation") == pack.Name()) atPack.push_back(e.name);
        // The network reports its advert before its load resolves. The first time that is a
        // second denial (the load is not done yet); later the pack still holds its last load.
        const std::vector<std::string> first{
            "kl_ads_impression_requested", "kl_ads_impression_denied", "kl_ads_cache_started",        "kl_ads_request",
            "kl_ads_impression_denied",    "kl_ads_cache_completed",   "kl_ads_impression_available", "kl_ads_impression",
            "kl_ads_impression_completed"};
        const std::vector<std::string> again{
            "kl_ads_impression_requested", "kl_ads_impression_denied", "kl_ads_cache_started", "kl_ads_request",
            "kl_ads_impression_available", "kl_ads_cache_completed",   "kl_ads_impression",    "kl_ads_impression_completed"};
        // The lists differ by one denial: nine events in the first round and eight in the second.
        EXPECT_EQ(atPack, rewardFirst ? first : again);
        // In the first round the advert shown comes from the only load the pack has had, so the
        // impression must carry the request id of that load.
        if (rewardFirst) {
            EXPECT_EQ(Find("kl_ads_impression")->Value("kcache_request_id"),
                      Find("kl_ads_cache_started")->Value("kcache_request_id"));
        }
        EXPECT_EQ(Find("kl_ads_impression_completed")->Value("complete"), "1");
        ASSERT_TRUE(store->texts.contains("_MediatorInfoState"));
        auto saved = kl::KLJson::parse(store->texts["_MediatorInfoState"]);
        // The second show updates the entry of the pack instead of adding another: the array keeps
        // one entry while AdsInLifetime goes from 1 to 2.
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0]["AdLocation"], "HomeScreen~Pack");
        EXPECT_EQ(saved[0]["AdsInLifetime"], rewardFirst ? 1 : 2);
    }
}

TEST_F(RewardedRoad, SixHundredSecondsOfRefusalsAndAReachedCapMakeOneAttemptPerBackOffStep) {
    // The cap at the rewarded locations is reached for the next hour; every network refuses the rest.
    {
        // This separate state writes into the shared store and is gone before the new module
        // starts, so the module can know of these shows only by loading the saved history.
        kl::MediatorInfoState earlier(20, time, store, session);
        for (const AdLocation& location : {pack, defaultScreen}) {
            // Two shows at each rewarded location match the cap of two per hour set below. The 600
            // seconds of the test stay within that hour, so the cap does not open again.
            earlier.UpdateAdShowInfo(KLAdType::Rewarded, location);
            earlier.UpdateAdShowInfo(KLAdType::Rewarded, location);
        }
    }
    // The module started by the constructor has no cap and would add its own loads to the counts,
    // so it is stopped before its successor is made.
    ads->Shutdown();
    recorder->events.clear();
    auto interstitial = std::make_shared<FakeInterstitial>("supersonic");
    interstitial->prepareAnswer = Answer::Reject;
    supersonic->adapters->Add(std::static_pointer_cast<kl::IInterstitialNetwork>(interstitial));
    provider->config = Config(kl::AdCapParameters(2, std::chrono::hours(1)));
    ads = MakeModule();
    ads->Initialize();
    Seconds(600);

    // A denied load counts as an attempt like a started one, because a loop that keeps asking a
    // reached cap would show up only as denials.
    auto attempts = [&](const char* type, const AdLocation& location) {
        int count = 0;
        for (const auto& e : recorder->events)
            if ((e.name == "kl_ads_cache_started" || e.name == "kl_ads_cache_denied") && e.Value("kadtype") == type &&
                e.Value("kadlocation") == location.Name())
                ++count;
        return count;
    };
    // A reached cap is noted once for each location and not tried again by the back-off.
    EXPECT_EQ(attempts("incentivizedInterstitial", pack), 1);
    EXPECT_EQ(attempts("incentivizedInterstitial", defaultScreen), 1);
    // The cap is checked before the network is asked, so the adapter sees no load at all.
    EXPECT_TRUE(network->prepares.empty());
    // A first load, then 1, 2, 4 ... 64 s apart.
    for (const AdLocation& location : {album, defaultScreen}) {
        // The gaps 1 + 2 + 4 + 8 + 16 + 32 + 64 make 127 s and 8 attempts. If the gap then stays
        // at 64 s, the remaining 473 s hold 7 more, 15 in all. The lower bound leaves room for the
        // time the attempts themselves take.
        EXPECT_GE(attempts("interstitial", location), 13) << location.Name();
        EXPECT_LE(attempts("interstitial", location), 15) << location.Name();
    }
    int cacheEvents = 0;
    for (const auto& e : recorder->events) cacheEvents += e.name.starts_with("kl_ads_cache_") ? 1 : 0;
    // The limit is 62: one denial at each of the two rewarded locations, and for two interstitial
    // locations up to 15 attempts with two cache events each.
    EXPECT_LE(cacheEvents, 2 + 2 * 2 * 15);
}

}  // namespace
