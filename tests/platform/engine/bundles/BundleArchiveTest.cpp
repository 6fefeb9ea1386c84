/*
 * Checks the bundle file format from both sides: what BundleWriter produces is read back by
 * BundleArchive::Read, then cut short, altered byte by byte or replaced by hand-built archives
 * that must be refused. SampleWriter supplies the sound file for the round trip and damage tests,
 * while the table of bad contents goes through RawArchive, which is handed members such as a
 * symbolic link or a second index. A refusal is a result with Ok() false and a text in Error(),
 * which the tables match by substring. The last two tests hold the name and path rules on their
 * own and check that the writer throws for bad input.
 */
#include <gtest/gtest.h>

#include "BundleTestSupport.h"
#include "platform/engine/bundles/BundleArchive.h"

using engine::BundleArchive;
using engine::BundleWriter;
using namespace bundletest;

namespace {

// Gives five entries over two files: the Texture2D alias points at the PNG that came with the
// Sprite, and the template and the scene have no file. The order of the calls matters, because the
// round trip test looks at entries 1 to 4 by position. A new writer is made on each call, so two
// Finish calls can be compared on equal input.
BundleWriter SampleWriter() {
    BundleWriter writer("page-3");
    writer.AddAsset("sticker_12", "StickerInfo", "stickers/sticker_12.json", StickerJson(12));
    writer.AddAsset("sticker_12", "Sprite", "sprites/sticker_12.png", Png(2, 2), {{"pivot", {0, 0}}});
    writer.AddAlias("sticker_12", "Texture2D", "sprites/sticker_12.png");
    writer.AddTemplate("Page", "AlbumPage", {{"page", 3}});
    writer.AddScene("PageScene", "PageScene");
    return writer;
}

}  // namespace

TEST(BundleArchive, ReadsBackWhatTheWriterWrote) {
    Bytes file = SampleWriter().Finish();
    auto result = BundleArchive::Read(file);
    ASSERT_TRUE(result.Ok()) << result.Error();
    const auto& c = *result;
    EXPECT_EQ(c.name, "page-3");
    // The reported value covers the finished file as it would lie on disk, not the unpacked
    // contents.
    EXPECT_EQ(c.crc, engine::Crc32::Of(file));
    EXPECT_EQ(c.fileSize, file.size());
    ASSERT_EQ(c.entries.size(), 5u);
    EXPECT_EQ(c.entries[1].type, "Sprite");
    EXPECT_EQ(c.entries[1].params, (nlohmann::json{{"pivot", {0, 0}}}));
    EXPECT_EQ(c.entries[2].file, c.entries[1].file);
    EXPECT_EQ(c.entries[3].builder, "AlbumPage");
    EXPECT_EQ(c.entries[3].params["page"], 3);
    EXPECT_TRUE(c.entries[4].file.empty());
    ASSERT_EQ(c.files.size(), 2u);
    EXPECT_EQ(c.files.at("sprites/sticker_12.png"), Png(2, 2));
    EXPECT_EQ(c.files.at("stickers/sticker_12.json"), StickerJson(12));

    // The same input gives the same bytes: a rebuild does not change the check value.
    EXPECT_EQ(SampleWriter().Finish(), file);
    // The CRC given to the reader is the whole file's.
    EXPECT_TRUE(BundleArchive::Read(file, engine::Crc32::Of(file)).Ok());
}

TEST(BundleArchive, RefusesEveryTruncationOfAFile) {
    Bytes file = SampleWriter().Finish();
    // The loop starts at length 0 and stops one byte before the full size, so it covers the empty
    // file as well as a file that lacks just its last byte.
    for (std::size_t length = 0; length < file.size(); ++length) {
        Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        auto result = BundleArchive::Read(cut);
        EXPECT_FALSE(result.Ok()) << "a file cut to " << length << " of " << file.size() << " bytes was read";
        EXPECT_FALSE(result.Error().empty());
    }
}

