/*
 * Runs bundlebuilder::Build over a temporary source tree and checks the files it writes, first
 * with BundleArchive and then through the engine's AssetBundle loader. The fixture lays out two
 * bundles, page-3 depending on rarity-icons, and Run builds them from two source roots into a
 * second folder. Both folders last for the whole test, so a test can edit the sources between runs
 * and see what is rebuilt, removed or refused. The last test works without the fixture, on the
 * files packaged where Application looks for them.
 */
#include <gtest/gtest.h>

#include "BundleBuilder.h"
#include "BundleTestSupport.h"
#include "platform/engine/Application.h"
#include "platform/engine/bundles/AssetBundleManifest.h"
#include "platform/engine/bundles/BundleArchive.h"
#include "platform/engine/ui/Sprite.h"

using engine::AssetBundle;
using engine::AssetBundleManifest;
using namespace bundletest;

namespace {

void Text(const std::filesystem::path& file, const std::string& text) { WriteFile(file, ToBytes(text)); }

class BundleBuilder : public ::testing::Test {
protected:
    // The faulty bundle test also calls this directly to put damaged files back, so it has to
    // overwrite what is there and work several times in one process.
    void SetUp() override {
        RegisterStickerInfo();
        WriteFile(src / "Bundles/rarity-icons/icon_Rare_sticker.png", Png(2, 2));
        WriteFile(src / "Bundles/page-3/stickers/sticker_12.json", StickerJson(12));
        WriteFile(src / "Bundles/page-3/sprites/sticker_12.png", Png(3, 3));
        Text(src / "Bundles/page-3/notes.txt", "hello");
        // Must leave no entry: the list expected for page-3 has nothing for it.
        Text(src / "Bundles/page-3/.DS_Store", "hidden");
        // The PNG is limited to a Sprite here, whereas the one in rarity-icons, which has no
        // config, becomes a Sprite and a Texture2D. notes.txt is renamed to ReadMe; the stickers
        // get the file name without folder and extension.
        Text(src / "Bundles/page-3/bundle.json", R"({
            "dependencies": ["rarity-icons"],
            "templates": [{"name": "Page", "builder": "AlbumPage", "params": {"page": 3}}],
            "scenes": [{"name": "PageScene", "builder": "PageScene"}],
            "assets": {"sprites/sticker_12.png": {"types": ["Sprite"], "params": {"pivot": [0, 0]}},
                       "notes.txt": {"name": "ReadMe"}}
        })");
        Text(src / "StreamingAssets/google/page-3.json", "{\"dlc_name\": \"page-3\"}");
    }

    bundlebuilder::BuildReport Run() {
        // The order of the roots decides which file wins, so Bundles comes before Generated. SetUp
        // does not create Generated, which means that a missing root has to be accepted.
        return bundlebuilder::Build({{src / "Bundles", src / "Generated"}, src / "StreamingAssets", out.path()});
    }

    TempFolder src;
    TempFolder out;
};

}  // namespace

