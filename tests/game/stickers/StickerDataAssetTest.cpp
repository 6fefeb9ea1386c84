// The album's data assets as page bundles carry them: strict reading, pictures from the sticker's
// own page bundle (shared while a load runs, the load's reference given back), page and rarity
// icons.

#include <gtest/gtest.h>

#include "content/BundleResources.h"
#include "content/ContentTestSupport.h"
#include "game/stickers/PagesListDataAsset.h"
#include "game/stickers/Rarity.h"
#include "game/stickers/StickerDataAsset.h"
#include "platform/engine/bundles/BundleTestSupport.h"
#include "platform/engine/ui/Sprite.h"

using contenttest::Pump;

namespace {

// The one valid record. The parsing tests copy it and spoil a member, and the picture tests write
// it into the bundle as asset "12", so its page and picture names must match what the fixture
// packages.
const nlohmann::json STICKER = {
    {"$type", "StickerDataAsset"},   {"Id", 12},    {"Name", "Phoenix"}, {"RarityLevel", "Legendary"},
    {"ImageFileName", "sticker_12"}, {"PageId", 3}, {"PageName", "Sky"}, {"AssetBundleName", "page-3"}};

TEST(StickerData, OnlySoundRecordsAreRead) {
    auto sticker = game::StickerDataAsset::FromJson(STICKER);
    ASSERT_TRUE(sticker) << sticker.Error();
    EXPECT_EQ((*sticker)->Id, 12);
    EXPECT_EQ((*sticker)->RarityLevel, game::Rarity::Legendary);

    struct Case {
        const char* member;
        nlohmann::json value;  // null: left out
    };
    // 4294967296 is 2 to the power of 32 and would become 0 if it were cut to 32 bits, so the
    // range has to be checked before the value is narrowed. Rarity is read by name, so the number
    // 4 is refused along with an unknown name.
    const Case invalid[] = {{"Id", 0},
                            {"Id", -3},
                            {"Id", "12"},
                            {"Id", 4294967296},
                            {"Name", nullptr},
                            {"RarityLevel", "Mythic"},
                            {"RarityLevel", 4},
                            {"ImageFileName", "../secret"},
                            {"ImageFileName", "a/b"},
                            {"PageId", 0},
                            {"AssetBundleName", "../page-3"},
                            {"AssetBundleName", ""}};
    for (const Case& c : invalid) {
        nlohmann::json record = STICKER;
        // A null value stands for a missing member, which is erased from the copy. The record is
        // copied afresh in every round, so one case cannot spoil the next.
        if (c.value.is_null()) {
            record.erase(c.member);
        } else {
            record[c.member] = c.value;
        }
        EXPECT_FALSE(game::StickerDataAsset::FromJson(record)) << c.member << " = " << c.value.dump();
    }

    EXPECT_TRUE(game::PagesListDataAsset::FromJson(
        nlohmann::json::parse(R"({"PageBundles": [{"bundleName": "page-1", "stickerIds": [1, 2]}]})")));
    // Besides bad names and wrong types, a sticker id may not appear on two pages: both "p" and
    // "q" claim sticker 1. An id of 0 is refused here as it is in the sticker record.
    for (const char* text :
         {R"({"PageBundles": [{"bundleName": "../x", "stickerIds": [1]}]})",
          R"({"PageBundles": [{"bundleName": "p", "stickerIds": [1]}, {"bundleName": "q", "stickerIds": [1]}]})",
          R"({"PageBundles": [{"bundleName": "p", "stickerIds": [0]}]})", R"({"PageBundles": 3})", R"([])"}) {
        EXPECT_FALSE(game::PagesListDataAsset::FromJson(nlohmann::json::parse(text))) << text;
    }
}

TEST(StickerData, EqualsComparesLiveAssetsById) {
    // The results are dereferenced unchecked, which relies on the record being valid. Two parses
    // give two separate objects, so equality cannot come from comparing addresses.
    auto a = *game::StickerDataAsset::FromJson(STICKER);
    auto b = *game::StickerDataAsset::FromJson(STICKER);
    b->Name = "Other";
    EXPECT_TRUE(a->Equals(b.get()));
    // Changing the name left them equal, and changing the id does not: the id alone decides.
    b->Id = 13;
    EXPECT_FALSE(a->Equals(b.get()));
    EXPECT_FALSE(a->Equals(nullptr));
}

// Writes real bundles with small generated pictures, so that the tests go through the same loading
// and reference counting as a packaged page.
class StickerPictures : public ::testing::Test {
protected:
    void SetUp() override {
        // Registered before anything is loaded, because the bundle stores asset "12" as a
        // StickerDataAsset record that has to be turned into an object on load.
        game::StickerDataAsset::RegisterLoader();
        auto& page = packaged.Add("page-3");
        page.AddAsset("12", "StickerDataAsset", "stickers/12.json", contenttest::ToBytes(STICKER.dump()));
        page.AddAsset("sticker_12", "Sprite", "sprites/sticker_12.png", bundletest::Png(8, 8));
        page.AddAsset("bt_pageicon_notpressed", "Sprite", "sprites/icon.png", bundletest::Png(4, 4));
        auto& icons = packaged.Add("rarity-icons");
        for (const char* rarity : {"None", "Legendary"}) {
            icons.AddAsset(std::string("icon_") + rarity + "_sticker", "Sprite", std::string(rarity) + ".png",
                           bundletest::Png(2, 2));
        }
        // Both bundles are filled before they are written, and a frame runs before a test asks for
        // them.
        packaged.Write();
        h.Step();
    }
    // The number of references held on the bundle itself. The tests compare it before and after a
    // load to see whether the load gave its reference back.
    int Own(const std::string& bundle) { return kl::BundleResources::Provider().Cache().CountsOf(bundle).own; }

