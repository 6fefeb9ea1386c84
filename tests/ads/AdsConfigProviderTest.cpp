// Where the adverts configuration comes from: the outcome table with its "kl_ads_config" events,
// the cache file, the shipped resources, the built-in test document and the studio server.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "accounts/AuthTestSupport.h"
#include "ads/AdsAnalytics.h"
#include "ads/AdsConfigProvider.h"
#include "ads/AdsTestSupport.h"
#include "ads/JsonFileProviderFactory.h"
#include "ads/LocalFileProvider.h"
#include "ads/RemoteFileProvider.h"
#include "frame/ArgumentException.h"
#include "frame/BuildConfig.h"
#include "platform/engine/Application.h"
#include "platform/engine/Resources.h"
#include "presentation/KLDebugUI.h"
#include "server/ServerTest.h"

namespace {

namespace fs = std::filesystem;
using kl::AdsConfig;

// Runs AdsConfigProvider end to end: a file provider supplies the document text, the parser turns
// it into an AdsConfig, and the test checks the delivered object, the analytics event and the
// cache file on disk. ConfigSources holds the headless engine, the log capture and the event
// recorder. ShippedConfig adds a scratch resources folder for the local provider, and ServerConfig
// adds a running studio server for the remote one. The current build configuration is global state
// that the providers work from, so a test sets it before it fetches and the fixture clears it at
// the end. A new provider over the same data folder plays the part of a later launch, with the
// cache file carried over.
constexpr const char* BUILD_KEY = "build-key-7391";
constexpr const char* APP_KEY = "app-key-5521";

// The identifier tells a test which copy it was given, for example "fresh" from the fetch or "old"
// from the cache. It is pasted in without escaping, so it must not hold quotes or backslashes.
// APP_KEY is embedded so that the log checks have a secret to look for, and the placement text is
// there for the local provider to replace.
std::string Document(const std::string& identifier) {
    return R"({"ads_json": {"configs": {"jsonIdentifier": ")" + identifier + R"("},
        "networks": [{"name": "supersonic", "type": ["interstitial"], "networkParams": {"appKey": ")" +
           APP_KEY + R"("}, "incentivizedInterstitialIds": {"defaultScreen": "fanDefaultRewardedPlacement"}}]}})";
}

// Installs a whole new build from the defaults below plus the given members. Nothing carries over
// from an earlier call, so a test that needs two settings at once must pass both together.
void SetBuild(nlohmann::json members) {
    nlohmann::json json{{"store", "Google"},
                        {"gameBuildKey", BUILD_KEY},
                        {"audienceNetworkRewardedPlacementAndroid", "111_222"},
                        {"audienceNetworkRewardedPlacementIos", "333_444"}};
    // SetBuild({}) arrives as a JSON null, not as an empty object, and update() throws on anything
    // but an object. A given member replaces a default of the same name, which is how one case
    // swaps gameBuildKey.
    if (members.is_object()) json.update(members);
    kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(kl::BuildConfig::FromJson(json)));
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk when the
    // function returns. Binary mode keeps the bytes as given for the exact comparisons with
    // ReadFile.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A file that can't be opened reads as an empty string, not as an error, so comparing with a
// non-empty text also proves that the file exists.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Answers with the scripted text, inside the call or when the test says.
class ScriptedFileProvider : public kl::IJsonFileProvider {
public:
    void GetJsonContent(Callback callback, const std::string& folderPath) override {
        ++calls;
        folders.push_back(folderPath);
        // In deferred mode the callback is only kept, and the test must call pending itself. A
        // second deferred call would overwrite the first callback.
        if (deferred)
            pending = std::move(callback);
        else
            callback(answer);
    }
    // Left empty, this stands for a fetch that brought no text, which the provider reports as
    // connection_error. An empty string is a different case: text did arrive, but it is invalid
    // JSON.
    std::optional<std::string> answer;
    bool deferred = false;
    Callback pending;
    int calls = 0;
    std::vector<std::string> folders;
};

class ConfigSources : public ::testing::Test {
protected:
    // The members below are built before this body runs, so the engine already exists when the
    // build is set. Derived fixtures may call SetBuild again in their own constructors to replace
    // this one.
    ConfigSources() { SetBuild({}); }
    ~ConfigSources() override { kl::BuildConfig::SetCurrent(nullptr); }