TEST_F(BundleBuilder, BuildsEveryBundleTheManifestAndThePackagedFiles) {
    auto report = Run();
    EXPECT_EQ(report.bundles, (std::vector<std::string>{"page-3", "rarity-icons"}));
    EXPECT_EQ(ReadFile(out / "google/page-3.json"), ToBytes("{\"dlc_name\": \"page-3\"}"));

    auto page = engine::BundleArchive::ReadFile(out / "Bundles/page-3");
    ASSERT_TRUE(page.Ok()) << page.Error();
    std::vector<std::string> entries;
    // Flattens an entry to type, name and file, leaving the file off when it is empty, so one
    // comparison covers content and order together.
    for (const auto& e : page->entries) entries.push_back(e.type + " " + e.name + (e.file.empty() ? "" : " " + e.file));
    // Assets come first, sorted by path, then the scene, then the template, whose type is Prefab.
    // The checks on entries 1 and 4 below depend on these positions.
    EXPECT_EQ(entries,
              (std::vector<std::string>{"TextAsset ReadMe notes.txt", "Sprite sticker_12 sprites/sticker_12.png",
                                        "StickerInfo sticker_12 stickers/sticker_12.json", "Scene PageScene", "Prefab Page"}));
    EXPECT_EQ(page->entries[1].params, (nlohmann::json{{"pivot", {0, 0}}}));
    EXPECT_EQ(page->entries[4].params, (nlohmann::json{{"page", 3}}));
    auto icons = engine::BundleArchive::ReadFile(out / "Bundles/rarity-icons");
    ASSERT_TRUE(icons.Ok());
    EXPECT_EQ(icons->entries.size(), 2u);  // a Sprite and a Texture2D

    // The packaged folder is what the game's loader reads.
    engine::testing::HeadlessEngine h;
    // The manifest is itself a bundle with the same name as its folder, which is why a source
    // bundle called Bundles is refused in a later test.
    auto manifestBundle = AssetBundle::LoadFromFile((out / "Bundles/Bundles").string());
    ASSERT_TRUE(manifestBundle);
    auto manifest = manifestBundle->LoadAsset<AssetBundleManifest>(AssetBundleManifest::ASSET_NAME);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetAllAssetBundles(), (std::vector<std::string>{"page-3", "rarity-icons"}));
    EXPECT_EQ(manifest->GetAllDependencies("page-3"), std::vector<std::string>{"rarity-icons"});
    const Bytes pageBytes = ReadFile(out / "Bundles/page-3");
    // Must be the CRC of the file on disk, since the same value is handed to LoadFromFile below.
    EXPECT_EQ(manifest->GetAssetBundleCrc("page-3"), engine::Crc32::Of(pageBytes));
    EXPECT_TRUE(manifest->GetAssetBundleHash("page-3").isValid());
    auto bundle = AssetBundle::LoadFromFile((out / "Bundles/page-3").string(), manifest->GetAssetBundleCrc("page-3"));
    ASSERT_TRUE(bundle);
    // Two assets share the name sticker_12, and the requested type picks between them.
    EXPECT_EQ(bundle->LoadAsset<StickerInfo>("sticker_12")->id, 12);
    EXPECT_TRUE(bundle->LoadAsset<engine::Sprite>("sticker_12"));
}

TEST_F(BundleBuilder, MergesABundleFromSeveralRootsTheEarlierWinning) {
    // The image sizes show where a file came from: 3 by 3 is from Bundles and 9 by 9 from
    // Generated.
    WriteFile(src / "Generated/page-3/sprites/sticker_12.png", Png(9, 9));  // placeholder: loses
    WriteFile(src / "Generated/page-3/page_background.png", Png(5, 5));
    WriteFile(src / "Generated/hud/hud_icon.png", Png(1, 1));
    // If this config were used or merged, its unknown dependency would stop the build, so Run
    // succeeding is already part of the check.
    Text(src / "Generated/page-3/bundle.json", R"({"dependencies": ["nowhere"]})");  // loses too
    auto report = Run();
    EXPECT_EQ(report.bundles, (std::vector<std::string>{"hud", "page-3", "rarity-icons"}));
    auto page = engine::BundleArchive::ReadFile(out / "Bundles/page-3");
    ASSERT_TRUE(page.Ok()) << page.Error();
    EXPECT_EQ(page->files.at("sprites/sticker_12.png"), Png(3, 3));
    EXPECT_EQ(page->files.at("page_background.png"), Png(5, 5));
    EXPECT_TRUE(engine::BundleArchive::ReadFile(out / "Bundles/hud").Ok());
}

TEST_F(BundleBuilder, RebuildsOnlyWhatChangedAndRemovesWhatIsGone) {
    Run();
    // The time stamp reveals a file rewritten with the same bytes, which a comparison of contents
    // would miss.
    const auto before = std::filesystem::last_write_time(out / "Bundles/page-3");
    auto unchanged = Run();
    EXPECT_EQ(unchanged.filesWritten, 0);
    EXPECT_EQ(std::filesystem::last_write_time(out / "Bundles/page-3"), before);

    std::filesystem::remove_all(src / "Bundles/rarity-icons");
    // The dependency has to go together with the bundle it names, or page-3 would refer to an
    // unknown bundle and the build would stop.
    Text(src / "Bundles/page-3/bundle.json", "{}");
    std::filesystem::remove(src / "StreamingAssets/google/page-3.json");
    auto changed = Run();
    EXPECT_EQ(changed.bundles, std::vector<std::string>{"page-3"});
    EXPECT_FALSE(std::filesystem::exists(out / "Bundles/rarity-icons"));
    EXPECT_FALSE(std::filesystem::exists(out / "google/page-3.json"));
    // The two are the rarity-icons bundle and google/page-3.json.
    EXPECT_EQ(changed.filesRemoved, 2);
}

