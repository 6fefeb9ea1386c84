// The show and load criteria: the cap over the shows a location served, the cut-off, the time to
// the first advert, and the lists the factory builds from a configuration and the game's criteria.

#include <gtest/gtest.h>

#include "ads/AdCriteriaFactory.h"
#include "ads/AdsConfigParser.h"
#include "ads/AdsTestSupport.h"
#include "ads/CutOffCriterion.h"
#include "ads/KLAdTypeConverter.h"
#include "ads/MediatorInfoState.h"
#include "ads/TimeToFirstAdCriterion.h"
#include "frame/ArgumentException.h"
#include "hub/KLArguments.h"
#include "platform/engine/Log.h"

namespace {

using kl::AdLocation;
using kl::KLAdType;
using std::chrono::minutes;
using std::chrono::seconds;

// Holds a fake clock, a show history that reads it, and two locations. Tests move the clock by
// hand, so the boundaries below are exact to the millisecond.
class Criteria : public ::testing::Test {
protected:
    // A show of the type at the game location, `ago` before now.
    void ShowAt(KLAdType type, const AdLocation& location, kl::TimeSpan ago) {
        // The history takes the time of a show from the clock, so the clock is moved back for the
        // record and then restored. With ago of 10 minutes, a show recorded at 12:00 is stamped
        // 11:50 and the test goes on at 12:00.
        time->now = time->now - ago;
        history.UpdateAdShowInfo(type, location);
        time->now = time->now + ago;
    }
    std::shared_ptr<ads_test::FakeTime> time = std::make_shared<ads_test::FakeTime>();
    std::shared_ptr<ads_test::MemoryObjectStore> store = std::make_shared<ads_test::MemoryObjectStore>();
    std::shared_ptr<ads_test::FakeSession> session = std::make_shared<ads_test::FakeSession>();
    // Built from the three members above it, which must therefore stay declared before it.
    kl::MediatorInfoState history{20, time, store, session};
    const AdLocation pack{"HomeScreen~Pack"};
    const AdLocation shop{"Shop"};
    engine::LogCapture log;
};

// Asks the cap through its three faces; they must agree. The expirable face's wait is returned.
bool AskCap(kl::CapCriterion& cap, const AdLocation& game, const AdLocation& actual,
            const kl::IReadOnlyMediatorInfoState& history, std::optional<kl::TimeSpan>& wait) {
    // CanShowAd exists in two of the interfaces with different parameters, so each reference picks
    // the one to call. The load face gets only the actual location, having no game location to ask
    // for.
    kl::ILoadAdCriterion& load = cap;
    kl::IShowAdCriterion& show = cap;
    kl::IExpirableShowAdCriterion& expirable = cap;
    bool loads = load.CanLoadAd(actual, &history);
    bool shows = show.CanShowAd(game, actual, &history);
    bool expires = expirable.CanShowAd(game, actual, wait, &history);
    EXPECT_EQ(loads, shows);
    EXPECT_EQ(shows, expires);
    return expires;
}

// The cap is two shows an hour, and the wait is the time until fewer than two remain inside the
// hour. With shows 50 and 20 minutes ago the older one leaves in 60 - 50 = 10 minutes.
TEST_F(Criteria, TheCapRefusesUntilTheOldestCountedShowLeavesThePeriod) {
    struct Case {
        std::vector<int> minutesAgo;
        bool passes;
        std::optional<kl::TimeSpan> wait;
    };
    // The third row fixes the boundary: a show exactly 60 minutes old no longer counts, while one
    // of 59 minutes still does and asks for 1 minute. In the fifth row three shows stand against a
    // cap of two, so the one 50 minutes old is not enough; the one of 40 minutes must leave too,
    // hence 60 - 40 = 20.
    for (const Case& c : std::vector<Case>{{{50, 20}, false, minutes(10)},
                                           {{20}, true, std::nullopt},
                                           {{60, 20}, true, std::nullopt},
                                           {{59, 20}, false, minutes(1)},
                                           {{50, 40, 20}, false, minutes(20)},
                                           {{}, true, std::nullopt}}) {
        // Each case gets its own history and store, so that shows of one row do not count in the
        // next.
        kl::MediatorInfoState fresh(20, time, std::make_shared<ads_test::MemoryObjectStore>(), session);
        for (int ago : c.minutesAgo) {
            time->now = time->now - minutes(ago);
            fresh.UpdateAdShowInfo(KLAdType::Rewarded, pack);
            time->now = time->now + minutes(ago);
        }
        kl::CapCriterion cap({{pack, kl::AdCapParameters(2, std::chrono::hours(1))}}, KLAdType::Rewarded, time);
        // Starts with a value that fits no row, so a passing case proves that the cap clears the
        // wait and does not merely leave it alone.
        std::optional<kl::TimeSpan> wait = seconds(99);
        EXPECT_EQ(AskCap(cap, pack, pack, fresh, wait), c.passes) << c.minutesAgo.size();
        EXPECT_EQ(wait, c.wait) << c.minutesAgo.size();
    }
}

// The cap separates the location the game asked for from the one that serves it. Shows are
// recorded under the game's location, so the cap needs the list of configured locations to tell
// whose shows fall back to defaultScreen.
TEST_F(Criteria, TheCapCountsEveryShowTheLocationServed) {
    // Configured: Pack (no cap of its own) and defaultScreen (one show an hour). Shop is not
    // configured, so defaultScreen served its shows.
    kl::CapCriterion cap({{AdLocation::Default(), kl::AdCapParameters(1, std::chrono::hours(1))}}, KLAdType::Rewarded, time,
                         std::vector<AdLocation>{pack, AdLocation::Default()});
    std::optional<kl::TimeSpan> wait;
    ShowAt(KLAdType::Rewarded, pack, minutes(5));
    // The show at Pack five minutes ago does not use up the default's single show, because Pack is
    // configured and serves its own.
    EXPECT_TRUE(AskCap(cap, shop, AdLocation::Default(), history, wait));
    ShowAt(KLAdType::Rewarded, shop, minutes(10));
    // Shop falls back to defaultScreen, so its show ten minutes ago fills the cap of one; room
    // returns after 60 - 10 = 50 minutes.
    EXPECT_FALSE(AskCap(cap, shop, AdLocation::Default(), history, wait));
    EXPECT_EQ(wait, minutes(50));
    // Another advert type is not counted.
    kl::CapCriterion interstitialCap({{AdLocation::Default(), kl::AdCapParameters(1, std::chrono::hours(1))}},
                                     KLAdType::Interstitial, time, std::vector<AdLocation>{AdLocation::Default()});
    EXPECT_TRUE(AskCap(interstitialCap, shop, AdLocation::Default(), history, wait));
    // Without the configured locations only the location's own shows count.
    kl::CapCriterion ownOnly({{AdLocation::Default(), kl::AdCapParameters(1, std::chrono::hours(1))}}, KLAdType::Rewarded, time);
    // The history holds shows for Pack and Shop but none recorded under defaultScreen itself, so
    // this cap counts zero.
    EXPECT_TRUE(AskCap(ownOnly, shop, AdLocation::Default(), history, wait));
}

// Three rounds through three faces make nine questions, yet the log line appears once. The show a
// second ago does not matter, since the only cap is for Pack.
TEST_F(Criteria, ALocationWithoutACapPassesAndIsReportedOnce) {
    kl::CapCriterion cap({{pack, kl::AdCapParameters(1, std::chrono::hours(1))}}, KLAdType::Rewarded, time);
    ShowAt(KLAdType::Rewarded, shop, seconds(1));
    std::optional<kl::TimeSpan> wait;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(AskCap(cap, shop, shop, history, wait));
    EXPECT_FALSE(wait);
    EXPECT_EQ(log.Count("[CapCriterion] Non configured location Shop for cap criterion."), 1);
}

// With an amount of zero, no recorded show could leave the period and make room, so there is a
// refusal but no time to wait for.
TEST_F(Criteria, ACapOfNoAdvertsRefusesWithoutAnExpiry) {
    kl::CapCriterion cap({{pack, kl::AdCapParameters(0, std::chrono::hours(1))}}, KLAdType::Rewarded, time);
    std::optional<kl::TimeSpan> wait;
    EXPECT_FALSE(AskCap(cap, pack, pack, history, wait));
    EXPECT_FALSE(wait);
}

// One clock runs for the listed advert types together and for the shows of all locations; only the
// length of the cut-off depends on the actual location.
TEST_F(Criteria, TheCutOffCountsTheLastAdvertOfEitherType) {
    kl::CutOffCriterion cutOff({{AdLocation::Default(), 60'000}}, {KLAdType::Interstitial, KLAdType::Rewarded});
    EXPECT_TRUE(cutOff.CanShowAd(shop, AdLocation::Default(), &history));
    ShowAt(KLAdType::Interstitial, shop, minutes(2));
    // The interstitial is two minutes old, past the 60'000 ms.
    EXPECT_TRUE(cutOff.CanShowAd(shop, AdLocation::Default(), &history));
    // A rewarded show at another location restarts the cut-off: 30 of the 60 seconds have passed,
    // so Shop is refused.
    ShowAt(KLAdType::Rewarded, pack, seconds(30));
    EXPECT_FALSE(cutOff.CanShowAd(shop, AdLocation::Default(), &history));
    EXPECT_TRUE(cutOff.CanShowAd(shop, shop, &history));  // no cut-off there
    // Exactly 60 seconds after the show it still refuses, and one millisecond more lets it pass.
    // The cap treats its edge the other way: a show exactly one period old is already free.
    time->Advance(seconds(30));
    EXPECT_FALSE(cutOff.CanShowAd(shop, AdLocation::Default(), &history));
    time->Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(cutOff.CanShowAd(shop, AdLocation::Default(), &history));
    EXPECT_EQ(cutOff.Type(), kl::ShowCriterionType::CutOffInSeconds);
    try {
        // The list of types may not be empty, although an empty list of locations is accepted
        // elsewhere, as in EveryCriterionNeedsTheHistory.
        kl::CutOffCriterion({}, {});
        ADD_FAILURE();
    } catch (const kl::ArgumentException& e) {
        EXPECT_EQ(e.Message(), "No adTypes provided.");
    }
}

TEST_F(Criteria, TheFirstAdvertWaitsFromTheSessionStart) {
    kl::TimeToFirstAdCriterion first(30'000);
    // As with the cut-off, the full 30 seconds are still refused and the next millisecond passes.
    time->Advance(seconds(30));
    EXPECT_FALSE(first.CanShowAd(shop, shop, &history));
    time->Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(first.CanShowAd(shop, shop, &history));
    // A new session starts the wait again with the clock unmoved, so the criterion measures from
    // the current session, not from the first one.
    session->Start();
    EXPECT_FALSE(first.CanShowAd(shop, shop, &history));
    EXPECT_EQ(first.Type(), kl::ShowCriterionType::TimeToFirstAd);
}

// The criteria are configured with no locations and a wait of zero, so nothing but the missing
// history can stop them: the null check comes before any early pass for an unconfigured location.
TEST_F(Criteria, EveryCriterionNeedsTheHistory) {
    kl::CapCriterion cap({}, KLAdType::Rewarded, time);
    kl::CutOffCriterion cutOff({}, {KLAdType::Interstitial});
    kl::TimeToFirstAdCriterion first(0);
    std::optional<kl::TimeSpan> wait;
    // Deferred as functions so that the loop can run each one and read the parameter name from its
    // exception.
    std::vector<std::function<void()>> asks{
        [&] { static_cast<kl::ILoadAdCriterion&>(cap).CanLoadAd(pack, nullptr); },
        [&] { static_cast<kl::IShowAdCriterion&>(cap).CanShowAd(pack, pack, nullptr); },
        [&] { static_cast<kl::IExpirableShowAdCriterion&>(cap).CanShowAd(pack, pack, wait, nullptr); },
        [&] { cutOff.CanShowAd(pack, pack, nullptr); },
        [&] { first.CanShowAd(pack, pack, nullptr); },
    };
    for (auto& ask : asks) EXPECT_EQ(ads_test::ParamNameOf(ask), "mediatorInfoState");
    // The casts are needed because each face declares its own Type; the load face answers with a
    // LoadCriterionType, the two show faces with a ShowCriterionType.
    EXPECT_EQ(static_cast<kl::ILoadAdCriterion&>(cap).Type(), kl::LoadCriterionType::Cap);
    EXPECT_EQ(static_cast<kl::IShowAdCriterion&>(cap).Type(), kl::ShowCriterionType::Cap);
    EXPECT_EQ(static_cast<kl::IExpirableShowAdCriterion&>(cap).Type(), kl::ShowCriterionType::Cap);
}

// Stands in for a criterion made by the game. It allows every load, and the kind can be set so
// that tests can offer one the factory must refuse.
class GameLoad : public kl::ILoadAdCriterion {
public:
    explicit GameLoad(kl::LoadCriterionType kind = kl::LoadCriterionType::GameCriteria) : kind_(kind) {}
    kl::LoadCriterionType Type() const override { return kind_; }
    bool CanLoadAd(const AdLocation&, const kl::IReadOnlyMediatorInfoState*) override { return true; }

private:
    kl::LoadCriterionType kind_;
};
class GameShow : public kl::IShowAdCriterion {
public:
    explicit GameShow(kl::ShowCriterionType kind = kl::ShowCriterionType::GameCriteria) : kind_(kind) {}
    kl::ShowCriterionType Type() const override { return kind_; }
    bool CanShowAd(const AdLocation&, const AdLocation&, const kl::IReadOnlyMediatorInfoState*) override { return true; }

private:
    kl::ShowCriterionType kind_;
};
// The rewarded counterpart, with the expirable signature. It leaves the wait as the caller passed
// it.
class GameExpirable : public kl::IExpirableShowAdCriterion {
public:
    explicit GameExpirable(kl::ShowCriterionType kind = kl::ShowCriterionType::GameCriteria) : kind_(kind) {}
    kl::ShowCriterionType Type() const override { return kind_; }
    bool CanShowAd(const AdLocation&, const AdLocation&, std::optional<kl::TimeSpan>&,
                   const kl::IReadOnlyMediatorInfoState*) override {
        return true;
    }

private:
    kl::ShowCriterionType kind_;
};

// The kinds of a list, in order.
template <class List>
std::vector<std::string> Kinds(const List& criteria) {
    // Reduces a list to names so that one comparison checks contents and order; as a template it
    // serves the load and show lists, whose element types differ.
    std::vector<std::string> kinds;
    for (const auto& criterion : criteria) kinds.push_back(kl::ToString(criterion->Type()));
    return kinds;
}

class CriteriaLists : public ::testing::Test {
protected:
    // Builds the configuration through the real parser, so defaults and location rules are those
    // of the product. Both texts are pasted in as raw JSON and must be complete objects, at least
    // "{}".
    kl::AdTypeMediationConfig TypeConfig(KLAdType type, const std::string& configs, const std::string& locations) {
        const std::string typeText = kl::KLAdTypeConverter::AdTypeToString(type);
        // Under "types" the interstitial section has a plural name, while "configs" and the
        // network list use the singular text; the rewarded text is the same in all three places.
        const std::string section = type == KLAdType::Interstitial ? "interstitials" : typeText;
        auto config = kl::AdsConfigParser(std::make_shared<kl::JsonValidator>())
                          .Parse(R"({"ads_json": {"configs": {")" + typeText + R"(": )" + configs +
                                 R"(}, "networks": [{"name": "n", "type": [")" + typeText + R"("]}], "types": {")" + section +
                                 R"(": )" + locations + "}}}");
        // Returned by value, so the result does not depend on the parsed configuration, which is
        // released here.
        return config->MediationConfigs().At(type);
    }
    std::shared_ptr<kl::KLArguments> arguments = std::make_shared<kl::KLArguments>();
    std::shared_ptr<ads_test::FakeTime> time = std::make_shared<ads_test::FakeTime>();
    engine::LogCapture log;
};

TEST_F(CriteriaLists, EachTypeGetsItsCriteriaInOrder) {
    arguments->InterstitialLoadAdCriterion = std::make_shared<GameLoad>();
    arguments->InterstitialShowAdCriterion = std::make_shared<GameShow>();
    arguments->RewardedLoadAdCriterion = std::make_shared<GameLoad>();
    arguments->RewardedShowAdCriterion = std::make_shared<GameExpirable>();
    kl::AdCriteriaFactory factory(arguments, time);
    // Both interfaces offer functions of the same names, so the reference decides which advert
    // type the lists are for.
    kl::IInterstitialCriteriaFactory& interstitials = factory;
    kl::IRewardedCriteriaFactory& rewarded = factory;

    // The empty configs leave both timers at their defaults, which the checks below read back as
    // 30'000 and 60'000 ms. Main has a cap; Free has none and opts out of the cut-off.
    auto capped = TypeConfig(KLAdType::Interstitial, "{}",
                             R"({"Main": {"cap": {"amount": 2, "period": 1}}, "Free": {"ignoreCutOff": true}})");
    // The game's criterion comes first, then those from the configuration. The timers belong to
    // showing, so they are absent from the load list.
    EXPECT_EQ(Kinds(interstitials.CreateLoadCriteria(capped)), (std::vector<std::string>{"GameCriteria", "Cap"}));
    EXPECT_EQ(Kinds(interstitials.CreateShowCriteria(capped)),
              (std::vector<std::string>{"GameCriteria", "TimeToFirstAd", "CutOffInSeconds", "Cap"}));
    auto shows = interstitials.CreateShowCriteria(capped);
    // The positions follow the order just checked: 1 is the first-advert wait, 2 the cut-off, 3
    // the cap. The cast gives null for another type, and the assertion stops the test before it is
    // used.
    auto cutOff = std::dynamic_pointer_cast<kl::CutOffCriterion>(shows[2]);
    ASSERT_TRUE(cutOff);
    // Free is missing because of ignoreCutOff, and the default location is present although the
    // configuration does not name it.
    EXPECT_EQ(cutOff->CutOffInMilliseconds().Keys(), (std::vector<AdLocation>{AdLocation("Main"), AdLocation::Default()}));
    EXPECT_EQ(cutOff->CutOffInMilliseconds().At(AdLocation("Main")), 60'000);
    EXPECT_EQ(cutOff->AdTypes(), (std::vector<KLAdType>{KLAdType::Interstitial, KLAdType::Rewarded}));
    EXPECT_EQ(std::dynamic_pointer_cast<kl::TimeToFirstAdCriterion>(shows[1])->MillisecondsToFirstAd(), 30'000);
    auto cap = std::dynamic_pointer_cast<kl::CapCriterion>(shows[3]);
    // Only locations with a cap section enter the cap; Free and the default do not.
    EXPECT_EQ(cap->ParametersByLocation().Keys(), (std::vector<AdLocation>{AdLocation("Main")}));
    EXPECT_EQ(cap->AdType(), KLAdType::Interstitial);
    // Every call builds new objects.
    EXPECT_NE(interstitials.CreateShowCriteria(capped)[3], shows[3]);

    // Zero switches a timer off, and without any capped location no cap is made, so only the
    // game's criterion is left.
    auto plain = TypeConfig(KLAdType::Interstitial, R"({"timeToFirstAd": 0, "cutOffTimer": 0})", "{}");
    EXPECT_EQ(Kinds(interstitials.CreateShowCriteria(plain)), (std::vector<std::string>{"GameCriteria"}));
    EXPECT_EQ(Kinds(interstitials.CreateLoadCriteria(plain)), (std::vector<std::string>{"GameCriteria"}));

    // Both timers are set to non-zero values here, yet for rewarded adverts they are left out of
    // the list and reported in the log instead of being applied.
    auto rewardedConfig = TypeConfig(KLAdType::Rewarded, R"({"timeToFirstAd": 5, "cutOffTimer": 5})",
                                     R"({"HomeScreen~Pack": {"cap": {"amount": 1, "period": 2}}})");
    EXPECT_EQ(Kinds(rewarded.CreateLoadCriteria(rewardedConfig)), (std::vector<std::string>{"GameCriteria", "Cap"}));
    EXPECT_EQ(Kinds(rewarded.CreateShowCriteria(rewardedConfig)), (std::vector<std::string>{"GameCriteria", "Cap"}));
    EXPECT_TRUE(log.Contains("[AdCriteriaFactory] TimeToFirstAd not supported for Rewarded"));
    EXPECT_TRUE(log.Contains("[AdCriteriaFactory] CutOff not supported for Rewarded"));
    EXPECT_EQ(std::dynamic_pointer_cast<kl::CapCriterion>(rewarded.CreateLoadCriteria(rewardedConfig)[1])->AdType(),
              KLAdType::Rewarded);
}

// Game criteria that were not set are skipped rather than entered as null, and a configuration
// without caps adds nothing, so both lists are empty and no error is logged.
TEST_F(CriteriaLists, WithoutGameCriteriaOnlyTheConfigurationCounts) {
    kl::AdCriteriaFactory factory(arguments, time);
    auto config = TypeConfig(KLAdType::Rewarded, "{}", "{}");
    EXPECT_TRUE(static_cast<kl::IRewardedCriteriaFactory&>(factory).CreateShowCriteria(config).empty());
    EXPECT_TRUE(static_cast<kl::IRewardedCriteriaFactory&>(factory).CreateLoadCriteria(config).empty());
    EXPECT_FALSE(log.HasErrors());
}

TEST_F(CriteriaLists, GameCriteriaMustBeOfTheGameKind) {
    // Each entry spoils one of the four arguments, so each of the four checks is exercised by
    // itself.
    std::vector<std::function<void(kl::KLArguments&)>> wrong{
        [](kl::KLArguments& a) { a.InterstitialLoadAdCriterion = std::make_shared<GameLoad>(kl::LoadCriterionType::Cap); },
        [](kl::KLArguments& a) { a.InterstitialShowAdCriterion = std::make_shared<GameShow>(kl::ShowCriterionType::Cap); },
        [](kl::KLArguments& a) { a.RewardedLoadAdCriterion = std::make_shared<GameLoad>(kl::LoadCriterionType::Cap); },
        [](kl::KLArguments& a) {
            a.RewardedShowAdCriterion = std::make_shared<GameExpirable>(kl::ShowCriterionType::TimeToFirstAd);
        },
    };
    for (auto& set : wrong) {
        auto args = std::make_shared<kl::KLArguments>();
        set(*args);
        try {
            // The kinds are checked in the constructor, so a wrong criterion shows up at once and
            // not when a list is first created.
            kl::AdCriteriaFactory factory(args, time);
            ADD_FAILURE();
        } catch (const kl::ArgumentException& e) {
            EXPECT_EQ(e.Message(), "Every game-made criterion should be of GameCriteria type.");
        }
    }
    // Each call has one null and is otherwise valid, so the reported name can only come from that
    // argument.
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::AdCriteriaFactory(arguments, nullptr); }), "timeService");
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::AdCriteriaFactory(nullptr, time); }), "arguments");
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::CapCriterion({}, KLAdType::Rewarded, nullptr); }), "timeService");
}

}  // namespace
