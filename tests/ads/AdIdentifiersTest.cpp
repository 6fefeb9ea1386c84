// Advert locations, network ids and advert types: equality, hashing, texts and failures.

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "ads/AdLocation.h"
#include "ads/AdNetworkId.h"
#include "ads/KLAdTypeConverter.h"
#include "frame/ArgumentException.h"

namespace {

using kl::AdLocation;
using kl::AdNetworkId;
using kl::KLAdType;
using kl::KLAdTypeConverter;

TEST(AdIdentifiers, EmptyNamesAreRefusedNamingTheArgument) {
    // Returns the exception's full text, which includes the name of the argument; a call that does
    // not throw gives "no failure", so the comparison fails with a readable value.
    auto message = [](auto&& make) {
        try {
            make();
        } catch (const kl::ArgumentException& e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    EXPECT_EQ(message([] { AdLocation(""); }), "String null or empty: name");
    EXPECT_EQ(message([] { AdNetworkId(std::string()); }), "String null or empty: id");
    // The cast makes the null a const char*, so it takes that constructor, which must refuse it
    // before a string is built from it.
    EXPECT_EQ(message([] { AdNetworkId(static_cast<const char*>(nullptr)); }), "String null or empty: id");
    // The implicit conversion goes through the same check.
    EXPECT_EQ(message([] { AdNetworkId id = ""; }), "String null or empty: id");
}

TEST(AdIdentifiers, LocationsCompareWholeNamesOrdinally) {
    const AdLocation home("HomeScreen");
    EXPECT_EQ(home, AdLocation("HomeScreen"));
    // Case counts, and in the next check the part after a bar is not taken as a name of its own.
    EXPECT_NE(home, AdLocation("homescreen"));
    EXPECT_NE(AdLocation("AlbumScreen|HomeScreen"), AdLocation("HomeScreen"));
    EXPECT_TRUE(home.Equals("HomeScreen"));
    EXPECT_FALSE(home.Equals("homeScreen"));
    EXPECT_EQ(home.ToString(), "HomeScreen");
    EXPECT_EQ(AdLocation::Default().Name(), "defaultScreen");
    // Compares addresses: each call returns the same object, so a reference to it can be kept.
    EXPECT_EQ(&AdLocation::Default(), &AdLocation::Default());

    // A location without a name is possible by default construction, although AdLocation("")
    // throws. Two of them are equal and hash to 0.
    EXPECT_EQ(AdLocation(), AdLocation());
    EXPECT_EQ(AdLocation().GetHashCode(), 0);
    EXPECT_EQ(home.GetHashCode(), AdLocation("HomeScreen").GetHashCode());

    // Three entries leave two, since "HomeScreen" appears twice and the lower-case name is a
    // different key.
    std::unordered_set<AdLocation> set{home, AdLocation("homescreen"), AdLocation("HomeScreen")};
    EXPECT_EQ(set.size(), 2u);
}

TEST(AdIdentifiers, NetworkIdsConvertFromAndToTheirText) {
    AdNetworkId vungle = "vungle";
    const std::string text = vungle;
    EXPECT_EQ(text, "vungle");
    EXPECT_TRUE(vungle == "vungle");
    EXPECT_TRUE("vungle" == vungle);
    EXPECT_TRUE(vungle == std::string("vungle"));
    EXPECT_TRUE(vungle.Equals("vungle"));
    EXPECT_FALSE(vungle == "Vungle");
    // Comparing with null is simply false, whereas making an id from null throws.
    EXPECT_FALSE(vungle == static_cast<const char*>(nullptr));
    EXPECT_NE(vungle, AdNetworkId("Vungle"));
    EXPECT_EQ(vungle, AdNetworkId(std::string("vungle")));
    EXPECT_EQ(vungle.GetHashCode(), AdNetworkId("vungle").GetHashCode());
    // The literals are converted to ids on the way in; the repeated "vungle" is dropped and
    // "Vungle" stays.
    std::unordered_set<AdNetworkId> set{vungle, "Vungle", "vungle"};
    EXPECT_EQ(set.size(), 2u);
}

TEST(AdIdentifiers, AdTypeTexts) {
    EXPECT_EQ(KLAdTypeConverter::GetAdTypeNames(),
              (std::vector<std::string>{"banner", "native", "interstitial", "incentivizedInterstitial"}));
    // Each type must survive the way to text and back, so no two types may share a text.
    for (KLAdType type : {KLAdType::Interstitial, KLAdType::Rewarded, KLAdType::Banner, KLAdType::Native})
        EXPECT_EQ(KLAdTypeConverter::StringToAdType(KLAdTypeConverter::AdTypeToString(type)), type);
    // The converter's text and the enumerator's name differ for this type; configurations use the
    // first.
    EXPECT_EQ(KLAdTypeConverter::AdTypeToString(KLAdType::Rewarded), "incentivizedInterstitial");
    EXPECT_EQ(kl::ToString(KLAdType::Rewarded), "Rewarded");

    // Wrong case, the plural section name, an empty text and the enumerator's name in lower case
    // are all refused, so the match is exact.
    for (const char* bad : {"Banner", "interstitials", "", "rewarded"}) {
        try {
            KLAdTypeConverter::StringToAdType(bad);
            ADD_FAILURE() << bad;
        } catch (const kl::ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.Message(), "Informed ad type does not exist!");
        }
    }
    // 7 is none of the four types, so the way to text fails too instead of giving an empty string.
    EXPECT_THROW(KLAdTypeConverter::AdTypeToString(static_cast<KLAdType>(7)), kl::ArgumentOutOfRangeException);
}

}  // namespace