TEST_F(BundleBuilder, StopsAtAFaultyBundleNamingTheFile) {
    struct Case {
        const char* what;
        // Gets the Bundles source folder, freshly restored, and breaks one rule in it.
        std::function<void(const std::filesystem::path&)> damage;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"unknown dependency", [](auto& b) { Text(b / "page-3/bundle.json", R"({"dependencies": ["ghost"]})"); },
         "unknown bundle 'ghost'"},
        {"cycle",
         [](auto& b) {
             // Either config would be accepted alone; the two together close the circle.
             Text(b / "page-3/bundle.json", R"({"dependencies": ["rarity-icons"]})");
             Text(b / "rarity-icons/bundle.json", R"({"dependencies": ["page-3"]})");
         },
         "cycle"},
        {"unknown file kind", [](auto& b) { Text(b / "page-3/model.fbx", "x"); }, "model.fbx: has an extension"},
        {"same name twice", [](auto& b) { WriteFile(b / "page-3/more/sticker_12.json", StickerJson(99)); },
         "already has StickerInfo 'sticker_12'"},
        {"bad bundle name", [](auto& b) { Text(b / "bad name/a.txt", "x"); }, "is not a valid bundle name"},
        {"manifest name taken", [](auto& b) { Text(b / "Bundles/a.txt", "x"); }, "manifest bundle"},
        {"bad config", [](auto& b) { Text(b / "page-3/bundle.json", "[1, 2]"); }, "bundle.json: is not a JSON object"},
        {"typo in config", [](auto& b) { Text(b / "page-3/bundle.json", R"({"dependecies": []})"); }, "unknown member"},
        {"settings for a missing file", [](auto& b) { Text(b / "page-3/bundle.json", R"({"assets": {"nope.png": {}}})"); },
         "not in the bundle"},
        {"template without builder", [](auto& b) { Text(b / "page-3/bundle.json", R"({"templates": [{"name": "P"}]})"); },
         "needs a \"name\" and a \"builder\""},
        {"broken json asset", [](auto& b) { Text(b / "page-3/stickers/sticker_12.json", "{"); }, "is not valid JSON"},
    };
    for (const auto& c : cases) {
        // SetUp rewrites its own files but leaves those an earlier row added, hence the removals
        // below. A new row that creates another path needs its removal here too, or the rows after
        // it meet the old damage.
        SetUp();
        std::filesystem::remove_all(src / "Bundles/bad name");
        std::filesystem::remove_all(src / "Bundles/Bundles");
        std::filesystem::remove_all(src / "Bundles/page-3/more");
        std::filesystem::remove(src / "Bundles/page-3/model.fbx");
        std::filesystem::remove(src / "Bundles/rarity-icons/bundle.json");
        std::filesystem::remove_all(src / "Generated");
        c.damage(src / "Bundles");
        try {
            Run();
            // Reached when the build did not throw. The failure is recorded and the loop goes on
            // with the next row.
            ADD_FAILURE() << c.what << ": built";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(BundleBuilderPackaged, TheBuildPackagedTheManifestWhereApplicationLooks) {
    engine::testing::HeadlessEngine h;
    const std::filesystem::path folder = engine::Application::streamingAssetsPath();
    EXPECT_EQ(AssetBundle::PackagedPath("Bundles"), (folder / "Bundles/Bundles").string());
    // Just a plain bundle name is turned into a path; a parent step, an absolute path, an empty
    // name and a nested one give an empty string.
    for (const char* outside : {"../Resources/BuildConfig", "/etc/passwd", "", "a/b"})
        EXPECT_EQ(AssetBundle::PackagedPath(outside), "");
    auto manifestBundle = AssetBundle::LoadFromFile(AssetBundle::PackagedPath("Bundles"));
    ASSERT_TRUE(manifestBundle) << folder;
    auto manifest = manifestBundle->LoadAsset<AssetBundleManifest>(AssetBundleManifest::ASSET_NAME);
    ASSERT_TRUE(manifest);
    for (const auto& name : manifest->GetAllAssetBundles()) {
        // Opening each listed bundle with the manifest's CRC ties the packaged files to the
        // manifest packaged beside them.
        auto bundle = AssetBundle::LoadFromFile(AssetBundle::PackagedPath(name), manifest->GetAssetBundleCrc(name));
        EXPECT_TRUE(bundle) << name;
    }
}