    fs::path CacheFile() const { return h.dataFolder() / "google" / "adconfig.json"; }

    // Each provider starts with no configuration in memory, while the shared hub collects the
    // events of all of them in one list.
    std::shared_ptr<kl::AdsConfigProvider> MakeProvider(std::shared_ptr<kl::IJsonFileProvider> files) {
        return std::make_shared<kl::AdsConfigProvider>(
            std::move(files), std::make_shared<kl::AdsConfigParser>(std::make_shared<kl::JsonValidator>()),
            std::make_shared<kl::AdsAnalytics>(hub));
    }

    // Runs one fetch to its end; the delivered configuration.
    std::shared_ptr<AdsConfig> Fetch(kl::AdsConfigProvider& provider) {
        bool called = false;
        std::shared_ptr<AdsConfig> delivered;
        // The lambda writes to locals of this function, so the callback must come before Fetch
        // returns. The check inside catches a second call made while the frames are still being
        // pumped.
        provider.GetConfigAsync([&](const std::shared_ptr<AdsConfig>& config) {
            EXPECT_FALSE(called);
            called = true;
            delivered = config;
        });
        // Frames are pumped because an answer may come in a later frame, as with the server. If
        // the wait runs out, the test is marked failed and a null configuration is returned, so
        // callers check the result before using it.
        EXPECT_TRUE(authtest::PumpUntil(h, [&] { return called; }));
        return delivered;
    }

    // Looks at the newest event only, so an event of another name recorded after the fetch would
    // fail the name check. EXPECT is used since ASSERT can't return from a function that has a
    // result.
    const ads_test::RecordingAnalytics::Event& ConfigEvent() const {
        EXPECT_FALSE(hub->events.empty());
        EXPECT_EQ(hub->Last().name, "kl_ads_config");
        return hub->Last();
    }

    engine::LogCapture log;
    engine::testing::HeadlessEngine h;
    std::shared_ptr<ads_test::RecordingAnalytics> hub = std::make_shared<ads_test::RecordingAnalytics>();
};

