/*
 * Takes saves through a full round trip in a temporary folder: SaveFileBuilder gathers files from
 * disk, SaveFileEncoder turns them into a JSON header followed directly by the file bytes, and
 * decoding splits them again. Paths are absolute in the built save, relative inside the archive
 * and absolute again after decoding; encoding rewrites the save it is given. Table-driven tests
 * feed in faulty saves and archives and compare the type and text of the exception. The rest pin
 * path containment and the builder's own results and failures.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "data/SaveFileBuilder.h"
#include "data/SaveFileEncoder.h"
#include "frame/ArgumentException.h"
#include "frame/InvalidOperationException.h"

namespace {

using data_test::TempFolder;
using kl::SaveFile;
using kl::SaveFileBytes;
using kl::SaveFileEncoder;

// Both conversions copy by iterator range, so the length comes from the container and NUL or 0xff
// bytes survive; a C-string conversion would stop at the first NUL.
SaveFileBytes Bytes(const std::string& text) { return SaveFileBytes(text.begin(), text.end()); }
std::string Text(const SaveFileBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The fraction counts units of 100 nanoseconds: 5,000,000 of them are half a second, which the
// archive writes as 30.5Z.
const kl::DateTime STAMP = kl::DateTime::FromFields(2024, 5, 1, 10, 20, 30, 5'000'000, kl::DateTimeKind::Utc);

class SaveArchiveFormat : public ::testing::Test {
protected:
    // Members initialise in declaration order: root reads folder and encoder reads root, so
    // reordering these lines would use an object not yet constructed.
    TempFolder folder;
    std::string root = folder.Path().string();
    SaveFileEncoder encoder{root};

    // Hands the builder absolute paths in the order given, which becomes the order of the archive.
    // The fixed 0 and 1 come out as contentsVersion and klVersion.
    SaveFile Build(const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<std::string> paths;
        for (const auto& [name, content] : files) {
            data_test::WriteFile(folder.Path() / name, content);
            paths.push_back(folder / name);
        }
        return kl::SaveFileBuilder::CreateSaveFile(paths, 0, 1, "info", "device-id_1", STAMP);
    }
};

TEST_F(SaveArchiveFormat, OneFileEncodesByteForByte) {
    SaveFile save = Build({{"KLDatabase.db", "abc"}});
    SaveFileBytes bytes = encoder.Encode(save);
    // Comparing the whole text pins member names, member order, number formats and the lack of a
    // separator: the three bytes of abc start right after the closing brace.
    EXPECT_EQ(Text(bytes), R"({"engine":"moxel","order":["KLDatabase.db"],"sizes":{"KLDatabase.db":3},"metadataVersion":2,)"
                           R"("contentsVersion":0,"klVersion":1,"gameInformationText":"info","cloudSaveID":"device-id_1",)"
                           R"("timestamp":"2024-05-01T10:20:30.5Z"}abc)");
    // Encoding leaves the archive with the relative paths it wrote.
    EXPECT_EQ(save.Header.FilesOrder, std::vector<std::string>{"KLDatabase.db"});
    EXPECT_EQ(save.Header.FileSizes.at("KLDatabase.db"), 3);
    EXPECT_EQ(save.FilesInSave.count("KLDatabase.db"), 1u);
    EXPECT_EQ(save.Header.ArchiveFixtureVersion, 2);
}

TEST_F(SaveArchiveFormat, DecodingGivesAbsolutePathsAndTheSameBytes) {
    // The third content holds a NUL, a non-ASCII byte and an opening brace, so handling it as text
    // or as part of the header would fail. The empty file takes no room: abc covers offsets 0 to 2
    // of the contents and x.bin starts at 3.
    SaveFile save = Build({{"KLDatabase.db", "abc"}, {"sub/dir/empty.bin", ""}, {"sub/x.bin", std::string("\0\xff{", 3)}});
    SaveFileBytes bytes = encoder.Encode(save);
    SaveFile decoded = encoder.Decode(bytes);
    const std::vector<std::string> expected = {root + "/KLDatabase.db", root + "/sub/dir/empty.bin", root + "/sub/x.bin"};
    EXPECT_EQ(decoded.Header.FilesOrder, expected);
    EXPECT_EQ(Text(decoded.FilesInSave.at(expected[0])), "abc");
    EXPECT_EQ(decoded.FilesInSave.at(expected[1]).size(), 0u);
    EXPECT_EQ(Text(decoded.FilesInSave.at(expected[2])), std::string("\0\xff{", 3));
    EXPECT_EQ(decoded.Header.FileSizes.at(expected[2]), 3);
    EXPECT_EQ(decoded.Header.CloudSaveID, "device-id_1");
    EXPECT_EQ(decoded.Header.UtcTimestamp, STAMP);
    EXPECT_EQ(decoded.Header.UtcTimestamp.Kind(), kl::DateTimeKind::Utc);
    EXPECT_EQ(decoded.Header.GameFixtureVersion, 0);
    EXPECT_EQ(decoded.Header.LibraryFixtureVersion, 1);
}

// Leaves one one-byte file in the save, at the given path.
void OnlyFile(SaveFile& s, const std::string& path) {
    // Order, sizes and contents change together, so the lists stay consistent and the path is the
    // sole fault left for Encode to find.
    s.Header.FilesOrder = {path};
    s.Header.FileSizes.clear();
    s.Header.FileSizes[path] = 1;
    s.FilesInSave.clear();
    s.FilesInSave[path] = {1};
}

TEST_F(SaveArchiveFormat, EncodingRefusesMisuseBeforeChangingAnything) {
    struct Case {
        const char* name;
        void (*spoil)(SaveFile&, const std::string& root);
        const char* message;
    };
    // Each entry spoils one thing in a valid two-file save. The duplicate keeps the count at two,
    // so comparing counts alone would miss that b.db is gone. The sibling folder begins with the
    // root's own characters, so a plain text prefix test would accept it.
    const Case cases[] = {
        {"no files", [](SaveFile& s, const std::string&) { s.FilesInSave.clear(); }, "Cannot create a save with no files"},
        {"no save id", [](SaveFile& s, const std::string&) { s.Header.CloudSaveID.clear(); },
         "Save file must have a CloudSaveId"},
        {"order lacks a file", [](SaveFile& s, const std::string&) { s.Header.FilesOrder.pop_back(); },
         "Inconsistent files lists"},
        {"size differs from bytes", [](SaveFile& s, const std::string&) { s.Header.FileSizes.begin()->second += 1; },
         "Inconsistent files lists"},
        {"path listed twice", [](SaveFile& s, const std::string&) { s.Header.FilesOrder[1] = s.Header.FilesOrder[0]; },
         "Inconsistent files lists"},
        {"file in a sibling folder", [](SaveFile& s, const std::string& root) { OnlyFile(s, root + "2/x"); },
         "All file paths must be under application directory: "},
        {"escape through ..", [](SaveFile& s, const std::string& root) { OnlyFile(s, root + "/../x"); },
         "All file paths must be under application directory: "},
        {"no engine", [](SaveFile& s, const std::string&) { s.Header.GameEngine.clear(); }, "Engine provided is null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveFile save = Build({{"a.db", "1"}, {"b.db", "22"}});
        c.spoil(save, root);
        // Copied after the damage, so the comparison below shows whether Encode changed anything
        // itself, such as making paths relative, before it threw.
        SaveFile before = save;
        try {
            encoder.Encode(save);
            ADD_FAILURE() << "encoded";
        } catch (const kl::ArgumentException& e) {
            // rfind with position 0 can match at the start alone, which makes this a prefix test
            // and leaves the rest of the message free.
            EXPECT_EQ(e.Message().rfind(c.message, 0), 0u) << e.what();
        }
        EXPECT_EQ(save.Header.FilesOrder, before.Header.FilesOrder);
        EXPECT_EQ(save.FilesInSave, before.FilesInSave);
    }
}

// Replaces the header of a valid archive of two files ("a" = "xy", "b" = "z").
SaveFileBytes WithHeader(const std::string& header, const std::string& files = "xyz") { return Bytes(header + files); }

TEST_F(SaveArchiveFormat, DecodingRefusesDamagedOrForeignArchives) {
    // The sizes 2 and 1 add up to the three bytes that follow. The information text, the timestamp
    // and two of the versions are absent, so decoding has to accept a header without them.
    const std::string good =
        R"({"engine":"moxel","order":["a","b"],"sizes":{"a":2,"b":1},"metadataVersion":2,"cloudSaveID":"s"})";
    ASSERT_NO_THROW(encoder.Decode(WithHeader(good)));
    ASSERT_NO_THROW(encoder.Decode(WithHeader(good + " \r\n\t")));  // blanks before the files

    // Selects the expected exception: FormatException, EndOfStreamException or
    // ArgumentNullException. For the last, message holds the parameter name.
    enum class Kind { Format, EndOfData, Null };
    struct Case {
        const char* name;
        SaveFileBytes bytes;
        Kind kind;
        const char* message;
    };
    const std::string tail = R"(,"metadataVersion":2,"cloudSaveID":"s"})";
    // A named string because the cases keep its c_str(), which must stay valid through the loop.
    // An oversized file fails in two ways: 999 exceeds the whole archive and is end of data, while
    // 10 fits the archive but not the three bytes after the header, so it is damage.
    const std::string damaged = "The save file is damaged or cut short";
    // Some numbers would look right if they wrapped: 4294967299 is 2^32 + 3, which cut to 32 bits
    // is the matching 3, and 4294967296 becomes 0. Three sizes of 2147483647 sum to 6442450941,
    // more than 32 bits hold. The bad-path cases have sizes that match the contents, so the path
    // alone is wrong.
    const Case cases[] = {
        {"not JSON", Bytes("garbage"), Kind::Format, "The header is not in a valid json format"},
        {"empty", Bytes(""), Kind::Format, "The header is not in a valid json format"},
        {"unbalanced", Bytes(R"({"order":["a")"), Kind::Format, "The header is not in a valid json format"},
        {"bad JSON inside", Bytes(R"({"order":[a],"sizes":{}})"), Kind::Format, "The header is not in a valid json format"},
        {"wrong member type", WithHeader(R"({"order":"a","sizes":{"a":3})" + tail), Kind::Format,
         "The header is not in a valid json format"},
        {"negative size", WithHeader(R"({"order":["a"],"sizes":{"a":-3})" + tail), Kind::Format,
         "The header is not in a valid json format"},
        {"size beyond 32 bits", WithHeader(R"({"order":["a"],"sizes":{"a":4294967299})" + tail), Kind::Format,
         "The header is not in a valid json format"},
        {"version beyond 32 bits", WithHeader(R"({"order":["a"],"sizes":{"a":3},"contentsVersion":4294967296})" + tail),
         Kind::Format, "The header is not in a valid json format"},
        {"null header", Bytes("null"), Kind::Null, "fileHeader"},
        {"no order", WithHeader(R"({"sizes":{"a":3})" + tail), Kind::Null, "fileHeader.FilesOrder"},
        {"no sizes", WithHeader(R"({"order":["a"])" + tail), Kind::Null, "fileHeader.FileSizes"},
        {"newer format", WithHeader(R"({"order":["a"],"sizes":{"a":3},"metadataVersion":3,"cloudSaveID":"s"})"), Kind::Format,
         "The save file's format version 3 is newer"},
        {"counts differ", WithHeader(R"({"order":["a"],"sizes":{"a":2,"b":1})" + tail), Kind::Format,
         "Inconsistent sizes in file lists"},
        {"order names an unsized file", WithHeader(R"({"order":["a","c"],"sizes":{"a":2,"b":1})" + tail), Kind::Format,
         "Inconsistent files in lists"},
        {"path twice", WithHeader(R"({"order":["a","a"],"sizes":{"a":2,"b":1})" + tail), Kind::Format,
         "Inconsistent files in lists"},
        {"sizes beyond the archive", WithHeader(R"({"order":["a"],"sizes":{"a":999})" + tail), Kind::EndOfData,
         "Save file ended unexpectedly"},
        {"sizes that overflow 32 bits",
         WithHeader(R"({"order":["a","b","c"],"sizes":{"a":2147483647,"b":2147483647,"c":2147483647})" + tail), Kind::EndOfData,
         "Save file ended unexpectedly"},
        {"cut short", WithHeader(good, "xy"), Kind::Format, damaged.c_str()},
        {"longer than its sizes", WithHeader(good, "xyz!"), Kind::Format, damaged.c_str()},
        {"header overlaps the files", WithHeader(R"({"order":["a"],"sizes":{"a":10})" + tail, "xyz"), Kind::Format,
         damaged.c_str()},
        {"rooted path", WithHeader(R"({"order":["/etc/passwd"],"sizes":{"/etc/passwd":3})" + tail), Kind::Format,
         "Save file path is not a plain relative path"},
        {"parent segment", WithHeader(R"({"order":["../outside"],"sizes":{"../outside":3})" + tail), Kind::Format,
         "Save file path is not a plain relative path"},
        {"inner parent segment", WithHeader(R"({"order":["a/../../x"],"sizes":{"a/../../x":3})" + tail), Kind::Format,
         "Save file path is not a plain relative path"},
        {"empty segment", WithHeader(R"({"order":["a//b"],"sizes":{"a//b":3})" + tail), Kind::Format,
         "Save file path is not a plain relative path"},
        {"dot segment", WithHeader(R"({"order":["./a"],"sizes":{"./a":3})" + tail), Kind::Format,
         "Save file path is not a plain relative path"},
        {"empty path", WithHeader(R"({"order":[""],"sizes":{"":3})" + tail), Kind::Format,
         "Save file path is not a plain relative path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            encoder.Decode(c.bytes);
            ADD_FAILURE() << "decoded";
        } catch (const kl::FormatException& e) {
            EXPECT_EQ(c.kind, Kind::Format);
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        } catch (const kl::EndOfStreamException& e) {
            EXPECT_EQ(c.kind, Kind::EndOfData);
            EXPECT_STREQ(e.what(), c.message);
        } catch (const kl::ArgumentNullException& e) {
            EXPECT_EQ(c.kind, Kind::Null);
            EXPECT_EQ(e.ParamName(), c.message);
        }
    }
}

TEST_F(SaveArchiveFormat, ReaderFailureTravelsInsideTheFormatFailure) {
    try {
        // The braces balance, so the fault lies in the JSON itself: a bare a is not a value.
        encoder.Decode(Bytes(R"({"order":[a]})"));
        FAIL();
    } catch (const kl::FormatException& e) {
        // rethrow_if_nested does nothing when no exception is nested, so losing the cause makes
        // this expectation fail.
        EXPECT_THROW(std::rethrow_if_nested(e), nlohmann::json::parse_error);
    }
}

TEST(SaveArchivePaths, ContainmentIsComponentWise) {
    struct Case {
        const char* path;
        // Empty means not inside the folder, and the folder itself counts as not inside.
        const char* relative;
    };
    // Dot and empty segments are resolved before whole components are compared: /data/app/a/../b
    // gives b, /data/app/../app2/x ends outside, and /data/app2/x is refused although it begins
    // with the same characters.
    const Case cases[] = {
        {"/data/app/KLDatabase.db", "KLDatabase.db"},
        {"/data/app/sub/x", "sub/x"},
        {"/data/app//sub/./x", "sub/x"},
        {"/data/app/a/../b", "b"},
        {"/data/app2/x", ""},
        {"/data/ap", ""},
        {"/data/app", ""},
        {"/data/app/", ""},
        {"/data/app/../app2/x", ""},
        {"/elsewhere", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SaveFileEncoder::RelativeUnder(c.path, "/data/app"), c.relative) << c.path;
        EXPECT_EQ(SaveFileEncoder::RelativeUnder(c.path, "/data/app/"), c.relative) << c.path;
    }
}

TEST_F(SaveArchiveFormat, BuilderReadsEachFileOnceInOrder) {
    SaveFile save = Build({{"b.db", "bb"}, {"a.db", "a"}});
    EXPECT_EQ(save.Header.FilesOrder, (std::vector<std::string>{folder / "b.db", folder / "a.db"}));
    // A map sorted by key would begin with a.db; this one follows the order in which the paths
    // were given.
    EXPECT_EQ(save.Header.FileSizes.begin()->first, folder / "b.db");  // kept in order
    EXPECT_EQ(save.Header.FileSizes.at(folder / "a.db"), 1);
    EXPECT_EQ(Text(save.FilesInSave.at(folder / "b.db")), "bb");
    EXPECT_EQ(save.Header.GameEngine, "moxel");
    EXPECT_EQ(save.Header.ArchiveFixtureVersion, 0);  // set by encoding
    EXPECT_EQ(save.Header.GameInformationText, "info");
    EXPECT_EQ(save.Header.UtcTimestamp, STAMP);
}

TEST_F(SaveArchiveFormat, BuilderFailures) {
    data_test::WriteFile(folder.Path() / "a.db", "a");
    using kl::SaveFileBuilder;
    try {
        SaveFileBuilder::CreateSaveFile({}, 0, 1, "", "id");
        FAIL();
    } catch (const kl::ArgumentException& e) {
        EXPECT_EQ(e.Message(), "The list of paths is empty.");
    }
    EXPECT_THROW(SaveFileBuilder::CreateSaveFile({folder / "a.db", folder / "a.db"}, 0, 1, "", "id"), kl::ArgumentException);
    // A missing file and a folder surface as the filesystem's own exception, unlike the misuse
    // above, so a caller has two types to handle.
    EXPECT_THROW(SaveFileBuilder::CreateSaveFile({folder / "missing.db"}, 0, 1, "", "id"), std::filesystem::filesystem_error);
    EXPECT_THROW(SaveFileBuilder::CreateSaveFile({root}, 0, 1, "", "id"), std::filesystem::filesystem_error);
}

}  // namespace
