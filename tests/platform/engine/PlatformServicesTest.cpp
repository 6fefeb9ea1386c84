/*
 * Checks the engine's static services: application info, preferences, the device id, random
 * numbers and asset loading. Except for the random test, each test first builds a HeadlessEngine,
 * whose data folder holds the preferences file and the files the test plants. The services are
 * static, so a test reaches the current engine's state through them and not through the engine
 * object. To tell stored values from those merely held in memory, tests call Reload between
 * writing and reading.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <latch>
#include <regex>
#include <thread>

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/PlayerPrefs.h"
#include "platform/engine/Random.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SystemInfo.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

using engine::Application;
using engine::PlayerPrefs;
using engine::Resources;

namespace {

// Makes the parent folders first, because an ofstream does not create them. The temporary stream
// is closed at the end of its statement, so the file is complete when this returns.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened yields an empty string, because the iterator is then at its end
// from the start.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct PoolConfig : engine::ScriptableObject {
    int size = 0;
};
struct AudioConfig : engine::ScriptableObject {
    std::string group;
};

}  // namespace

TEST(ApplicationInfo, DefaultsAreAnAndroidPlayerAndTestsCanSwitchThem) {
    engine::testing::HeadlessEngine h;
    EXPECT_EQ(Application::platform(), engine::RuntimePlatform::Android);
    EXPECT_TRUE(Application::isMobilePlatform());
    EXPECT_FALSE(Application::isEditor());
    EXPECT_TRUE(Application::isPlaying());
    EXPECT_STREQ(engine::ToString(Application::systemLanguage()), "English");
    EXPECT_EQ(Application::persistentDataPath(), h.dataFolder().string());
    // The platform is a plain setting here, so code that depends on it can be tested without the
    // device.
    Application::SetPlatform(engine::RuntimePlatform::IPhonePlayer);
    EXPECT_STREQ(engine::ToString(Application::platform()), "IPhonePlayer");
    const char* argv[] = {"sticker-album", "--headless"};
    Application::SetCommandLineArgs(2, argv);
    // The program name stays in the list as its first entry, as in argv.
    EXPECT_EQ(Application::GetCommandLineArgs(), (std::vector<std::string>{"sticker-album", "--headless"}));
}

TEST(ApplicationInfo, TheDataFolderIsMadeOwnerOnlyWhateverTheUmask) {
    engine::testing::HeadlessEngine h;
    // Two levels that do not exist yet, so that the intermediate folder is checked as well as the
    // last one.
    const auto folder = h.dataFolder() / "made" / "data";
    Application::SetPersistentDataPath(folder.string());
    // With a umask of 0 the system strips no permission bits, so an owner-only result must come
    // from the mode the engine itself sets. The umask belongs to the whole process, hence the
    // restore right after the call.
    const mode_t old = ::umask(0);
    EXPECT_EQ(Application::persistentDataPath(), folder.string());
    ::umask(old);
    for (const auto& made : {folder.parent_path(), folder}) {
        EXPECT_EQ(std::filesystem::status(made).permissions(), std::filesystem::perms::owner_all) << made;
    }
}

TEST(ApplicationInfo, OpenUrlPassesTheAddressAsOneArgumentWithoutAShell) {
    engine::testing::HeadlessEngine h;
    std::vector<std::string> opened;
    // With an opener installed, OpenURL hands the address to it and starts no process. The vector
    // is captured by reference and so must outlive the calls.
    Application::SetUrlOpener([&](const std::string& a) { opened.push_back(a); });
    Application::OpenURL("https://example.org/privacy?app=a&locale=en");
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/privacy?app=a&locale=en"}));

    // The real spawn: a stand-in opener writes what it was given.
    auto script = h.dataFolder() / "opener.sh";
    auto out = h.dataFolder() / "args.txt";
    auto marker = h.dataFolder() / "pwned";
    // The script writes its argument count and then each argument, with a '|' after every item. A
    // single argument x gives "1|x|", while an address split in two would begin with "2|".
    WriteFile(script, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + out.string() + "'\n");
    // The script is started as a program, so it needs the execute permission.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // A shell would cut this at ';' and run both touch commands, which would create the marker
    // file. Passed as a plain argument it is just text.
    const std::string hostile = "https://x.test/?q=1;touch " + marker.string() + " $(touch " + marker.string() + ")";
    int pid = engine::detail::SpawnUrlOpener(script.string(), hostile);
    ASSERT_GT(pid, 0);
    int status = 0;
    // The output can be read only after the script has ended. Waiting for the pid also collects
    // the child process.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(ReadFile(out), "1|" + hostile + "|");
    EXPECT_FALSE(std::filesystem::exists(marker));

    engine::LogCapture log;
    // An opener that cannot be started is reported by -1 and a log line, not by a pid that fails
    // later.
    EXPECT_EQ(engine::detail::SpawnUrlOpener("no-such-opener-here", "https://x.test"), -1);
    EXPECT_TRUE(log.Contains("no browser opener available"));
}

TEST(PlayerPrefs, ValuesKeepTheirKindAndSurviveASave) {
    engine::testing::HeadlessEngine h;
    PlayerPrefs::SetInt("count", 3);
    PlayerPrefs::SetFloat("volume", 0.5f);
    PlayerPrefs::SetString("token_state", "registered");
    EXPECT_EQ(PlayerPrefs::GetInt("count"), 3);
    // A key holding another kind counts as missing: the caller's default comes back and nothing is
    // converted.
    EXPECT_EQ(PlayerPrefs::GetInt("volume", -1), -1) << "a float is no int";
    EXPECT_EQ(PlayerPrefs::GetFloat("count", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetString("count", "none"), "none");
    EXPECT_EQ(PlayerPrefs::GetInt("missing"), 0);
    EXPECT_EQ(PlayerPrefs::GetString("missing"), "");
    PlayerPrefs::Save();
    auto path = PlayerPrefs::FilePath();
    EXPECT_EQ(path.parent_path(), h.dataFolder());
    // No temporary file may remain beside the preferences after a save.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
    // Set after the save, so this key exists in memory alone and the reload must drop it.
    PlayerPrefs::SetInt("unsaved", 1);
    PlayerPrefs::Reload();
    EXPECT_FALSE(PlayerPrefs::HasKey("unsaved"));
    // 0.5 has an exact binary form, so an exact comparison holds even after the trip through the
    // file.
    EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.5f);
    EXPECT_EQ(PlayerPrefs::GetString("token_state"), "registered");
    PlayerPrefs::DeleteKey("count");
    EXPECT_FALSE(PlayerPrefs::HasKey("count"));
    PlayerPrefs::DeleteAll();
    // Saved and reloaded, so the check below reads the emptied file and not just emptied memory.
    PlayerPrefs::Save();
    PlayerPrefs::Reload();
    EXPECT_FALSE(PlayerPrefs::HasKey("volume"));
}

TEST(PlayerPrefs, AnUnreadableFileStartsEmpty) {
    engine::testing::HeadlessEngine h;
    WriteFile(PlayerPrefs::FilePath(), "{not json");
    PlayerPrefs::Reload();
    // The capture begins after Reload and still sees the message, so the file is read at the first
    // access and not inside Reload.
    engine::LogCapture log;
    EXPECT_EQ(PlayerPrefs::GetInt("x", 7), 7);
    EXPECT_TRUE(log.Contains("unreadable"));
    // A bad file must not block later use: the next save replaces it with readable content.
    PlayerPrefs::SetInt("x", 1);
    PlayerPrefs::Save();
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetInt("x"), 1);
}

TEST(PlayerPrefsThreads, WritersOnSeveralThreadsLoseNothing) {
    engine::testing::HeadlessEngine h;
    constexpr int THREADS = 4;
    // Holds every writer until all four have arrived, so that their writes and saves really
    // overlap.
    std::latch go(THREADS);
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t) {
        writers.emplace_back([&go, t] {
            go.arrive_and_wait();
            for (int i = 0; i < 50; ++i) {
                PlayerPrefs::SetInt("t" + std::to_string(t) + "_" + std::to_string(i), i);
                // Saves at i = 0, 10, 20, 30 and 40, so five per thread run against the other
                // threads' writes.
                if (i % 10 == 0) PlayerPrefs::Save();
            }
        });
    }
    for (auto& w : writers) w.join();
    // A thread's own last save is at i = 40, so its later keys may still be in memory alone.
    PlayerPrefs::Save();
    PlayerPrefs::Reload();
    for (int t = 0; t < THREADS; ++t) EXPECT_EQ(PlayerPrefs::GetInt("t" + std::to_string(t) + "_49"), 49);
}

TEST(SystemInfo, TheDeviceIdIsMadeOnceAndKeptInThePreferences) {
    std::string first;
    {
        // The inner scope ends this engine before the second one is built.
        engine::testing::HeadlessEngine h;
        first = engine::SystemInfo::deviceUniqueIdentifier();
        // The form of a version 4 UUID: the third group starts with 4 and the fourth with 8, 9, a
        // or b.
        EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
        EXPECT_EQ(engine::SystemInfo::deviceUniqueIdentifier(), first);
        // There is no Save call before this, so the id survives only if asking for it also stored
        // it.
        PlayerPrefs::Reload();
        EXPECT_EQ(engine::SystemInfo::deviceUniqueIdentifier(), first) << "stored, not only remembered";
    }
    engine::testing::HeadlessEngine fresh;  // a wiped data folder is a new installation
    EXPECT_NE(engine::SystemInfo::deviceUniqueIdentifier(), first);
    EXPECT_GT(engine::SystemInfo::TotalAllocatedBytes(), 0u);
}

TEST(Random, RangesKeepTheirBoundsAndSeedsRepeat) {
    engine::RandomGenerator a(42), b(42);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.Range(0, 1000), b.Range(0, 1000));
    // The upper bound of an integer range is exclusive. An empty or reversed range gives the lower
    // argument back, so (5, 2) yields 5.
    EXPECT_EQ(a.Range(0, 0), 0);
    EXPECT_EQ(a.Range(5, 5), 5);
    EXPECT_EQ(a.Range(5, 2), 5);
    EXPECT_EQ(a.Range(2.5f, 2.5f), 2.5f);
    bool sawLow = false, sawHigh = false;
    // Integers from (0, 3) must be 0, 1 or 2, while a float may equal its upper bound. With 2000
    // draws, missing 0 or 2 by chance is practically impossible.
    for (int i = 0; i < 2000; ++i) {
        int v = a.Range(0, 3);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 3);
        sawLow |= v == 0;
        sawHigh |= v == 2;
        float f = a.Range(-1.0f, 1.0f);
        EXPECT_GE(f, -1.0f);
        EXPECT_LE(f, 1.0f);
        float u = a.value();
        EXPECT_GE(u, 0.0f);
        EXPECT_LE(u, 1.0f);
    }
    EXPECT_TRUE(sawLow && sawHigh);
    engine::Random::InitState(7);
    // Over so wide a range, two equal draws point to the repeated seed and not to luck.
    int x = engine::Random::Range(0, 1 << 30);
    engine::Random::InitState(7);
    EXPECT_EQ(engine::Random::Range(0, 1 << 30), x);
}

TEST(Resources, LoadsTypedAssetsByPathAndFolder) {
    engine::testing::HeadlessEngine h;
    auto root = h.dataFolder() / "Resources";
    WriteFile(root / "Strings/hello.txt", "hello");
    WriteFile(root / "KLInstanceManager/b.json", R"({"$type": "PoolConfig", "size": 2})");
    // Without a "$type" the asset is taken as the type the caller asks for. It is written after
    // b.json, so the order checked below is not that of creation.
    WriteFile(root / "KLInstanceManager/a.json", R"({"size": 1})");
    WriteFile(root / "KLInstanceManager/sub/c.json", R"({"$type": "PoolConfig", "size": 3})");
    WriteFile(root / "KLInstanceManager/audio.json", R"({"$type": "AudioConfig", "group": "Music"})");
    WriteFile(root / "Broken.json", "{");
    Resources::SetRootFolder(root);
    // The loader only fills the fields. The asset's name is set elsewhere, as the check for "b"
    // below shows.
    Resources::RegisterJsonLoader<PoolConfig>([](const nlohmann::json& j, const std::string&) {
        auto c = std::make_shared<PoolConfig>();
        c->size = j.at("size").get<int>();
        return c;
    });
    Resources::RegisterJsonLoader<AudioConfig>([](const nlohmann::json& j, const std::string&) {
        auto c = std::make_shared<AudioConfig>();
        c->group = j.at("group").get<std::string>();
        return c;
    });

    auto text = Resources::Load<engine::TextAsset>("Strings/hello");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "hello");
    EXPECT_EQ(text->name(), "hello");
    EXPECT_EQ(Resources::Load<engine::TextAsset>("Strings/hello"), text) << "cached";

    // Takes in subfolders and leaves out audio.json, whose "$type" names another type. The results
    // follow the path: a, b, sub/c, with sizes 1, 2, 3.
    auto all = Resources::LoadAll<PoolConfig>("KLInstanceManager");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->size, 1);
    EXPECT_EQ(all[1]->size, 2);
    EXPECT_EQ(all[2]->size, 3);
    EXPECT_EQ(all[1]->name(), "b");
    EXPECT_EQ(Resources::Load<PoolConfig>("KLInstanceManager/audio"), nullptr) << "another type's asset";
    ASSERT_NE(Resources::Load<AudioConfig>("KLInstanceManager/audio"), nullptr);

    engine::LogCapture log;
    EXPECT_EQ(Resources::Load<PoolConfig>("Missing"), nullptr);
    EXPECT_EQ(Resources::Load<PoolConfig>("Broken"), nullptr);
    EXPECT_TRUE(log.Contains("loading 'Broken.json'"));
    // The path would lead back to the existing hello.txt, yet any such step out of the root is
    // refused before it counts as found.
    EXPECT_EQ(Resources::Load<engine::TextAsset>("../Resources/Strings/hello"), nullptr);
    EXPECT_TRUE(log.Contains("refused resource path"));

    engine::Ref<engine::TextAsset> ref = text;
    // Two owners must let go before the asset dies: this pointer and the cache that UnloadAll
    // empties.
    text.reset();
    Resources::UnloadAll();
    EXPECT_FALSE(ref) << "a Ref does not keep an unloaded asset";
}
