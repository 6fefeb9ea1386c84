// The two-way map between locations and one network's placement ids, read from the network's
// parameters.

#include <gtest/gtest.h>

#include <memory>

#include "ads/AdapterTestSupport.h"
#include "ads/AdsTestSupport.h"
#include "ads/LocationPlacementIdMap.h"
#include "data/KLObjectSerializer.h"

namespace {

using kl::AdLocation;
using kl::LocationPlacementIdMap;

// Wraps the parameters as the configuration of a network "n" and reads the map for one advert
// type. The result is null when the parameters hold no usable object for that type; pass found to
// tell that apart from an object that is present but empty.
std::shared_ptr<LocationPlacementIdMap::PlacementMap> Read(const nlohmann::json& params, kl::KLAdType type,
                                                           bool* found = nullptr) {
    auto networks = ads_test::Networks({{"n", params}});
    std::shared_ptr<LocationPlacementIdMap::PlacementMap> map;
    const bool ok = LocationPlacementIdMap::TryGetPlacementMapFromNetworkConfig(&networks.At(kl::AdNetworkId("n")).SpecificInfo(),
                                                                                type, &kl::KLObjectSerializer::Instance(), map);
    if (found) *found = ok;
    return map;
}

TEST(LocationPlacementIdMap, LocationsSharingAPlacementAreFoundFromEitherSide) {
    auto read = Read({{"incentivizedInterstitialIds", {{"HomeScreen~Pack", "P1"}, {"defaultScreen", "P1"}, {"Shop", "P2"}}}},
                     kl::KLAdType::Rewarded);
    ASSERT_NE(read, nullptr);
    LocationPlacementIdMap map(read);
    // The count is of locations, not of placements: three locations use two placement ids here.
    EXPECT_EQ(map.Count(), 3);
    EXPECT_EQ(map.GetPlacementIdFromLocation(AdLocation("Shop")), "P2");
    // P1 is listed once although two locations map to it, and the ids come in a fixed order that
    // callers can compare.
    EXPECT_EQ(map.GetAllPlacementIds(), (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(map.GetLocationsFromPlacementId("P1"),
              (std::unordered_set<AdLocation>{AdLocation("HomeScreen~Pack"), AdLocation::Default()}));
    EXPECT_EQ(map.GetAllLocations().size(), 3u);
}

TEST(LocationPlacementIdMap, LookupsOfWhatTheMapLacksFailWithTheirTexts) {
    // An empty id and a null one are accepted when the map is built, but a lookup treats both like
    // a location that is absent, with the same text.
    LocationPlacementIdMap map(Read({{"nativeIds", {{"Home", "P1"}, {"Empty", ""}, {"Null", nullptr}}}}, kl::KLAdType::Native));
    struct Case {
        std::function<void()> call;
        const char* failure;
    } cases[] = {
        {[&] { map.GetPlacementIdFromLocation(AdLocation("Missing")); },
         "Screen: Missing does not exist in the current configuration"},
        {[&] { map.GetPlacementIdFromLocation(AdLocation("Empty")); },
         "Screen: Empty does not exist in the current configuration"},
        {[&] { map.GetPlacementIdFromLocation(AdLocation("Null")); }, "Screen: Null does not exist in the current configuration"},
        {[&] { map.GetLocationsFromPlacementId("P9"); }, "PlacementId: P9 does not have any corresponding locations"},
    };
    for (const auto& c : cases) EXPECT_EQ(ads_test::ThrownBy(c.call), c.failure);
    // The search is case-sensitive: the text of a failed lookup begins with "PlacementId", so
    // finding "placementId" shows that the empty id was refused as an argument before any lookup.
    EXPECT_NE(ads_test::ThrownBy([&] { map.GetLocationsFromPlacementId(""); }).find("placementId"), std::string::npos);
    EXPECT_EQ(ads_test::ParamNameOf([] { LocationPlacementIdMap(nullptr); }), "placementMap");
}

TEST(LocationPlacementIdMap, ReadingTheParametersTellsWhatIsMissingOrUnusable) {
    engine::LogCapture log;
    // The flag tells a present object from a missing one: an empty object is found with 0 entries,
    // while a missing key or a plain string is not found and is logged. A number as an id, such as
    // 12, is no error and counts as one entry.
    struct Case {
        nlohmann::json params;
        kl::KLAdType type;
        bool found;
        std::size_t count;
        const char* logged;
    } cases[] = {
        {{{"interstitialIds", nlohmann::json::object()}}, kl::KLAdType::Interstitial, true, 0, nullptr},
        {{{"appId", "x"}}, kl::KLAdType::Banner, false, 0, "There is no configuration defined for bannerIds ad type."},
        {{{"nativeIds", "P1"}}, kl::KLAdType::Native, false, 0, "The nativeIds of the network's configuration is not an object"},
        {{{"nativeIds", {{"A", 12}}}}, kl::KLAdType::Native, true, 1, nullptr},
    };
    // The log is not cleared between rows. That works because the two expected texts name
    // different keys, bannerIds and nativeIds, so one row cannot satisfy the other.
    for (const auto& c : cases) {
        bool found = false;
        auto map = Read(c.params, c.type, &found);
        EXPECT_EQ(found, c.found) << c.params.dump();
        // A map that was not found is null and counts as 0, which lets one column serve both kinds
        // of row.
        EXPECT_EQ(map ? map->Count() : 0, c.count) << c.params.dump();
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
        }
    }
    // An empty location name is not skipped like an empty id: it throws out of the read. The text
    // is compared at its start only, since rfind with position 0 matches nowhere else.
    EXPECT_EQ(ads_test::ThrownBy([] {
                  Read({{"nativeIds", {{"", "P"}}}}, kl::KLAdType::Native);
              }).rfind("String null or empty", 0),
              0u);
    auto networks = ads_test::Networks({{"n", {{"nativeIds", {}}}}});
    std::shared_ptr<LocationPlacementIdMap::PlacementMap> map;
    EXPECT_EQ(ads_test::ParamNameOf([&] {
                  LocationPlacementIdMap::TryGetPlacementMapFromNetworkConfig(nullptr, kl::KLAdType::Native,
                                                                              &kl::KLObjectSerializer::Instance(), map);
              }),
              "networksConfig");
    // The parameters are valid here and null above, so in each call a single argument is wrong and
    // the name reported can come from that one alone.
    EXPECT_EQ(ads_test::ParamNameOf([&] {
                  LocationPlacementIdMap::TryGetPlacementMapFromNetworkConfig(&networks.At(kl::AdNetworkId("n")).SpecificInfo(),
                                                                              kl::KLAdType::Native, nullptr, map);
              }),
              "jsonDeserializer");
}

}  // namespace
