// The server's content for the played game is made from the album's own files: the catalogue
// holds exactly the stickers the built page bundles carry, and any disagreement stops the build.

#include <gtest/gtest.h>

#include <map>

#include "ContentBuilder.h"
#include "game/downloads/ContentBuilders.h"
#include "game/stickers/StickerDataAsset.h"
#include "platform/engine/Application.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/bundles/AssetBundle.h"
#include "platform/engine/bundles/BundleTestSupport.h"

namespace fs = std::filesystem;

namespace {

const fs::path SOURCES = fs::path(PROJECT_ASSETS_DIR) / "Bundles";

// Only the output folder varies between callers. Sources and the remote list come from the
// project's assets, while the built bundles come from the engine's current streaming-assets path,
// read at the moment of the call.
contentbuilder::BuildOptions OptionsInto(const fs::path& output) {
    contentbuilder::BuildOptions options;
    options.bundleSources = SOURCES;
    options.builtBundles = fs::path(engine::Application::streamingAssetsPath()) / "Bundles";
    options.remoteBundlesConfig = fs::path(PROJECT_ASSETS_DIR) / "Resources" / "RemoteBundlesConfig.json";
    options.output = output;
    return options;
}

// Builds the album, then reads the stickers twice: once out of the copied page bundles, once out
// of catalogue.json. Both become maps from id to rarity, so the final comparison catches a sticker
// missing on either side as well as one with a different rarity.
TEST(StudioContent, TheCatalogueHoldsExactlyWhatThePageBundlesCarry) {
    engine::testing::HeadlessEngine h;
    game::RegisterContentBuilders();
    bundletest::TempFolder output;
    contentbuilder::Album album = contentbuilder::Build(OptionsInto(output.path()));
    // Without a minimum, an album with no pages would leave both maps empty and the comparison
    // would pass with nothing checked.
    ASSERT_GE(album.pages.size(), 3u);

    // What the game itself reads from each built page bundle, served as the server serves it.
    std::map<int, std::string> fromBundles;
    for (const auto& page : album.pages) {
        auto bundle = engine::AssetBundle::LoadFromFile((output.path() / "bundles" / page).string());
        ASSERT_TRUE(bundle) << page;
        auto stickers = bundle->LoadAllAssets<game::StickerDataAsset>();
        EXPECT_FALSE(stickers.empty()) << page << " has stickers of its own";
        for (const auto& s : stickers) {
            // emplace reports false when the id is already in the map. The map spans the loop over
            // pages, so this catches a repeat on another page as well as within one bundle.
            EXPECT_TRUE(fromBundles.emplace(s->Id, game::ToString(s->RarityLevel)).second) << "sticker " << s->Id << " twice";
            EXPECT_EQ(s->AssetBundleName, page);
        }
        // The map holds its own ids and strings, so destroying the loaded assets here leaves it
        // intact.
        bundle->Unload(true);
    }
    auto catalogue = nlohmann::json::parse(bundletest::ReadFile(output.path() / "catalogue.json"));
    std::map<int, std::string> served;
    for (const auto& s : catalogue.at("stickers")) served.emplace(s.at("id").get<int>(), s.at("rarity").get<std::string>());
    EXPECT_EQ(served, fromBundles);
}

TEST(StudioContent, DisagreementsStopTheBuild) {
    engine::testing::HeadlessEngine h;
    struct Case {
        const char* what;
        std::function<void(const fs::path& sources)> spoil;
        // A fragment the error message must contain, so that a case passes for its own reason and
        // not because some other check stopped the build.
        const char* named;
    };
    // Loads a JSON file, lets the case change it in memory and writes it back to the same path.
    // The file stays well-formed, so the reader has to object to its content and not to its
    // syntax.
    auto rewrite = [](const fs::path& file, const std::function<void(nlohmann::json&)>& change) {
        auto json = nlohmann::json::parse(bundletest::ReadFile(file));
        change(json);
        bundletest::WriteFile(file, bundletest::ToBytes(json.dump()));
    };
    const Case cases[] = {
        {"a sticker on the wrong page",
         [&](const fs::path& s) { rewrite(s / "page-1/stickers/1.json", [](auto& j) { j["PageId"] = 2; }); }, "PageId"},
        {"a sticker naming another bundle",
         [&](const fs::path& s) { rewrite(s / "page-1/stickers/1.json", [](auto& j) { j["AssetBundleName"] = "page-2"; }); },
         "another bundle"},
        {"a file not named after its id",
         [](const fs::path& s) { fs::rename(s / "page-1/stickers/1.json", s / "page-1/stickers/one.json"); },
         "not named after its sticker id"},
        {"a listed sticker without its asset", [](const fs::path& s) { fs::remove(s / "page-2/stickers/5.json"); },
         "differ from the stickers"},
        {"an unknown rarity",
         [&](const fs::path& s) { rewrite(s / "page-3/stickers/9.json", [](auto& j) { j["RarityLevel"] = "Mythic"; }); },
         "RarityLevel"},
        {"a page bundle name that is a path",
         [&](const fs::path& s) {
             rewrite(s / "base-scenes-bundle/PagesList.json", [](auto& j) { j["PageBundles"][0]["bundleName"] = "../page-1"; });
         },
         "not a page bundle name"},
        {"a sticker listed on two pages",
         [&](const fs::path& s) {
             // Index 1 is the second page in the list, while the asset of sticker 1 lies under
             // page-1, so the id now appears on both.
             rewrite(s / "base-scenes-bundle/PagesList.json", [](auto& j) { j["PageBundles"][1]["stickerIds"].push_back(1); });
         },
         "listed twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bundletest::TempFolder copy;
        // Each case spoils a fresh copy, so the project's own assets stay untouched and one case's
        // damage can't reach the next.
        fs::copy(SOURCES, copy.path(), fs::copy_options::recursive);
        c.spoil(copy.path());
        try {
            contentbuilder::ReadAlbum(copy.path());
            // Reached only when ReadAlbum returns normally. It records a failure without leaving
            // the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }

    // The game's remote-pack list must be the page list.
    bundletest::TempFolder output;
    auto options = OptionsInto(output.path());
    bundletest::TempFolder config;
    // Names one page, whereas the album has at least three, as the first test requires. The other
    // options stay valid, so the list is the one thing that differs.
    bundletest::WriteFile(config / "RemoteBundlesConfig.json", bundletest::ToBytes(R"({"RemoteDlcs": ["page-1"]})"));
    options.remoteBundlesConfig = config / "RemoteBundlesConfig.json";
    EXPECT_THROW(contentbuilder::Build(options), std::runtime_error);
}

// The expected names fix the rules. Words split at '_' and '-' but not at a digit: "page2b" keeps
// its small b, while in "page-2b" the word "2b" gets a capital on its first letter. Other letters
// become small, so "aLBUM" gives "Album", except that a word wholly in capitals stays as it is.
TEST(StudioContent, PageTemplatesAreNamedInTitleCase) {
    struct Case {
        const char* bundle;
        const char* name;
    };
    for (const Case& c : {Case{"page_one", "Page_One"}, Case{"page2b", "Page2b"}, Case{"page-2b", "Page-2B"},
                          Case{"01page", "01Page"}, Case{"aLBUM", "Album"}, Case{"ALBUM", "ALBUM"}, Case{"page-1", "Page-1"}}) {
        EXPECT_EQ(contentbuilder::TemplateNameOf(c.bundle), c.name) << c.bundle;
    }
}

}  // namespace
