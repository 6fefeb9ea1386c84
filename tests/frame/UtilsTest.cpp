/*
 * Pins down the edge cases of small helpers: path joining, text files, case conversion, number
 * parsing, price formatting, a word filter and files packaged with the application. Pure helpers
 * are called directly; those that resolve platform folders run on a headless engine pointed at a
 * temporary folder. The temporary folder names carry the process id so that parallel runs do not
 * collide, and each folder is removed before use in case an aborted run left it behind. Failed
 * reads and parses are expected to come back as nullopt or as the caller's default.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stack>
#include <string>

#include "frame/BuildConfig.h"
#include "frame/CurrencyCultures.h"
#include "frame/IKLResultListener.h"
#include "frame/KLBadWordsDetector.h"
#include "frame/MathExtensions.h"
#include "frame/TryParseWithDefault.h"
#include "frame/Utils.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

using kl::TryParseWithDefault;
using kl::Utils;

TEST(UtilsPaths, MergeCombineAndParent) {
    // Joined with exactly one slash, whether both sides bring one or neither does.
    EXPECT_EQ(Utils::MergePath("/data/", "/file"), "/data/file");
    EXPECT_EQ(Utils::MergePath("/data", "file"), "/data/file");
    EXPECT_EQ(Utils::CombinePath(std::vector<std::string>{}), "");
    EXPECT_EQ(Utils::CombinePath({"a"}), "a");
    EXPECT_EQ(Utils::CombinePath({"a", "b/", "c"}), "a/b/c");
    // A rooted part discards what was collected before it, so "a" disappears.
    EXPECT_EQ(Utils::CombinePath({"a", "/root", "c"}), "/root/c");

    EXPECT_EQ(Utils::CombineSafePath("/data", {"packs", "a.json"}), "/data/packs/a.json");
    // Here a rooted part is refused instead of replacing the base as it does in CombinePath.
    EXPECT_EQ(Utils::CombineSafePath("/data", {"/etc/passwd"}), std::nullopt);
    // "packs" goes down one level and "../../" up two, which would end above the base folder.
    EXPECT_EQ(Utils::CombineSafePath("/data", {"packs", "../../x"}), std::nullopt);

    EXPECT_EQ(Utils::GetParentFolder("a/b/c"), "a/b");
    // A trailing slash counts as an empty last piece, so only the slash is dropped and "b" stays.
    EXPECT_EQ(Utils::GetParentFolder("a/b/"), "a/b");
    EXPECT_EQ(Utils::GetParentFolder("single"), "");
    // The parent of a top-level entry is the empty string, not "/".
    EXPECT_EQ(Utils::GetParentFolder("/top"), "");

    engine::LogCapture capture;
    EXPECT_EQ(Utils::GetPathRelativeToAssets("/home/dev/Game/Assets/Scenes/Home.moxel"), "Assets/Scenes/Home.moxel");
    // Without an Assets folder in it, the path comes back unchanged.
    EXPECT_EQ(Utils::GetPathRelativeToAssets("/tmp/other/file"), "/tmp/other/file");
}

TEST(UtilsPaths, FoldersAndTextFiles) {
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("kl_utils_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::string nested = (root / "a" / "b" / "c").string();
    // The temporary root was just removed, so this creates four levels: the root itself, then a, b
    // and c.
    EXPECT_TRUE(Utils::CreateFolderStructure(nested));
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    // A structure that already exists counts as success.
    EXPECT_TRUE(Utils::CreateFolderStructure(nested));

    // Returns the full path so that writing and reading fit in one expression. It relies on the
    // folders created above, because ofstream does not create them.
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(root / name, std::ios::binary) << bytes;
        return (root / name).string();
    };
    EXPECT_EQ(Utils::ReadTextFile(write("plain.txt", "h\xC3\xA9llo")), "h\xC3\xA9llo");
    // The UTF-8 byte order mark is dropped and does not become part of the text.
    EXPECT_EQ(Utils::ReadTextFile(write("bom.txt", "\xEF\xBB\xBFhi")), "hi");
    // The length of 6 is given because the text contains zero bytes, where a plain literal would
    // be cut short. FF FE marks little-endian UTF-16, and the result is converted to UTF-8.
    EXPECT_EQ(Utils::ReadTextFile(write("utf16.txt", std::string("\xFF\xFEh\0\xE9\0", 6))), "h\xC3\xA9");
    // A missing file gives nullopt, which callers can tell apart from an empty file.
    EXPECT_EQ(Utils::ReadTextFile((root / "missing.txt").string()), std::nullopt);
    std::filesystem::remove_all(root);
}

TEST(UtilsText, CaseConversions) {
    // The remaining letters are lowered too, not left as they were.
    EXPECT_EQ(Utils::ToUpperFirst("hELLO"), "Hello");
    EXPECT_EQ(Utils::ToUpperFirst(""), "");
    EXPECT_EQ(Utils::SnakeToCamelCase("sticker_pack_id"), "stickerPackId");
    // Upper-case input is lowered first, so the initial word starts small and only later words are
    // capitalized.
    EXPECT_EQ(Utils::SnakeToCamelCase("PACK_ID"), "packId");
    engine::LogCapture capture;
    EXPECT_EQ(Utils::ConcatenateAsCamelCase({}), "");
    EXPECT_TRUE(capture.Contains("[KL] [Utils] - ConcatenateAsCameCase: empty stringArray"));
}

TEST(UtilsText, EnumerationNamesAreCaseSensitive) {
    // The candidate values are passed in because C++ cannot list the members of an enumeration by
    // itself.
    const auto stores = {kl::StoreName::Google, kl::StoreName::Apple, kl::StoreName::Amazon};
    EXPECT_EQ(Utils::ToEnum("Apple", kl::StoreName::Google, stores), kl::StoreName::Apple);
    // The wrong case is no match, so the given default is returned.
    EXPECT_EQ(Utils::ToEnum("apple", kl::StoreName::Amazon, stores), kl::StoreName::Amazon);
    kl::StoreName out = kl::StoreName::Amazon;
    EXPECT_FALSE(Utils::TryParse("x", out, stores));
    // A failed parse still writes to its output: it held Amazon before and holds Google now, so
    // callers cannot count on keeping the old value.
    EXPECT_EQ(out, kl::StoreName::Google);
}

TEST(UtilsText, DebugLinesAndStacks) {
    engine::LogCapture capture;
    // A list is written with a blank after each element, the last included, whereas the
    // single-string calls below write nothing.
    Utils::DebugLog({"a", 2});
    Utils::DebugLog("never written");
    Utils::DebugLogError("never written");
    std::stack<int> stack;
    stack.push(1);
    stack.push(2);
    // Printed from the top down: 2 was pushed last and comes first.
    Utils::DebugStack(stack, "Stack");
    // Comparing the whole list also proves that the two "never written" texts are absent.
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"a 2 ", "Stack\n2\n1\n"}));
}

TEST(TryParseWithDefault, LocaleFreeWithDefaults) {
    // Blanks around the number are ignored; the list of bad inputs below shows that blanks inside
    // it are not.
    EXPECT_EQ(TryParseWithDefault::ToInt32(" 42 ", -1), 42);
    EXPECT_EQ(TryParseWithDefault::ToInt32("+7", -1), 7);
    EXPECT_EQ(TryParseWithDefault::ToInt32("-7", 0), -7);
    // 2147483648 is one more than the largest 32-bit signed value. An overflow gives the default,
    // just as malformed text does, and is neither wrapped nor clamped.
    for (const char* bad : {"", "4 2", "x", "1.5", "2147483648", "--1", "+-1", "0x10"}) {
        EXPECT_EQ(TryParseWithDefault::ToInt32(bad, -1), -1) << bad;
    }
    EXPECT_EQ(TryParseWithDefault::ToInt16("32768", 5), 5);
    EXPECT_EQ(TryParseWithDefault::ToByte("255", 0), 255);
    EXPECT_EQ(TryParseWithDefault::ToByte("256", 9), 9);
    EXPECT_EQ(TryParseWithDefault::ToSByte("-128", 0), -128);
    // Must not wrap round to 4294967295.
    EXPECT_EQ(TryParseWithDefault::ToUInt32("-1", 3u), 3u);
    EXPECT_EQ(TryParseWithDefault::ToUInt64("18446744073709551615", 0u), 18446744073709551615ull);
    // The magnitude 9223372036854775808 does not fit in int64_t, so parsing the digits as a
    // positive number and negating it afterwards would fail here.
    EXPECT_EQ(TryParseWithDefault::ToInt64("-9223372036854775808", 0), std::numeric_limits<int64_t>::min());

    EXPECT_DOUBLE_EQ(TryParseWithDefault::ToDouble("1.5", 0), 1.5);
    // Commas before the decimal point are accepted as group separators and skipped.
    EXPECT_DOUBLE_EQ(TryParseWithDefault::ToDouble("1,234.5", 0), 1234.5);
    EXPECT_DOUBLE_EQ(TryParseWithDefault::ToDouble("-2.5e3", 0), -2500);
    EXPECT_DOUBLE_EQ(TryParseWithDefault::ToDouble(".5", 0), 0.5);
    // NaN does not compare equal even to itself, so an equality check could not be used.
    EXPECT_TRUE(std::isnan(TryParseWithDefault::ToDouble("NaN", 0)));
    EXPECT_EQ(TryParseWithDefault::ToDouble("-Infinity", 0), -std::numeric_limits<double>::infinity());
    // The first has two decimal points, and the second has a comma after the point. 1e400 is
    // beyond the range of double and gives the default, not infinity.
    for (const char* bad : {"1,5.0.1", "1.2,3", "abc", "1e400", "", "--2"}) {
        EXPECT_EQ(TryParseWithDefault::ToDouble(bad, 7.0), 7.0) << bad;
    }
    EXPECT_FLOAT_EQ(TryParseWithDefault::ToSingle("0.25", 0), 0.25f);
    EXPECT_FLOAT_EQ(Utils::ParseFloatString("nope", 3.5f), 3.5f);
}

TEST(MathExtensions, Approximately) {
    // The tolerance grows with the values: a difference of 0.0000005 passes at 1, 0.00001 does
    // not, and 100 passes at 1e9, where it is only a ten-millionth.
    EXPECT_TRUE(kl::MathExtensions::Approximately(1.0, 1.0000005));
    // Near zero there is hardly any tolerance, so even a tiny value differs from 0.
    EXPECT_FALSE(kl::MathExtensions::Approximately(0.0, 1e-9));
    EXPECT_FALSE(kl::MathExtensions::Approximately(1.0, 1.00001));
    EXPECT_TRUE(kl::MathExtensions::Approximately(1e9, 1e9 + 100));
    EXPECT_TRUE(kl::MathExtensions::Approximately(1.0f, 1.0000005f));
    // Equal values must match even at zero, where a purely relative tolerance shrinks to nothing.
    EXPECT_TRUE(kl::MathExtensions::Approximately(0.0, 0.0));
}

TEST(CurrencyCultures, PricesInTheDefaultCulture) {
    EXPECT_EQ(kl::CurrencyCultures::GetPriceString(1234), "$1,234.00");
    EXPECT_EQ(kl::CurrencyCultures::GetPriceString(0), "$0.00");
    // The default culture is shared static state, so it is set back at the end of the test for
    // whatever runs next.
    kl::CurrencyCultures::defaultCulture = kl::CurrencyCultures::UnitedKingdom;
    EXPECT_EQ(kl::CurrencyCultures::GetPriceString(1234567), "\u00a31,234,567.00");
    kl::CurrencyCultures::defaultCulture = kl::CurrencyCultures::UnitedStates;
}

TEST(ActionResultListener, ForwardsAndRequiresBothCallbacks) {
    int result = 0;
    kl::KLStatusCode code = kl::KLStatusCode::OK;
    kl::ActionResultListener<int> listener([&](const int& r) { result = r; },
                                           [&](kl::KLStatusCode c, const std::string&) { code = c; });
    listener.OnSuccess(4);
    listener.OnFail(kl::KLStatusCode::FILE_NOT_FOUND, "gone");
    // Still 4 after OnFail: each call reaches only its own callback.
    EXPECT_EQ(result, 4);
    EXPECT_EQ(code, kl::KLStatusCode::FILE_NOT_FOUND);
    try {
        // A missing callback is refused at construction, not later when a result arrives and there
        // is nobody to tell.
        kl::ActionResultListener<int>(nullptr, [](kl::KLStatusCode, const std::string&) {});
        FAIL();
    } catch (const kl::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "successCallback");
    }
    EXPECT_THROW(kl::ActionResultListener<int>([](const int&) {}, nullptr), kl::ArgumentNullException);
}

TEST(KLBadWordsDetector, FindsListedWordsAndTheirLookAlikes) {
    // Two of the words contain characters with a meaning in regular expressions, "." and "(", and
    // have to be matched as plain text.
    kl::KLBadWordsDetector detector = kl::KLBadWordsDetector::FromJson(R"(["cat", "wolf", "a.b", "(x"])");
    struct Case {
        const char* text;
        bool bad;
    };
    // A listed word counts anywhere inside the text and in any case, as "concatenate" and "CAT"
    // show. "vvolph" matches "wolf" with "vv" read as w and "ph" as f, so one letter of a listed
    // word can stand for two in the text.
    const Case cases[] = {
        {"cat", true},    {"concatenate", true}, {"CAT", true},
        {"k@7", true},    {"(@7", true},         {"vvolph", true},  // two-letter look-alikes
        {"c a t", false},                                           // blanks are not letters
        {"   ", false},   {"dog", false},        {"axb", false},    // list characters are literal
        {"a.b", true},    {"(x", true},
    };
    for (const auto& c : cases) EXPECT_EQ(detector.IsBadWord(c.text), c.bad) << c.text;
    // An empty word is contained in every text, so it has to be ignored or everything would be
    // rejected.
    EXPECT_FALSE(kl::KLBadWordsDetector({""}).IsBadWord("anything"));
}

namespace {

// Packaged files in a folder of the test's own, beside the engine's temporary data folder.
class PackagedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() / ("kl_packaged_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        // Data is the parent of StreamingAssets here, because the data folder is derived from that
        // layout in the tests below.
        std::filesystem::create_directories(root / "Data" / "StreamingAssets" / "packs");
        engine::Application::SetStreamingAssetsPath((root / "Data" / "StreamingAssets").string());
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // The name may include the "packs" folder, which SetUp has created; other subfolders would
    // have to exist first.
    void WritePackaged(const std::string& name, const std::string& text) {
        std::ofstream(root / "Data" / "StreamingAssets" / name, std::ios::binary) << text;
    }
    std::string Persistent(const std::string& name) { return engine::Application::persistentDataPath() + "/" + name; }

    engine::testing::HeadlessEngine h;
    std::filesystem::path root;
};

}  // namespace

TEST_F(PackagedFiles, FoldersAreThePlatformsRealOnes) {
    EXPECT_EQ(Utils::TranslateBaseFolder(Utils::BaseFolder::StreamingAssets), (root / "Data" / "StreamingAssets").string());
    EXPECT_EQ(Utils::TranslateBaseFolder(Utils::BaseFolder::PersistentDataPath), engine::Application::persistentDataPath());
    EXPECT_EQ(Utils::TranslateBaseFolder(Utils::BaseFolder::DataPath), (root / "Data").string());
    // Built from the data folder in the form of an address inside an Android package, even though
    // this test does not run on Android.
    EXPECT_EQ(Utils::androidStreamingAssets(), "jar:file://" + (root / "Data").string() + "!/assets/");
}

TEST_F(PackagedFiles, ExistenceAndReadingAnswerAtOnceAndRefuseEscapes) {
    WritePackaged("packs/album.json", "{\"pack\":1}");
    std::vector<bool> exists;
    // The third path climbs out and returns to the very file that exists, yet false is expected:
    // the way a path is written decides, not only where it ends.
    for (const char* path :
         {"packs/album.json", "packs/none.json", "../Data/StreamingAssets/packs/album.json", "/etc/hostname"}) {
        Utils::isFileInStreamingAssets(path, [&](bool found) { exists.push_back(found); });
    }
    // No frame was stepped in between, so the callbacks must have run before the calls returned.
    EXPECT_EQ(exists, (std::vector<bool>{true, false, false, false}));
    std::string text = "unset";
    Utils::ReadFileInStreamingAssets("packs/album.json", [&](const std::string& t) { text = t; });
    EXPECT_EQ(text, "{\"pack\":1}");
}

TEST_F(PackagedFiles, RestoringReplacesOnlyWithADefaultThatWasRead) {
    WritePackaged("defaults.json", "default");
    std::filesystem::create_directories(engine::Application::persistentDataPath());
    // Stands for a file the user already has, which a failed restore must leave alone.
    std::ofstream(Persistent("settings.json")) << "mine";
    int finished = 0;
    EXPECT_FALSE(Utils::RestoreFileFromDefault("missing.json", "settings.json", Utils::BaseFolder::StreamingAssets,
                                               Utils::BaseFolder::PersistentDataPath, 5, [&] { ++finished; }));
    EXPECT_EQ(Utils::ReadTextFile(Persistent("settings.json")), "mine");
    EXPECT_TRUE(Utils::RestoreFileFromDefault("defaults.json", "settings.json", Utils::BaseFolder::StreamingAssets,
                                              Utils::BaseFolder::PersistentDataPath, 5, [&] { ++finished; }));
    EXPECT_EQ(Utils::ReadTextFile(Persistent("settings.json")), "default");
    // The finish callback ran for the failed attempt as well as for the successful one, so it
    // signals the end, not success.
    EXPECT_EQ(finished, 2);
    // No temporary file may remain beside the restored one.
    EXPECT_FALSE(std::filesystem::exists(Persistent("settings.json.tmp")));
}

TEST_F(PackagedFiles, CachedTextComesFromTheCacheOnceItExistsAndFailuresAreNotCached) {
    auto read = [] {
        return Utils::ReadCachedTextFile("adconfig.json", Utils::BaseFolder::StreamingAssets,
                                         Utils::BaseFolder::PersistentDataPath);
    };
    // The failed read must leave nothing in the cache, or the next read would not find the file
    // that is written now.
    EXPECT_EQ(read(), std::nullopt);
    WritePackaged("adconfig.json", "v1");
    // This read also stores a copy in the persistent folder, which later reads use.
    EXPECT_EQ(read(), "v1");
    WritePackaged("adconfig.json", "v2");
    EXPECT_EQ(read(), "v1");  // the cached copy wins
    EXPECT_EQ(Utils::ReadTextFile(Persistent("adconfig.json")), "v1");
}

TEST_F(PackagedFiles, CommandLineArgumentsAreFoundWithoutLoggingTheirValues) {
    engine::LogCapture capture;
    // The last argument has no value after it, which gives the lookup below a name that is present
    // but incomplete.
    engine::Application::SetCommandLineArgs(
        std::vector<std::string>{"sticker-album", "--token", "S3CRET", "--server", "http://x", "--last"});
    EXPECT_EQ(Utils::GetCmdArg("--server", "none"), "http://x");
    // Falls back to the default and logs an error, instead of reading past the end of the list.
    EXPECT_EQ(Utils::GetCmdArg("--last", "none"), "none");
    EXPECT_EQ(Utils::GetCmdArg("--missing", "d"), "d");
    // A flag needs only its name, so the same argument that failed as a value lookup is found
    // here.
    EXPECT_TRUE(Utils::GetCmdFlag("--last"));
    EXPECT_FALSE(Utils::GetCmdFlag("--nope"));
    EXPECT_TRUE(capture.Contains("Error getting cmd arg --last"));
    // Command lines can carry credentials, so their values must not reach the log.
    EXPECT_FALSE(capture.Contains("S3CRET"));
}

TEST(KLBadWordsDetector, ReadsItsListFromTheResources) {
    engine::testing::HeadlessEngine h;
    engine::LogCapture capture;
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("kl_badwords_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    engine::Resources::SetRootFolder(root);
    // Without a list every word is accepted; the missing file is reported in the log and does not
    // throw.
    EXPECT_FALSE(kl::KLBadWordsDetector().IsBadWord("cat"));
    EXPECT_TRUE(capture.Contains("No word list BadWordsList"));
    std::ofstream(root / "BadWordsList.json") << R"(["cat"])";
    engine::Resources::SetRootFolder(root);
    // A second detector is built once the file exists; it finds "cat" inside the longer word.
    EXPECT_TRUE(kl::KLBadWordsDetector().IsBadWord("bobcat"));
    std::filesystem::remove_all(root);
}