TEST(BundleArchive, ACorruptedByteIsRefusedOrChangesNothing) {
    Bytes file = SampleWriter().Finish();
    auto original = *BundleArchive::Read(file);
    int refused = 0;
    for (std::size_t at = 0; at < file.size(); ++at) {
        Bytes damaged = file;
        // XOR with a value other than zero is sure to change the byte, so no round of the loop
        // tests an undamaged file.
        damaged[at] ^= 0x41;
        auto result = BundleArchive::Read(damaged);
        if (!result.Ok()) {
            ++refused;
            continue;
        }
        // Only bytes no check covers (gzip header fields such as its time stamp) may change.
        EXPECT_EQ(result->files, original.files) << "byte " << at;
        ASSERT_EQ(result->entries.size(), original.entries.size()) << "byte " << at;
        for (std::size_t i = 0; i < original.entries.size(); ++i) {
            EXPECT_EQ(result->entries[i].name, original.entries[i].name) << "byte " << at;
            EXPECT_EQ(result->entries[i].params, original.entries[i].params) << "byte " << at;
        }
    }
    // At most 15 positions may be harmless: for a file of 600 bytes, more than 584 changes must be
    // refused. The fixed part of a gzip header is 10 bytes, so the bound leaves room for its
    // unchecked fields but not for a longer unchecked stretch.
    EXPECT_GT(refused, static_cast<int>(file.size()) - 16);
}

TEST(BundleArchive, ACrcMismatchIsRefusedWithBothValues) {
    Bytes file = SampleWriter().Finish();
    std::uint32_t crc = engine::Crc32::Of(file);
    // Flipping the lowest bit gives a value certain to differ from the real one, for example 1001
    // for 1000. The last check looks for the real value in decimal.
    auto result = BundleArchive::Read(file, crc ^ 1);
    ASSERT_FALSE(result.Ok());
    EXPECT_NE(result.Error().find("CRC mismatch"), std::string::npos) << result.Error();
    EXPECT_NE(result.Error().find(std::to_string(crc)), std::string::npos) << result.Error();
}

TEST(BundleArchive, RefusesDamagedOrHostileContents) {
    const Member json{"files/a.json", StickerJson(1)};
    // The outer braces make an array that holds one object, the shape the index needs for its
    // entries. Some rows below take the object out again with assetEntry[0].
    const nlohmann::json assetEntry = {{{"name", "a"}, {"type", "StickerInfo"}, {"file", "a.json"}}};
    auto index = [](const nlohmann::json& j) { return Member{"bundle.json", ToBytes(j.dump())}; };
    auto sound = IndexFor("b", assetEntry, {{"a.json", json.data}});
    // Changes one top-level key in a copy, so that sound itself stays usable for the other rows
    // and for the closing check.
    auto with = [&](const std::string& key, const nlohmann::json& value) {
        auto j = sound;
        j[key] = value;
        return j;
    };
    // Here the index is wrong and the member is intact: its size is listed one too high, and below
    // its crc is replaced. Both must be caught by comparing the listed values with the bytes
    // found.
    auto wrongSize = sound;
    wrongSize["files"]["a.json"]["size"] = json.data.size() + 1;
    auto wrongCrc = sound;
    wrongCrc["files"]["a.json"]["crc"] = 1;

    struct Case {
        const char* what;
        std::vector<Member> members;
        // Part of the expected message. It makes a row fail when the archive is refused for some
        // other reason than the one under test.
        const char* error;
    };
    const std::vector<Case> cases = {
        {"no index", {json}, "no bundle.json"},
        {"index not JSON", {{"bundle.json", ToBytes("{\"format\": 1,")}, json}, "not valid JSON"},
        {"other format", {index(with("format", 2)), json}, "format 1"},
        {"name with a path", {index(with("name", "../etc")), json}, "bundle name"},
        {"entry names a missing file",
         {index(IndexFor("b", {{{"name", "x"}, {"type", "T"}, {"file", "x.json"}}}, {{"a.json", json.data}})), json},
         "does not list"},
        {"listed file missing", {index(sound)}, "differ"},
        {"member not listed", {index(sound), json, {"files/extra.bin", ToBytes("x")}}, "differ"},
        {"member size differs", {index(wrongSize), json}, "does not match"},
        {"member crc differs", {index(wrongCrc), json}, "does not match"},
        {"member climbs out", {index(sound), {"files/../a.json", json.data}}, "invalid path"},
        {"absolute member", {index(sound), {"/etc/passwd", json.data}}, "invalid path"},
        {"member outside files/", {index(sound), {"a.json", json.data}}, "invalid path"},
        {"symbolic link", {index(sound), {"files/a.json", {}, AE_IFLNK}}, "not a regular file"},
        {"two indexes", {index(sound), index(sound), json}, "two indexes"},
        {"entry twice", {index(with("entries", {assetEntry[0], assetEntry[0]})), json}, "listed twice"},
        {"scene without builder", {index(with("entries", {{{"name", "S"}, {"type", "Scene"}}})), json}, "no valid builder"},
        {"asset with builder",
         {index(with("entries", {{{"name", "a"}, {"type", "T"}, {"file", "a.json"}, {"builder", "B"}}})), json},
         "cannot name a builder"},
        {"entry without type", {index(with("entries", {{{"name", "a"}, {"file", "a.json"}}})), json}, "no valid type"},
        {"control character in a name",
         {index(with("entries", {{{"name", "a\nb"}, {"type", "T"}, {"file", "a.json"}}})), json},
         "no valid name"},
    };
    for (const auto& c : cases) {
        auto result = BundleArchive::Read(RawArchive(c.members));
        EXPECT_FALSE(result.Ok()) << c.what;
        EXPECT_NE(result.Error().find(c.error), std::string::npos) << c.what << ": " << result.Error();
    }
    // The sound variant of the same members is read.
    EXPECT_TRUE(BundleArchive::Read(RawArchive({index(sound), json})).Ok());
}