// Each row pairs what the fetch brought with the state of the cache file. Good text wins whatever
// the cache holds. Otherwise a good cache is delivered as "cached", and without one the result is
// "fail" with a null configuration. For example, "{" with a good cache gives "cached",
// "invalid_json_error" and the "old" document. The error names why the fetch failed, not what was
// wrong with the cache.
TEST_F(ConfigSources, EveryFetchEndsInOneRowOfTheOutcomeTable) {
    enum class Cache { Missing, Good, Bad, Unusable };
    struct Case {
        std::optional<std::string> fetched;
        Cache cache;
        const char* source;
        const char* error;
        const char* delivered;
    };
    const std::vector<Case> cases{
        {Document("fresh"), Cache::Good, "success", "missing", "fresh"},
        {Document("fresh"), Cache::Unusable, "success", "missing", "fresh"},
        {std::nullopt, Cache::Good, "cached", "connection_error", "old"},
        {std::nullopt, Cache::Missing, "fail", "connection_error", nullptr},
        {std::nullopt, Cache::Bad, "fail", "connection_error", nullptr},
        {std::nullopt, Cache::Unusable, "fail", "connection_error", nullptr},
        {std::string("{"), Cache::Good, "cached", "invalid_json_error", "old"},
        {std::string(""), Cache::Good, "cached", "invalid_json_error", "old"},
        {std::string("[1]"), Cache::Missing, "fail", "invalid_json_error", nullptr},
        {std::string("{"), Cache::Bad, "fail", "invalid_json_error", nullptr},
        // The reader's failure must not quote the text.
        {std::string(R"({"appKey": )") + APP_KEY + "}", Cache::Missing, "fail", "invalid_json_error", nullptr},
    };
    for (const Case& c : cases) {
        std::string label = c.fetched.value_or("<none>") + " / cache " + std::to_string(static_cast<int>(c.cache));
        // The previous row may have left a directory at this path, which would stop WriteFile from
        // creating the file.
        fs::remove_all(CacheFile());
        if (c.cache == Cache::Good) WriteFile(CacheFile(), Document("old"));
        if (c.cache == Cache::Bad) WriteFile(CacheFile(), "not json");
        // A directory in the file's place can be neither read nor written as a file, so this one
        // state covers both a failing read and a failing write.
        if (c.cache == Cache::Unusable) fs::create_directories(CacheFile());
        auto files = std::make_shared<ScriptedFileProvider>();
        files->answer = c.fetched;
        auto provider = MakeProvider(files);
        // Errors from the row before would otherwise satisfy the HasErrors check of this one.
        log.Clear();

        auto config = Fetch(*provider);
        EXPECT_EQ(config ? config->Identifier() : "", c.delivered ? c.delivered : "") << label;
        // The provider keeps the very object it delivered, and keeps null after a failure.
        EXPECT_EQ(provider->CachedConfig(), config) << label;
        const auto& event = ConfigEvent();
        EXPECT_EQ(event.Value("json_source"), c.source) << label;
        EXPECT_EQ(event.Value("error_msg"), c.error) << label;
        // With no configuration the event carries the word "null" rather than an empty value.
        EXPECT_EQ(event.Value("json_identifier"), c.delivered ? c.delivered : "null") << label;
        // Comparing the whole list proves two things: there was exactly one fetch, and its folder
        // path was empty.
        EXPECT_EQ(files->folders, std::vector<std::string>{""}) << label;
        // The unusable cache must leave an error in the log even when the fetch succeeded and the
        // player gets the fresh configuration.
        if (c.cache == Cache::Unusable) {
            EXPECT_TRUE(log.HasErrors()) << label;
        }
        // The cache gets the fetched text byte for byte, not the parsed configuration written out
        // again.
        if (c.cache != Cache::Unusable && std::string(c.source) == "success") {
            EXPECT_EQ(ReadFile(CacheFile()), *c.fetched) << label;
        }
        // Text that failed to parse must not replace a good cache, or the next failing launch
        // would have nothing to fall back to.
        if (std::string(c.source) != "success" && c.cache == Cache::Good) {
            EXPECT_EQ(ReadFile(CacheFile()), Document("old")) << label;
        }
        EXPECT_FALSE(log.Contains(APP_KEY)) << label;
    }
}

TEST_F(ConfigSources, AHeldConfigurationIsHandedOutLaterWithoutAFetch) {
    auto files = std::make_shared<ScriptedFileProvider>();
    files->answer = Document("first");
    auto provider = MakeProvider(files);
    auto first = Fetch(*provider);
    ASSERT_TRUE(first);
    const std::size_t events = hub->events.size();

    // The answer changes so that an unwanted second fetch would show up as a different
    // configuration.
    files->answer = Document("second");
    int calls = 0;
    std::shared_ptr<AdsConfig> again;
    provider->GetConfigAsync([&](const std::shared_ptr<AdsConfig>& config) {
        ++calls;
        again = config;
    });
    // A held configuration is handed over in the next frame, not inside the call, so callers can't
    // count on having it when GetConfigAsync returns. The further steps below prove that the
    // callback runs once.
    EXPECT_EQ(calls, 0);
    h.Step();
    EXPECT_EQ(calls, 1);
    h.Step(3);
    EXPECT_EQ(calls, 1);
    // This compares pointers, so it must be the same object and not an equal copy.
    EXPECT_EQ(again, first);
    EXPECT_EQ(files->calls, 1);
    EXPECT_EQ(hub->events.size(), events);
}

// Only a real configuration is held. After a null result the next call goes to the file provider
// again, which makes two calls in all.
TEST_F(ConfigSources, AFetchThatGaveNothingIsTriedAgainNextTime) {
    auto files = std::make_shared<ScriptedFileProvider>();
    auto provider = MakeProvider(files);
    EXPECT_FALSE(Fetch(*provider));
    files->answer = Document("later");
    auto config = Fetch(*provider);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->Identifier(), "later");
    EXPECT_EQ(files->calls, 2);
}

