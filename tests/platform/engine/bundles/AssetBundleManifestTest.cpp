/*
 * Checks how a manifest of bundles and their dependencies is read from JSON, queried, written back
 * and refused, and how the 128-bit hashes it carries are parsed. Manifests are built as JSON
 * values in the test, so no files are involved. Reading gives either a manifest or an error text,
 * and the tests look at the error only through a characteristic part of it.
 */
#include <gtest/gtest.h>

#include "platform/engine/bundles/AssetBundleManifest.h"
#include "platform/engine/bundles/Hash128.h"

using engine::AssetBundleManifest;
using engine::Hash128;

namespace {

// Wraps a bundle list in the envelope that FromJson accepts, so a test case spells out only the
// entries it is about.
nlohmann::json Manifest(const nlohmann::json& bundles) { return {{"format", 1}, {"bundles", bundles}}; }

}  // namespace

TEST(AssetBundleManifest, AllDependenciesComeDirectFirstThenBreadthFirstEachOnce) {
    // album -> hud, icons; hud -> base; icons -> base, fonts; base -> fonts
    auto read = AssetBundleManifest::FromJson(Manifest({
        {{"name", "album"}, {"dependencies", {"hud", "icons"}}},
        {{"name", "hud"}, {"dependencies", {"base"}}},
        {{"name", "icons"}, {"dependencies", {"base", "fonts"}}},
        {{"name", "base"}, {"dependencies", {"fonts"}}},
        {{"name", "fonts"}},
    }));
    ASSERT_TRUE(read) << read.Error();
    auto manifest = *read;
    using List = std::vector<std::string>;
    // The direct dependencies hud and icons come first, then hud's base, then icons' fonts, since
    // base is already listed. A depth-first walk would give hud, base, fonts, icons instead.
    EXPECT_EQ(manifest->GetAllDependencies("album"), (List{"hud", "icons", "base", "fonts"}));
    EXPECT_EQ(manifest->GetAllDependencies("hud"), (List{"base", "fonts"}));
    EXPECT_EQ(manifest->GetDirectDependencies("icons"), (List{"base", "fonts"}));
    // The entry for fonts has no dependency key at all, which reads as an empty list. An unknown
    // name also gives an empty list and not an error.
    EXPECT_EQ(manifest->GetAllDependencies("fonts"), List{});
    EXPECT_EQ(manifest->GetAllDependencies("unknown"), List{});
    EXPECT_EQ(manifest->GetAllAssetBundles(), (List{"album", "hud", "icons", "base", "fonts"}));
}

TEST(AssetBundleManifest, KeepsCrcAndHashAndWritesWhatItReads) {
    const std::string hex = "00112233445566778899aabbccddeeff";
    // The CRC is the largest 32-bit value, which a signed 32-bit integer would lose. The empty
    // list is written as an explicit array because empty braces would make a JSON null.
    auto json = Manifest({{{"name", "a"}, {"dependencies", {"b"}}, {"crc", 4294967295u}, {"hash", hex}},
                          {{"name", "b"}, {"dependencies", nlohmann::json::array()}}});
    auto read = AssetBundleManifest::FromJson(json);
    ASSERT_TRUE(read) << read.Error();
    auto manifest = *read;
    EXPECT_EQ(manifest->GetAssetBundleCrc("a"), 4294967295u);
    EXPECT_EQ(manifest->GetAssetBundleHash("a").ToString(), hex);
    EXPECT_FALSE(manifest->GetAssetBundleHash("b").isValid());
    // Entry b has neither CRC nor hash, so equality also requires that absent values stay absent
    // when written, while its empty dependency list is kept.
    EXPECT_EQ(manifest->ToJson(), json);
}

TEST(AssetBundleManifest, RefusesManifestsWhoseWalksCouldGoWrong) {
    struct Case {
        const char* what;
        nlohmann::json json;
        const char* error;
    };
    // Apart from the first three, which break the envelope, each case has one faulty entry or
    // relation. The cycle runs a, b, c and back to a, so no entry is wrong on its own.
    const std::vector<Case> cases = {
        {"not an object", nlohmann::json::array(), "not a JSON object"},
        {"other format", {{"format", 2}, {"bundles", nlohmann::json::array()}}, "format"},
        {"no list", {{"format", 1}}, "no bundle list"},
        {"unnamed", Manifest({{{"dependencies", nlohmann::json::array()}}}), "without a name"},
        {"invalid name", Manifest({{{"name", "../x"}}}), "invalid bundle name"},
        {"listed twice", Manifest({{{"name", "a"}}, {{"name", "a"}}}), "twice"},
        {"unknown dependency", Manifest({{{"name", "a"}, {"dependencies", {"ghost"}}}}), "unknown bundle"},
        {"self", Manifest({{{"name", "a"}, {"dependencies", {"a"}}}}), "itself"},
        {"dependency twice", Manifest({{{"name", "a"}, {"dependencies", {"b", "b"}}}, {{"name", "b"}}}), "twice"},
        {"cycle",
         Manifest({{{"name", "a"}, {"dependencies", {"b"}}},
                   {{"name", "b"}, {"dependencies", {"c"}}},
                   {{"name", "c"}, {"dependencies", {"a"}}}}),
         "cycle"},
        {"bad crc", Manifest({{{"name", "a"}, {"crc", -1}}}), "invalid CRC"},
        {"bad hash", Manifest({{{"name", "a"}, {"hash", "xyz"}}}), "invalid hash"},
    };
    for (const auto& c : cases) {
        auto read = AssetBundleManifest::FromJson(c.json);
        EXPECT_FALSE(read) << c.what;
        EXPECT_NE(read.Error().find(c.error), std::string::npos) << c.what << ": " << read.Error();
    }
    // Building from entries in code reports the same kind of mistake, here a bundle depending on
    // itself, by throwing instead of returning an error.
    EXPECT_THROW(AssetBundleManifest::Create({{"a", {"a"}, 0, {}}}), std::invalid_argument);
}

TEST(Hash128, ParsesExactly32HexDigits) {
    // Upper-case digits are accepted, but the text form is lower case, so a hash does not
    // necessarily print as it was written.
    EXPECT_EQ(Hash128::Parse("0123456789ABCDEF0123456789abcdef").ToString(), "0123456789abcdef0123456789abcdef");
    auto h = Hash128::TryParse("00000000000000010000000000000002");
    ASSERT_TRUE(h);
    // The first 16 digits form the high half and the last 16 the low half.
    EXPECT_EQ(h->high, 1u);
    EXPECT_EQ(h->low, 2u);
    // In order: no digits, too few, a 32nd character that is not hexadecimal, one digit too many,
    // and a leading space with 31 digits, which has the right length but would slip through a
    // parser that skips blanks.
    for (const char* bad : {"", "0123", "0123456789abcdef0123456789abcdeg", "0123456789abcdef0123456789abcdef0",
                            " 123456789abcdef0123456789abcdef"}) {
        EXPECT_FALSE(Hash128::TryParse(bad)) << bad;
        EXPECT_FALSE(Hash128::Parse(bad).isValid()) << bad;
    }
    EXPECT_FALSE(Hash128::Parse("00000000000000000000000000000000").isValid());
}