    engine::testing::HeadlessEngine h;
    contenttest::PackagedBundles packaged;
};

TEST_F(StickerPictures, APictureComesOnceFromThePageBundleWhoseHolderKeepsIt) {
    // The holder of the data asset (the album page) holds the page bundle.
    auto load = kl::BundleResources::LoadAssetAsync<game::StickerDataAsset>("page-3", "12");
    ASSERT_TRUE(Pump(h, [&] { return load->IsAssetLoaded(); }));
    std::shared_ptr<game::StickerDataAsset> sticker = load->Asset();
    ASSERT_TRUE(sticker);
    // The baseline is one reference, from loading the data asset. Every later count in this test
    // must come back to it.
    ASSERT_EQ(Own("page-3"), 1);

    // Two asks while the load runs share it, and its reference goes back.
    auto first = sticker->GetSprite();
    // Asked for before a frame has run, so the first load is still pending. Both must end with the
    // same sprite object.
    auto second = sticker->GetSprite();
    ASSERT_TRUE(Pump(h, [&] { return first.IsCompleted() && second.IsCompleted(); }));
    ASSERT_TRUE(first.Result());
    EXPECT_EQ(first.Result(), second.Result());
    // Still 1, so the picture load kept nothing. A leftover reference would keep the page bundle
    // in memory after the album page had let go of it.
    EXPECT_EQ(Own("page-3"), 1);

    // Loaded already: at once, no load.
    auto third = sticker->GetSprite();
    // Checked with no frame in between: a picture that is already loaded has to be answered within
    // the call.
    EXPECT_TRUE(third.IsCompleted());
    EXPECT_EQ(third.Result(), first.Result());

    auto icon = game::PagesListDataAsset::GetPageIcon("page-3");
    ASSERT_TRUE(Pump(h, [&] { return icon.IsCompleted(); }));
    EXPECT_TRUE(icon.Result());
    EXPECT_EQ(Own("page-3"), 1);

    // The holder's release ends the picture with its bundle.
    kl::BundleResources::UnloadBundle("page-3");
    EXPECT_TRUE(first.Result()->IsDestroyed());
}

TEST_F(StickerPictures, RarityIconsStayOnceShown) {
    auto none = game::RarityLevel::GetRarityIcon(game::Rarity::None);
    // Two icons are asked for from one bundle at the same time, yet the count below must be 1 and
    // not 2. Unlike a page picture, an icon has no holder to keep its bundle, so one reference
    // stays.
    auto legendary = game::RarityLevel::GetRarityIcon(game::Rarity::Legendary);
    ASSERT_TRUE(Pump(h, [&] { return none.IsCompleted() && legendary.IsCompleted(); }));
    ASSERT_TRUE(none.Result());
    EXPECT_EQ(none.Result()->name(), "icon_None_sticker");
    EXPECT_TRUE(legendary.Result());
    EXPECT_EQ(Own("rarity-icons"), 1) << "one reference kept for the process";
    EXPECT_EQ(game::ToString(game::Rarity::None), "None");
    // A value outside the enumeration is named like None instead of failing.
    EXPECT_EQ(game::ToString(static_cast<game::Rarity>(42)), "None");
}

}  // namespace
