// The adverts-configuration parser: reading rules, defaults, overrides, order, trimming and the
// documents it refuses.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ads/AdsConfigParser.h"
#include "ads/AdsTestSupport.h"
#include "frame/ArgumentException.h"
#include "platform/engine/Log.h"

namespace {

using kl::AdLocation;
using kl::AdNetworkId;
using kl::AdsConfig;
using kl::KLAdType;

// The ends of the 32-bit range. Numbers beyond them are clamped to these values rather than
// wrapped, and MAX is also the default initial load priority.
constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();

// Each call uses a new parser with the real validator, so no state passes between tests. A
// document the validator refuses gives null and an unreadable one throws, which is why the tests
// assert the result before they use it.
std::shared_ptr<AdsConfig> Parse(const std::string& text) {
    kl::AdsConfigParser parser(std::make_shared<kl::JsonValidator>());
    return parser.Parse(text);
}

// A document whose "ads_json" holds the given members.
std::string Doc(const std::string& members) { return R"({"ads_json": {)" + members + "}}"; }

// The reference points into the configuration, so the caller has to keep the shared pointer alive
// while using it.
const kl::AdLocationMediationConfig& Location(const AdsConfig& config, KLAdType type, const std::string& name) {
    return config.MediationConfigs().At(type).LocationsConfig().At(AdLocation(name));
}

// The names come in the table's own order, so comparing them checks the order of the networks as
// well as their presence.
std::vector<std::string> Names(const kl::AdNetworkFilter& filter) {
    std::vector<std::string> names;
    for (const auto& [id, network] : filter) names.push_back(id.Id());
    return names;
}

// Keeps the order of the locations too, which shows where the parser puts the default location.
std::vector<std::string> LocationNames(const AdsConfig& config, KLAdType type) {
    std::vector<std::string> names;
    for (const auto& [location, unused] : config.MediationConfigs().At(type).LocationsConfig()) names.push_back(location.Name());
    return names;
}

// A missing "ads_json", an empty one and one with empty members all give the same usable result:
// an empty identifier and empty maps, neither null nor an exception.
TEST(AdsConfigParser, AnEmptyObjectIsAConfigurationWithoutTypes) {
    for (const char* text : {"{ }", R"({"ads_json": {}})", R"({"ads_json": {"networks": [], "types": {}, "configs": {}}})"}) {
        auto config = Parse(text);
        ASSERT_TRUE(config) << text;
        EXPECT_EQ(config->Identifier(), "");
        EXPECT_TRUE(config->MediationConfigs().IsEmpty());
        EXPECT_TRUE(config->NetworkParameters().IsEmpty());
    }
}

// With no "types" member, each advert type that a network serves still gets a configuration
// holding just the default location. The type's built-in defaults fill it.
TEST(AdsConfigParser, WithoutTypesEveryServedTypeGetsTheDefaultLocation) {
    auto config = Parse(Doc(R"("configs": {"jsonIdentifier": "v7"},
        "networks": [{"name": "supersonic", "type": ["interstitial", "incentivizedInterstitial"], "networkParams": {"appKey": "k1"}},
                     {"name": "vungle", "type": ["incentivizedInterstitial"]}])"));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->Identifier(), "v7");
    EXPECT_EQ(config->MediationConfigs().Keys(), (std::vector<KLAdType>{KLAdType::Interstitial, KLAdType::Rewarded}));

    const auto& interstitial = Location(*config, KLAdType::Interstitial, "defaultScreen");
    // The network vungle lists only the rewarded type, so it is missing here and appears in the
    // rewarded table below.
    EXPECT_EQ(Names(interstitial.NetworkFilter()), (std::vector<std::string>{"supersonic"}));
    EXPECT_EQ(interstitial.CutOffInSeconds(), 60);
    EXPECT_EQ(interstitial.TimeToFirstLoad(), 10);
    EXPECT_EQ(interstitial.LoadCutOffTimer(), 40);
    EXPECT_EQ(interstitial.InitialLoadPriority(), MAX);
    EXPECT_FALSE(interstitial.Cap());
    // The values are weight, backfill priority, seconds to try the next network and a last one
    // that stays 240 throughout these tests. Interstitials wait 6 seconds before the next network
    // and rewarded adverts 20.
    EXPECT_EQ(interstitial.NetworkFilter().At("supersonic"), kl::AdNetworkMediationConfig(0, 1000, 6, 240));
    EXPECT_EQ(config->MediationConfigs().At(KLAdType::Interstitial).TimeToFirstAd(), std::chrono::seconds(30));

    const auto& rewarded = Location(*config, KLAdType::Rewarded, "defaultScreen");
    EXPECT_EQ(Names(rewarded.NetworkFilter()), (std::vector<std::string>{"supersonic", "vungle"}));
    // Rewarded adverts have no waiting times by default, where interstitials have 60, 10 and 40
    // seconds.
    EXPECT_EQ(rewarded.CutOffInSeconds(), 0);
    EXPECT_EQ(rewarded.TimeToFirstLoad(), 0);
    EXPECT_EQ(rewarded.LoadCutOffTimer(), 0);
    EXPECT_EQ(rewarded.NetworkFilter().At("vungle"), kl::AdNetworkMediationConfig(0, 1000, 20, 240));
    EXPECT_EQ(config->MediationConfigs().At(KLAdType::Rewarded).TimeToFirstAd(), kl::TimeSpan(0));

    EXPECT_EQ(config->NetworkParameters().Keys(), (std::vector<AdNetworkId>{"supersonic", "vungle"}));
    EXPECT_EQ(config->NetworkParameters().At("supersonic").SpecificInfo().At("appKey"), "k1");
    // A network without "networkParams" keeps its entry with empty information, so looking it up
    // still works.
    EXPECT_TRUE(config->NetworkParameters().At("vungle").SpecificInfo().IsEmpty());
}

// A readable whole number is used, an out-of-range one is clamped and anything else becomes 0; a
// bad value never refuses the document.
TEST(AdsConfigParser, WholeNumbersReadFromTheirText) {
    struct Case {
        const char* value;
        std::int32_t weight;
    };
    // The JSON number 5.0 reads as 5, but the string "5.0" reads as 0, because a string must
    // itself be a whole number. Spaces around it are allowed, as " -7 " shows. The number 6.5
    // gives 0 and is not rounded, while 3000000000 and 1e300 both end at the upper limit.
    for (const Case& c : {Case{"5", 5}, Case{R"("5")", 5}, Case{R"(" -7 ")", -7}, Case{"5.0", 5}, Case{"6.5", 0}, Case{"true", 0},
                          Case{"null", 0}, Case{"{}", 0}, Case{"[1]", 0}, Case{R"("abc")", 0}, Case{R"("5.0")", 0},
                          Case{"3000000000", MAX}, Case{"-3000000000", MIN}, Case{"18446744073709551615", MAX},
                          Case{R"("99999999999999999999")", MAX}, Case{R"("-99999999999999999999")", MIN}, Case{"1e300", MAX}}) {
        auto config =
            Parse(Doc(std::string(R"("networks": [{"name": "n", "type": ["banner"], "bannerWeight": )") + c.value + "}]"));
        ASSERT_TRUE(config) << c.value;
        EXPECT_EQ(Location(*config, KLAdType::Banner, "defaultScreen").NetworkFilter().At("n").Weight(), c.weight) << c.value;
    }
}

TEST(AdsConfigParser, DecimalsReadFromTheirText) {
    // The same value is tried in two places, so each row gives one expected number of seconds for
    // both.
    struct Case {
        const char* value;
        double seconds;
    };
    // "tryNext" of a type reads like a network's try-next: as a decimal.
    for (const Case& c : {Case{"6.5", 6.5}, Case{R"("7.25")", 7.25}, Case{"3", 3}, Case{R"("x")", 0}, Case{"null", 0},
                          Case{"true", 0}, Case{R"("NaN")", 0}, Case{R"("Infinity")", 0}, Case{"[]", 0}}) {
        // The value is written once as the native type's "tryNext" and once as the network's own
        // "interstitialTryNext", so both ways of setting it are read in one document.
        auto config = Parse(Doc(std::string(R"("configs": {"native": {"tryNext": )") + c.value +
                                R"(}}, "networks": [{"name": "n", "type": ["native", "interstitial"], "interstitialTryNext": )" +
                                c.value + "}]"));
        ASSERT_TRUE(config) << c.value;
        EXPECT_EQ(Location(*config, KLAdType::Native, "defaultScreen").NetworkFilter().At("n").SecondsToTryNext(), c.seconds)
            << c.value;
        // An unreadable value gives 0 and not the interstitial default of 6. The default applies
        // only when the member is absent, and null counts as present.
        EXPECT_EQ(Location(*config, KLAdType::Interstitial, "defaultScreen").NetworkFilter().At("n").SecondsToTryNext(),
                  c.seconds)
            << c.value;
    }
}

// Letter case does not matter for "FALSE" and "No". An explicit null or empty string switches the
// network off, but leaving the member out, as network b does, keeps it on. Values that are not
// false-like, even an object, mean enabled.
TEST(AdsConfigParser, EnabledReadsFalseOnlyForFalseLikeValues) {
    struct Case {
        const char* value;
        bool kept;
    };
    for (const Case& c :
         {Case{"false", false}, Case{R"("FALSE")", false}, Case{"0", false}, Case{"0.0", false}, Case{R"("0")", false},
          Case{R"("no")", false}, Case{R"("No")", false}, Case{"null", false}, Case{R"("")", false}, Case{"true", true},
          Case{R"("True")", true}, Case{"1", true}, Case{R"("yes")", true}, Case{"{}", true}}) {
        // Network b keeps the banner type alive when a is dropped. Without it the type would be
        // trimmed, and the lookup below would have no location to find.
        auto config = Parse(Doc(std::string(R"("networks": [{"name": "a", "type": ["banner"], "enabled": )") + c.value +
                                R"(}, {"name": "b", "type": ["banner"]}])"));
        ASSERT_TRUE(config) << c.value;
        EXPECT_EQ(Location(*config, KLAdType::Banner, "defaultScreen").NetworkFilter().Contains("a"), c.kept) << c.value;
        // A disabled network loses its parameters as well as its place in the table.
        EXPECT_EQ(config->NetworkParameters().Contains("a"), c.kept) << c.value;
    }
}

// The most specific value wins: the location's network entry, then the network's own entry, then
// the advert type's settings under "configs", and last the built-in default. The document sets
// values at each of these levels so that one result can mix them.
TEST(AdsConfigParser, LocationsOverrideTheNetworkAndTypeValues) {
    auto config = Parse(Doc(R"(
        "configs": {"interstitial": {"cutOffTimer": 45, "timeToFirstAd": 12.0005, "loadCutOffTimer": 20, "tryNext": 4,
                                     "showAfterCalls": 3, "firstView": {"location": "Home", "adNetwork": "vungle"}},
                    "debug": true},
        "networks": [{"name": "supersonic", "type": ["interstitial", "incentivizedInterstitial"], "interstitialWeight": 3,
                      "interstitialBackfillPriority": 7, "incentivizedInterstitialTryNext": 9},
                     {"name": "vungle", "type": ["incentivizedInterstitial", "Interstitial"], "incentivizedInterstitialBackfillPriority": 2}],
        "types": {
          "interstitials": {
            "AlbumScreen|HomeScreen": {"networks": [{"name": "supersonic", "interstitialWeight": 8}], "ignoreCutOff": true,
                                       "initialLoadPriority": 2, "timeToFirstLoad": 1.5, "loadCutOffTimer": 3,
                                       "cap": {"amount": 3, "period": 1.5}},
            "Shop": {"cap": {"amount": 2}}
          },
          "incentivizedInterstitial": {
            "HomeScreen~Pack": {"networks": ["vungle", {"name": "vungle", "incentivizedInterstitialWeight": 5}, "facebookaudience",
                                             "supersonic"]}
          }
        })"));
    ASSERT_TRUE(config);
    const auto& interstitials = config->MediationConfigs().At(KLAdType::Interstitial);
    // 12.0005 seconds are 12000.5 milliseconds, which round up to 12001 instead of being cut to
    // 12000.
    EXPECT_EQ(interstitials.TimeToFirstAd(), std::chrono::milliseconds(12001));
    // The first view is carried over as written. It names vungle, which does not serve
    // interstitials here, and a location that has no entry of its own.
    EXPECT_EQ(interstitials.FirstView(), kl::FirstViewConfig("vungle", AdLocation("Home")));
    // Locations keep the order of the document, and the default location is added at the end when
    // the document does not name it.
    EXPECT_EQ(LocationNames(*config, KLAdType::Interstitial),
              (std::vector<std::string>{"AlbumScreen|HomeScreen", "Shop", "defaultScreen"}));

    const auto& album = Location(*config, KLAdType::Interstitial, "AlbumScreen|HomeScreen");
    // The weight 8 comes from the location and replaces the network's 3. The priority 7 comes from
    // the network, the 4 seconds from the type's "tryNext", and 240 is the default.
    EXPECT_EQ(album.NetworkFilter().At("supersonic"), kl::AdNetworkMediationConfig(8, 7, 4, 240));
    // "ignoreCutOff" sets the cut-off to 0 at this location only. The type's 45 seconds still hold
    // for Shop.
    EXPECT_EQ(album.CutOffInSeconds(), 0);
    EXPECT_EQ(album.InitialLoadPriority(), 2);
    EXPECT_EQ(album.TimeToFirstLoad(), 1.5);
    EXPECT_EQ(album.LoadCutOffTimer(), 3);
    // The cap's period is given in hours, so 1.5 becomes 90 minutes.
    EXPECT_EQ(album.Cap(), kl::AdCapParameters(3, std::chrono::minutes(90)));

    const auto& shop = Location(*config, KLAdType::Interstitial, "Shop");
    // Shop sets nothing but a cap, so the 45 and 20 seconds come from the type and the 10 seconds
    // to the first load from the defaults.
    EXPECT_EQ(shop.CutOffInSeconds(), 45);
    EXPECT_EQ(shop.LoadCutOffTimer(), 20);
    EXPECT_EQ(shop.TimeToFirstLoad(), 10);
    // A cap without a period is kept with a period of zero. Only a missing amount makes a cap
    // invalid.
    EXPECT_EQ(shop.Cap(), kl::AdCapParameters(2, kl::TimeSpan(0)));
    // "Interstitial" is no type text: vungle serves only rewarded adverts.
    EXPECT_EQ(Names(shop.NetworkFilter()), (std::vector<std::string>{"supersonic"}));

    // A repeated name keeps its first place and takes the later values; unknown networks are skipped.
    const auto& pack = Location(*config, KLAdType::Rewarded, "HomeScreen~Pack");
    // The list names vungle twice, first as plain text and then as an object with weight 5. It
    // stays in front of supersonic but has the later weight.
    EXPECT_EQ(Names(pack.NetworkFilter()), (std::vector<std::string>{"vungle", "supersonic"}));
    // The weight 5 is the location's, the priority 2 the network's and 20 seconds the rewarded
    // default. In the next line the network's own 9 seconds replace that default.
    EXPECT_EQ(pack.NetworkFilter().At("vungle"), kl::AdNetworkMediationConfig(5, 2, 20, 240));
    EXPECT_EQ(pack.NetworkFilter().At("supersonic"), kl::AdNetworkMediationConfig(0, 1000, 9, 240));
}

// Top has no "networks" member and so uses the same table as the default location, while Bottom
// lists its networks and gets a table of its own, even though the names are the same.
TEST(AdsConfigParser, LocationsWithoutTheirOwnListShareTheTypesTable) {
    auto config = Parse(Doc(R"("networks": [{"name": "a", "type": ["banner"]}, {"name": "b", "type": ["banner"]}],
        "types": {"banner": {"Top": {}, "Bottom": {"networks": ["a", "b"]}}})"));
    ASSERT_TRUE(config);
    // Dropping a network the ads module has no adapter for reaches every location sharing the table.
    config->MediationConfigs().At(KLAdType::Banner).LocationsConfig().At(AdLocation("Top")).NetworkFilter().Erase("b");
    // The change made through Top is visible here, which proves one shared object rather than two
    // equal copies.
    EXPECT_EQ(Names(Location(*config, KLAdType::Banner, "defaultScreen").NetworkFilter()), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Names(Location(*config, KLAdType::Banner, "Bottom").NetworkFilter()), (std::vector<std::string>{"a", "b"}));
}

// A cap needs an amount above zero. A missing amount, 0, -4 and the unreadable "x" each lose the
// cap, but the location and the rest of the document remain.
TEST(AdsConfigParser, CapsWithoutAdvertsAreDroppedWithAWarning) {
    for (const char* cap : {R"({})", R"({"amount": 0, "period": 2})", R"({"amount": -4, "period": 2})", R"({"amount": "x"})"}) {
        // A new capture for each case, so a warning from an earlier cap cannot satisfy the check.
        engine::LogCapture log;
        auto config = Parse(Doc(std::string(R"("networks": [{"name": "n", "type": ["incentivizedInterstitial"]}],
            "types": {"incentivizedInterstitial": {"Pack": {"cap": )") +
                                cap + "}}}"));
        ASSERT_TRUE(config) << cap;
        EXPECT_FALSE(Location(*config, KLAdType::Rewarded, "Pack").Cap()) << cap;
        EXPECT_TRUE(log.Contains("[AdsConfigParser] The cap of incentivizedInterstitial at Pack has the amount")) << cap;
    }
}

// The document disables the default location and gives it a shorter network list and a cap. That
// whole entry is set aside, and the location is built again from the type's values, so there is
// always a fallback.
TEST(AdsConfigParser, TheDefaultLocationIsAlwaysConfigured) {
    auto config = Parse(Doc(R"(
        "configs": {"interstitial": {"cutOffTimer": 15}},
        "networks": [{"name": "a", "type": ["interstitial"]}, {"name": "b", "type": ["interstitial"]}],
        "types": {"interstitials": {"defaultScreen": {"enabled": false, "networks": ["a"], "cap": {"amount": 1, "period": 1}},
                                    "Off": {"enabled": "no"}}})"));
    ASSERT_TRUE(config);
    // "Off" is disabled by the text "no" and disappears, leaving the default location alone.
    EXPECT_EQ(LocationNames(*config, KLAdType::Interstitial), (std::vector<std::string>{"defaultScreen"}));
    const auto& fallback = Location(*config, KLAdType::Interstitial, "defaultScreen");
    // Both networks are back, not just the "a" of the disabled entry. The cut-off of 15 seconds
    // comes from the type, and the cap is gone as well.
    EXPECT_EQ(Names(fallback.NetworkFilter()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(fallback.CutOffInSeconds(), 15);
    EXPECT_FALSE(fallback.Cap());
}

// Anything that could never show an advert is removed: disabled networks, networks without a type,
// locations left with no network and types that no network serves.
TEST(AdsConfigParser, WhatNoAdvertCanUseIsTrimmed) {
    auto config = Parse(Doc(R"(
        "networks": [{"name": "off", "enabled": false, "type": ["interstitial"], "networkParams": {"appKey": "x"}},
                     {"name": "typeless", "networkParams": {"appKey": "y"}},
                     {"name": "dummy", "type": ["interstitial"], "networkParams": "not an object"},
                     {"name": "dummy", "type": ["native"], "nativeWeight": 4, "networkParams": {"appId": "z"}}],
        "types": {"banner": {"Top": {"networks": ["dummy"]}},
                  "interstitials": {"OnlyOff": {"networks": ["off"]}, "Typeless": {"networks": ["typeless"]},
                                    "Main": {"networks": ["dummy", "off"]}}})"));
    ASSERT_TRUE(config);
    // Banner is missing because dummy, the only network listed there, does not serve it. The types
    // follow the parser's own order, with native first, although the document mentions
    // interstitial earlier.
    EXPECT_EQ(config->MediationConfigs().Keys(), (std::vector<KLAdType>{KLAdType::Native, KLAdType::Interstitial}));
    // OnlyOff and Typeless are left without a usable network and go. Main loses "off" but stays,
    // because dummy can still serve it.
    EXPECT_EQ(LocationNames(*config, KLAdType::Interstitial), (std::vector<std::string>{"Main", "defaultScreen"}));
    EXPECT_EQ(config->NetworkParameters().Keys(), (std::vector<AdNetworkId>{"dummy"}));
    // The later entry's parameters; the interstitial values stay those of the first entry.
    EXPECT_EQ(config->NetworkParameters().At("dummy").SpecificInfo().At("appId"), "z");
    // Two entries for one network add up: the second brings the native type and its weight of 4,
    // while the interstitial weight remains the default 0 of the first.
    EXPECT_EQ(Location(*config, KLAdType::Native, "defaultScreen").NetworkFilter().At("dummy").Weight(), 4);
    EXPECT_EQ(Location(*config, KLAdType::Interstitial, "Main").NetworkFilter().At("dummy").Weight(), 0);
}

// Broken syntax, a member of the wrong kind and an empty or missing name all end in the same
// exception type, so a caller needs a single handler. This differs from bad numbers, which quietly
// become 0.
TEST(AdsConfigParser, UnreadableDocumentsAreOneFailureType) {
    // The 70 brackets are balanced, so the text is well-formed JSON and its depth is the only
    // reason left to refuse it.
    const std::string deep = std::string(70, '[') + std::string(70, ']');
    for (
        const std::string& text : std::vector<std::string>{
            "",
            "{",
            "[]",
            "5",
            R"("text")",
            "{\"ads_json\": 5}",
            R"({"ads_json": {"networks": {}}})",
            "{} trailing",
            R"({"a": )" + deep + "}",
            Doc(R"("networks": [5])"),
            Doc(R"("networks": [{"type": ["banner"]}])"),
            Doc(R"("networks": [{"name": "", "type": ["banner"]}])"),
            Doc(R"("networks": [{"name": "a", "type": "banner"}])"),
            Doc(R"("configs": {"banner": 5})"),
            Doc(R"("configs": {"banner": {"firstView": {"location": "", "adNetwork": "a"}}})"),
            Doc(R"("configs": {"banner": {"firstView": {"location": "L", "adNetwork": ""}}})"),
            Doc(R"("networks": [{"name": "a", "type": ["banner"]}], "types": {"banner": []})"),
            Doc(R"("networks": [{"name": "a", "type": ["banner"]}], "types": {"banner": {"Top": 1}})"),
            Doc(R"("networks": [{"name": "a", "type": ["banner"]}], "types": {"banner": {"": {}}})"),
            Doc(R"("networks": [{"name": "a", "type": ["banner"]}], "types": {"banner": {"Top": {"cap": 3}}})"),
            Doc(R"("networks": [{"name": "a", "type": ["banner"]}], "types": {"banner": {"Top": {"networks": [""]}}})"),
            Doc(R"("networks": [{"name": "a", "type": ["banner"]}], "types": {"banner": {"Top": {"networks": [{"weight": 1}]}}})"),
            Doc(R"("networks": [{"name": "a", "type": ["banner"]}], "types": {"banner": {"Top": {"networks": "a"}}})")}) {
        EXPECT_THROW(Parse(text), kl::ConfigParseError) << text;
    }
    // A disabled entry is never read further, and neither is a type no network serves.
    EXPECT_TRUE(Parse(Doc(R"("networks": [{"enabled": false, "type": 7}], "types": {"banner": 5})")));
}

// A validator that ignores the text and gives the answer it was built with, so a test can separate
// the validator's verdict from the parser's own reading.
class ScriptedValidator : public kl::IJsonValidator {
public:
    explicit ScriptedValidator(std::optional<std::vector<std::string>> answer) : answer_(std::move(answer)) {}
    // No value means that the text is accepted. The answer is returned as a copy, so it can be
    // asked for again.
    std::optional<std::vector<std::string>> Validate(std::string_view) override { return answer_; }

private:
    std::optional<std::vector<std::string>> answer_;
};

// The text "{ }" is accepted with the real validator, so a null result here can only come from the
// scripted refusal. Parse reports such a refusal through null and the log, not through an
// exception.
TEST(AdsConfigParser, TheValidatorDecidesFirst) {
    engine::LogCapture log;
    kl::AdsConfigParser refusing(std::make_shared<ScriptedValidator>(std::vector<std::string>{"bad {0}", "worse"}));
    EXPECT_EQ(refusing.Parse("{ }"), nullptr);
    // The braces in "bad {0}" must reach the log unchanged, which shows that an error text is not
    // treated as a format pattern. Each error is logged exactly once.
    EXPECT_EQ(log.Count("[AdsConfigParser] bad {0}"), 1);
    EXPECT_EQ(log.Count("[AdsConfigParser] worse"), 1);
    // No errors at all is no refusal.
    kl::AdsConfigParser empty(std::make_shared<ScriptedValidator>(std::vector<std::string>{}));
    EXPECT_TRUE(empty.Parse("{ }"));
    EXPECT_EQ(ads_test::ParamNameOf([] { kl::AdsConfigParser parser(nullptr); }), "validator");
}

// The output is parsed again before it is checked, so the values do not depend on spacing. Its
// keys are the model's names, such as "Interstitial", not the "interstitials" of the source
// document.
TEST(AdsConfigParser, TheModelIsWrittenAsIndentedJson) {
    auto config = Parse(Doc(R"("configs": {"jsonIdentifier": "id"},
        "networks": [{"name": "dummy", "type": ["interstitial"], "networkParams": {"appKey": "k"}}],
        "types": {"interstitials": {"Main": {"cap": {"amount": 2, "period": 0.5}}}})"));
    ASSERT_TRUE(config);
    auto json = nlohmann::ordered_json::parse(config->ToString());
    EXPECT_EQ(json["Identifier"], "id");
    EXPECT_EQ(json["NetworkParameters"]["dummy"]["SpecificInfo"]["appKey"], "k");
    // The period of 0.5 hours is written as hours, minutes and seconds: "00:30:00".
    EXPECT_EQ(json["MediationConfigs"]["Interstitial"]["LocationsConfig"]["Main"]["Cap"]["Period"], "00:30:00");
    EXPECT_EQ(json["MediationConfigs"]["Interstitial"]["TimeToFirstAd"], "00:00:30");
    // Parsing hides the layout, so the raw text is searched for a line that starts with two spaces
    // and a key.
    EXPECT_NE(config->ToString().find("\n  \""), std::string::npos);
}

}  // namespace