TEST(BundleArchive, RefusesWhatIsNotABundleAtAll) {
    // Nothing at all, plain text, an image and a block of zeros. Nothing here catches exceptions,
    // so the reader has to report these through its result.
    for (const Bytes& bytes : {Bytes{}, ToBytes("hello, this is text"), Png(1, 1), Bytes(4096, 0)}) {
        auto result = BundleArchive::Read(bytes);
        EXPECT_FALSE(result.Ok());
        EXPECT_FALSE(result.Error().empty());
    }
}

TEST(BundleArchive, NamesAndPaths) {
    struct Case {
        std::string text;
        bool bundleName;
        bool filePath;
    };
    // A space, a slash or a leading dot rules out a bundle name but not a file path. Parent steps,
    // single dots, empty parts, a leading slash and a backslash rule out both. The length limit
    // applies to names: 128 letters pass and 129 fail, while both are accepted as a path.
    const std::vector<Case> cases = {
        {"page-3", true, true},
        {"base_scenes.bundle", true, true},
        {"", false, false},
        {".hidden", false, true},
        {"a/b", false, true},
        {"../x", false, false},
        {"a/./b", false, false},
        {"a//b", false, false},
        {"/abs", false, false},
        {"back\\slash", false, false},
        {"sp ace", false, true},
        {std::string(128, 'a'), true, true},
        {std::string(129, 'a'), false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BundleArchive::IsValidBundleName(c.text), c.bundleName) << c.text;
        EXPECT_EQ(BundleArchive::IsValidFilePath(c.text), c.filePath) << c.text;
    }
}

TEST(BundleArchive, WriterRefusesWhatTheReaderWould) {
    EXPECT_THROW(BundleWriter("../up"), std::invalid_argument);
    BundleWriter writer("b");
    writer.AddAsset("a", "TextAsset", "a.txt", ToBytes("one"));
    // The clash is on name and type together. SampleWriter adds sticker_12 under three types
    // without trouble.
    EXPECT_THROW(writer.AddAsset("a", "TextAsset", "other.txt", ToBytes("x")), std::invalid_argument);  // name twice
    EXPECT_THROW(writer.AddAsset("b", "TextAsset", "a.txt", ToBytes("two")), std::invalid_argument);    // file, other bytes
    EXPECT_THROW(writer.AddAsset("c", "TextAsset", "../c.txt", ToBytes("x")), std::invalid_argument);
    // An alias brings no bytes of its own, so its file must have been added with an asset before.
    EXPECT_THROW(writer.AddAlias("d", "TextAsset", "missing.txt"), std::invalid_argument);
    EXPECT_THROW(writer.AddScene("S", ""), std::invalid_argument);
    EXPECT_THROW(writer.AddAsset("e", "not a type", "e.txt", ToBytes("x")), std::invalid_argument);
    // Nothing of the refused calls was kept.
    auto result = BundleArchive::Read(writer.Finish());
    // The writer must stay usable after six throws, and the one entry and one file left are those
    // of the accepted call.
    ASSERT_TRUE(result.Ok()) << result.Error();
    EXPECT_EQ(result->entries.size(), 1u);
    EXPECT_EQ(result->files.size(), 1u);
}