TEST_F(ConfigSources, TheDownloadTimeIsMeasuredOnTheMonotonicClock) {
    auto files = std::make_shared<ScriptedFileProvider>();
    files->deferred = true;
    files->answer = Document("slow");
    auto provider = MakeProvider(files);
    bool called = false;
    provider->GetConfigAsync([&](const std::shared_ptr<AdsConfig>&) { called = true; });
    h.Step(5, 0.25);
    // The wall clock goes back three hours while the download is pending. A time taken from it
    // would be hours off, while the expected value stays at 1000.
    h.clock().AdvanceWall(-std::chrono::hours(3));
    files->pending(files->answer);
    EXPECT_TRUE(called);
    EXPECT_EQ(ConfigEvent().Value("download_time"), "1000");
}

// Each lambda must throw an argument error that carries the parameter's name, so renaming a
// parameter in the message breaks this test. The file provider's own null callback is checked as
// well as the configuration provider's.
TEST_F(ConfigSources, MissingCollaboratorsAreNamed) {
    auto files = std::make_shared<ScriptedFileProvider>();
    auto parser = std::make_shared<kl::AdsConfigParser>(std::make_shared<kl::JsonValidator>());
    auto analytics = std::make_shared<kl::AdsAnalytics>(hub);
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::AdsConfigProvider(nullptr, parser, analytics); }), "fileProvider");
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::AdsConfigProvider(files, nullptr, analytics); }), "parser");
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::AdsConfigProvider(files, parser, nullptr); }), "adsAnalytics");
    EXPECT_EQ(ads_test::ParamNameOf([&] { MakeProvider(files)->GetConfigAsync(nullptr); }), "callback");
    EXPECT_EQ(ads_test::ParamNameOf([&] { kl::RemoteFileProvider().GetJsonContent(nullptr, ""); }), "callback");
}

class ShippedConfig : public ConfigSources {
protected:
    ShippedConfig() {
        resources = h.dataFolder() / "resources";
        fs::create_directories(resources);
        // Points resource loading at an empty scratch folder, so a test sees only the files it
        // writes there and not the game's own assets.
        engine::Resources::SetRootFolder(resources);
    }
    // The text the local provider answers with, inside the call.
    std::string LocalText() {
        std::optional<std::string> text;
        // No frame is pumped, so the text is there only because the local provider answers before
        // GetJsonContent returns.
        kl::LocalFileProvider().GetJsonContent([&](const std::optional<std::string>& answer) { text = answer; }, "");
        EXPECT_TRUE(text.has_value());
        return text.value_or("");
    }
    fs::path resources;
};

