/*
 * Checks generated picture files from two sides: the sprites derived from the art description must
 * exist at their expected sizes, and the index must agree with the files on disk. Both tests
 * decode the pictures through engine::Texture2D, so a damaged file does not pass by merely being
 * there. They only read what lies under GENERATED_ASSETS_DIR, so the art has to be generated
 * before they run.
 */
#if HAVE_SDL_BACKEND
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "platform/engine/ui/Texture2D.h"

namespace fs = std::filesystem;

namespace {

const fs::path ART = GENERATED_ASSETS_DIR;

nlohmann::json ReadJson(const fs::path& file) {
    std::ifstream in(file);
    // EXPECT does not leave the function: a missing file is reported by its path first, then parse
    // throws on the empty input and ends the test.
    EXPECT_TRUE(in.good()) << file;
    return nlohmann::json::parse(in);
}

// A file that cannot be opened gives an empty string and no failure here; callers check the
// texture made from the bytes.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(PlaceholderArt, EverySpriteTheGameNamesIsThereAndDecodes) {
    const auto art = ReadJson(fs::path(PROJECT_SOURCE_DIR) / "tools/art/art.json");
    // (bundle, name, width, height) of what the game loads by name.
    struct Want {
        std::string bundle, name;
        int width, height;
    };
    std::vector<Want> wanted;
    for (const char* rarity : {"None", "Common", "Uncommon", "Rare", "Epic", "Legendary"}) {
        wanted.push_back({"rarity-icons", std::string("icon_") + rarity + "_sticker", 64, 64});
    }
    std::set<int> stickerIds;
    for (const auto& page : art.at("pages")) {
        const std::string bundle = page.at("bundle");
        wanted.push_back({bundle, "bt_pageicon_notpressed", 96, 96});
        for (const auto& s : page.at("stickers")) {
            const int id = s.at("id");
            // insert reports false for an id already in the set, so ids must be unique across the
            // pages as well as within one.
            EXPECT_TRUE(stickerIds.insert(id).second) << "sticker " << id << " is on two pages";
            wanted.push_back({bundle, "sticker_" + std::to_string(id), 256, 256});
        }
    }
    // The studio server's test catalogue has stickers 1 to 12: each needs a picture.
    for (int id = 1; id <= 12; ++id) EXPECT_TRUE(stickerIds.count(id)) << "no page holds sticker " << id;

    for (const auto& w : wanted) {
        // For example Bundles/rarity-icons/icon_Rare_sticker.png under ART.
        const fs::path file = ART / "Bundles" / w.bundle / (w.name + ".png");
        auto texture = engine::Texture2D::FromPng(ReadBytes(file), w.name);
        // ASSERT, because the lines below dereference the texture; the first picture that fails to
        // decode ends the test.
        ASSERT_NE(texture, nullptr) << file;
        EXPECT_EQ(texture->width(), w.width) << file;
        EXPECT_EQ(texture->height(), w.height) << file;
        // Not blank: the middle of every picture is drawn.
        EXPECT_GT(texture->GetPixel(w.width / 2, w.height / 2).a, 0) << file;
    }
}

TEST(PlaceholderArt, TheIndexListsExactlyTheFilesWritten) {
    const auto index = ReadJson(ART / "art-index.json");
    std::set<std::string> listed;
    for (const auto& e : index) {
        const std::string file = e.at("file");
        EXPECT_TRUE(listed.insert(file).second) << file << " listed twice";
        EXPECT_EQ(file, "Bundles/" + e.at("bundle").get<std::string>() + "/" + e.at("name").get<std::string>() + ".png");
        auto texture = engine::Texture2D::FromPng(ReadBytes(ART / file), file);
        ASSERT_NE(texture, nullptr) << file;
        EXPECT_EQ(texture->width(), e.at("width").get<int>()) << file;
        EXPECT_EQ(texture->height(), e.at("height").get<int>()) << file;
    }
    std::set<std::string> onDisk;
    for (const auto& entry : fs::recursive_directory_iterator(ART / "Bundles")) {
        // Paths are made relative to ART and written with forward slashes on every platform, so
        // they compare equal to the index's "Bundles/..." strings.
        if (entry.is_regular_file()) onDisk.insert(fs::relative(entry.path(), ART).generic_string());
    }
    // Set equality works both ways: a file missing from the index fails, and so does an index
    // entry without a file.
    EXPECT_EQ(onDisk, listed) << "no stray or temporary files";
}

#endif  // HAVE_SDL_BACKEND