// On Android the platform folder comes first, then the top-level file, then the empty document "{
// }", with one error logged for each miss. The iOS row always misses, as no IOS folder is written,
// and so ends at "top" with one error. The Linux rows go straight to the top-level file, so the
// editor row gets the empty document although an Android file exists. The placement follows the
// platform, not the folder: the iOS row gets "333_444" in the top-level text.
TEST_F(ShippedConfig, ThePlatformFolderIsReadFirst) {
    using engine::RuntimePlatform;
    struct Case {
        RuntimePlatform platform;
        bool androidFile;
        bool topFile;
        const char* identifier;  // "" for the empty document
        const char* placement;
        std::vector<std::string> errors;
    };
    const std::string fallback = "Problems to load AdsConfig.json from folder ";
    const std::vector<Case> cases{
        {RuntimePlatform::Android, true, true, "android", "111_222", {}},
        {RuntimePlatform::Android, false, true, "top", "111_222", {fallback + "Android/."}},
        {RuntimePlatform::Android,
         false,
         false,
         "",
         "",
         {fallback + "Android/.", "Error Loading Default: no resource AdsConfig."}},
        {RuntimePlatform::IPhonePlayer, true, true, "top", "333_444", {fallback + "IOS/."}},
        {RuntimePlatform::LinuxPlayer, true, true, "top", "DUMMY_PLACEMENT", {}},
        {RuntimePlatform::LinuxEditor, true, false, "", "", {"Error load file AdsConfig.json. Ex: no resource AdsConfig"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(resources);
        fs::create_directories(resources);
        if (c.androidFile) WriteFile(resources / "Android" / "AdsConfig.json", Document("android"));
        if (c.topFile) WriteFile(resources / "AdsConfig.json", Document("top"));
        // The files have just changed on disk, so resources loaded for the row before must be
        // dropped first.
        engine::Resources::UnloadAll();
        engine::Application::SetPlatform(c.platform);
        log.Clear();

        std::string text = LocalText();
        std::string label = std::string(engine::ToString(c.platform)) + " " + c.identifier;
        if (*c.identifier == '\0') {
            EXPECT_EQ(text, "{ }") << label;
        } else {
            // The added quotes make the search match a whole JSON string and not part of a longer
            // one.
            EXPECT_NE(text.find(std::string("\"") + c.identifier + "\""), std::string::npos) << label;
            EXPECT_NE(text.find(std::string("\"") + c.placement + "\""), std::string::npos) << label;
            // The placeholder from Document must be gone, not merely joined by the real placement.
            EXPECT_EQ(text.find("fanDefaultRewardedPlacement"), std::string::npos) << label;
        }
        std::vector<std::string> errors;
        for (const auto& line : log.Lines())
            if (line.type == engine::LogType::Error) errors.push_back(line.message);
        // ASSERT stops here on a different count, since the loop below indexes both lists with the
        // same number.
        ASSERT_EQ(errors.size(), c.errors.size()) << label;
        // rfind with position 0 tests for a prefix, so the table gives only the start of each
        // message and the rest may vary.
        for (std::size_t i = 0; i < errors.size(); ++i) EXPECT_EQ(errors[i].rfind(c.errors[i], 0), 0u) << errors[i];
        EXPECT_FALSE(log.Contains(APP_KEY)) << label;
    }
}

// The given folder has the same layout as the resources, with a platform folder inside. No
// platform is set here, so the test relies on the one in force using "Android".
TEST_F(ShippedConfig, AFolderPathReadsAFileThere) {
    fs::path folder = h.dataFolder() / "configs";
    WriteFile(folder / "Android" / "AdsConfig.json", Document("from-folder"));
    EXPECT_NE(kl::LocalFileProvider().LoadLocalAdsConfig(folder.string()).find("\"from-folder\""), std::string::npos);
}

TEST_F(ShippedConfig, TheLocalProviderAnswersInsideTheCall) {
    WriteFile(resources / "Android" / "AdsConfig.json", Document("android"));
    auto provider = MakeProvider(std::make_shared<kl::LocalFileProvider>());
    bool called = false;
    provider->GetConfigAsync([&](const std::shared_ptr<AdsConfig>& config) {
        called = true;
        // ASSERT inside a lambda leaves only the lambda. That is why called is set first: the
        // check after the call then still tells whether the callback ran.
        ASSERT_TRUE(config);
        EXPECT_EQ(config->Identifier(), "android");
    });
    EXPECT_TRUE(called);
    EXPECT_EQ(ConfigEvent().Value("json_source"), "success");
}

TEST_F(ShippedConfig, TheDummyOriginDeliversTheBuiltInDocument) {
    // The factory takes no arguments, so the origin has to be in the current build before Create
    // is called. The Android file written next is a decoy that must not be delivered.
    SetBuild({{"adsConfigOrigin", "Dummy"}});
    WriteFile(resources / "Android" / "AdsConfig.json", Document("android"));
    auto provider = MakeProvider(kl::JsonFileProviderFactory::Create());
    std::shared_ptr<AdsConfig> config;
    provider->GetConfigAsync([&](const std::shared_ptr<AdsConfig>& delivered) { config = delivered; });
    ASSERT_TRUE(config);
    EXPECT_EQ(config->Identifier(), "Dummy_Ads_Config");
    EXPECT_EQ(ConfigEvent().Value("json_source"), "success");
    // The built-in document takes the same path as a fetched one, so it is written to the cache
    // too.
    EXPECT_EQ(ReadFile(CacheFile()), kl::LocalFileProvider::DUMMY_CONFIG);

    using kl::KLAdType;
    // The keys are compared as a vector, so their order counts as well as their presence.
    EXPECT_EQ(config->MediationConfigs().Keys(),
              (std::vector<KLAdType>{KLAdType::Native, KLAdType::Interstitial, KLAdType::Rewarded}));
    const auto& interstitial = config->MediationConfigs().At(KLAdType::Interstitial);
    EXPECT_EQ(interstitial.TimeToFirstAd(), std::chrono::seconds(10));
    EXPECT_EQ(interstitial.LocationsConfig().At(kl::AdLocation::Default()),
              kl::AdLocationMediationConfig({{"dummy", kl::AdNetworkMediationConfig(36, 1, 6, 240)}}, 5, 2147483647, 10, 40,
                                            std::nullopt));
    EXPECT_EQ(config->MediationConfigs().At(KLAdType::Rewarded).LocationsConfig().At(kl::AdLocation::Default()),
              kl::AdLocationMediationConfig({{"dummy", kl::AdNetworkMediationConfig(0, 1000, 20, 240)}}, 0, 2147483647, 0, 0,
                                            std::nullopt));
    EXPECT_EQ(config->MediationConfigs().At(KLAdType::Native).LocationsConfig().At(kl::AdLocation::Default()),
              kl::AdLocationMediationConfig({{"dummy", kl::AdNetworkMediationConfig(0, 1000, 6, 240)}}, 0, 2147483647, 0, 0,
                                            std::nullopt));
    EXPECT_TRUE(config->NetworkParameters().At("dummy").SpecificInfo().IsEmpty());
}

TEST_F(ShippedConfig, OnlyADebugBuildHandsTheTextToTheOverlay) {
    WriteFile(resources / "AdsConfig.json", Document("top"));
    engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
    // The quiet build goes first because the overlay's text is static: text handed over by a debug
    // build could still be there in a later round.
    for (bool debug : {false, true}) {
        SetBuild({{"debugLogs", debug}});
        std::string text = LocalText();
        EXPECT_EQ(kl::KLDebugUI::AdsConfig(), debug ? text : "") << debug;
    }
    // Covers both rounds, so even with debug logs on the app key must stay out of the log.
    EXPECT_FALSE(log.Contains(APP_KEY));
}

// Reads the real files straight from the source tree and parses them without a provider, so the
// scratch resources folder plays no part. A change to those files that drops one of these
// locations or the default one fails here.
TEST_F(ShippedConfig, TheGamesConfigurationsParse) {
    // The shipped resources and the local server's copy.
    const fs::path root = fs::path(PROJECT_SOURCE_DIR);
    for (const fs::path& file : {root / "assets/Resources/Android/AdsConfig.json", root / "assets/Resources/AdsConfig.json",
                                 fs::path(testsupport::StudioServerOptions::DefaultContentDir()) / "ads-config.json"}) {
        auto config = kl::AdsConfigParser(std::make_shared<kl::JsonValidator>()).Parse(ReadFile(file));
        ASSERT_TRUE(config) << file;
        const auto& rewarded = config->MediationConfigs().At(kl::KLAdType::Rewarded).LocationsConfig();
        const auto& interstitial = config->MediationConfigs().At(kl::KLAdType::Interstitial).LocationsConfig();
        EXPECT_TRUE(rewarded.Contains(kl::AdLocation("HomeScreen~Pack"))) << file;
        EXPECT_TRUE(rewarded.Contains(kl::AdLocation::Default())) << file;
        EXPECT_TRUE(interstitial.Contains(kl::AdLocation("AlbumScreen|HomeScreen"))) << file;
        EXPECT_TRUE(interstitial.Contains(kl::AdLocation::Default())) << file;
    }
}

// The studio server's adverts configuration, with its build-key check and its fault switches.
class ServerConfig : public ConfigSources {
protected:
    // The server is given content's path, so content must stay declared before server. The build
    // is set again in the body because the server's address is known only once it has been built.
    ServerConfig() : server({.contentDir = content.Path(), .gameBuildKey = BUILD_KEY}) {
        SetBuild({{"productionServerAddress", server.BaseUrl()}, {"developmentServerAddress", server.BaseUrl()}});
    }
    // This body runs before the members are destroyed, so the shared HTTP client stops while the
    // server still exists.
    ~ServerConfig() override { engine::HttpClient::Shared().Shutdown(); }

    // A new provider for each call means nothing is held in memory, and each call goes to the
    // server as a new launch would.
    std::shared_ptr<AdsConfig> FetchFromServer(int timeoutSeconds = kl::RemoteFileProvider::TIMEOUT_SECONDS) {
        return Fetch(*MakeProvider(std::make_shared<kl::RemoteFileProvider>(timeoutSeconds)));
    }

    servertest::ContentCopy content;
    testsupport::StudioServer server;
};

TEST_F(ServerConfig, ALaunchFetchesWithTheBuildKeyAndALaterFailingLaunchReadsTheCache) {
    auto config = FetchFromServer();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->Identifier(), "Fixture_Ads_Config");
    EXPECT_EQ(ConfigEvent().Value("json_source"), "success");
    EXPECT_EQ(ReadFile(CacheFile()), ReadFile(fs::path(content.Path()) / "ads-config.json"));

    server.FailNext("/ads-config", 503);
    auto cached = FetchFromServer();
    ASSERT_TRUE(cached);
    // Compares values, not pointers: the second provider parsed its own object from the cache
    // file.
    EXPECT_EQ(*cached, *config);
    EXPECT_EQ(ConfigEvent().Value("json_source"), "cached");
    EXPECT_EQ(ConfigEvent().Value("error_msg"), "connection_error");
    // The status code belongs in the log, but the build key sent with the request does not.
    EXPECT_TRUE(log.Contains("[RemoteFileProvider] Failed to fetch ad config json from server with error: 503"));
    EXPECT_FALSE(log.Contains(BUILD_KEY));
    EXPECT_FALSE(log.Contains("100000000000000_1000000000000001"));
}

// Transport faults, error statuses, a refused key and a time-out all count as connection_error. A
// reply that arrives but doesn't parse is invalid_json_error. In the time-out row the server waits
// 3000 ms against a limit of 1 second. The "empty body" row changes the content itself, which
// ClearFaults doesn't undo, so the rows after it must not depend on a good document.
TEST_F(ServerConfig, EveryFailureFallsBackToTheCache) {
    struct Case {
        const char* label;
        std::function<void()> arrange;
        const char* error;
        int timeoutSeconds = kl::RemoteFileProvider::TIMEOUT_SECONDS;
    };
    const std::vector<Case> cases{
        {"5xx", [&] { server.FailNext("/ads-config", 500); }, "connection_error"},
        {"closed", [&] { server.AddFault({.pathPrefix = "/ads-config", .count = -1, .close = true}); }, "connection_error"},
        {"malformed", [&] { server.AddFault({.pathPrefix = "/ads-config", .malformed = true}); }, "invalid_json_error"},
        {"empty body", [&] { content.Write("ads-config.json", ""); }, "invalid_json_error"},
        {"other key",
         [&] {
             // Replaces the whole build, so the server address has to be given again along with
             // the wrong key.
             SetBuild({{"productionServerAddress", server.BaseUrl()}, {"gameBuildKey", "another-key"}});
         },
         "connection_error"},
        {"time-out", [&] { server.AddFault({.pathPrefix = "/ads-config", .delayMs = 3000}); }, "connection_error", 1},
    };
    for (const Case& c : cases) {
        // Written anew for each row, so the check at the end of the loop shows that this row's
        // failure left the cache alone.
        WriteFile(CacheFile(), Document("cached-copy"));
        c.arrange();
        auto config = FetchFromServer(c.timeoutSeconds);
        ASSERT_TRUE(config) << c.label;
        EXPECT_EQ(config->Identifier(), "cached-copy") << c.label;
        EXPECT_EQ(ConfigEvent().Value("json_source"), "cached") << c.label;
        EXPECT_EQ(ConfigEvent().Value("error_msg"), c.error) << c.label;
        EXPECT_EQ(ReadFile(CacheFile()), Document("cached-copy")) << c.label;
        server.ClearFaults();
        // Puts back the right build key and both addresses after the "other key" row, which would
        // otherwise make the time-out row fail for the wrong reason.
        SetBuild({{"productionServerAddress", server.BaseUrl()}, {"developmentServerAddress", server.BaseUrl()}});
    }
    EXPECT_FALSE(log.Contains(BUILD_KEY));
}

}  // namespace
