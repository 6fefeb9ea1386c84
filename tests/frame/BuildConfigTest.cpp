/*
 * Checks how the one BuildConfig is found, cached and parsed. A search goes through the resources
 * folder or through a finder set by the test, and its result is kept in static state that Get and
 * TryGet share. Because finder, cached configuration and address override are all static, each
 * test opens with a ConfigScope that clears them on the way out, and drops the cached
 * configuration before it expects a new search.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "frame/BuildConfig.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"

using kl::BuildConfig;

namespace {

// Puts the configuration state back as a test found it.
struct ConfigScope {
    // Being a destructor, this also runs when an assertion or exception ends the test early. The
    // finders set below capture locals by reference, so one left installed would refer to
    // variables that no longer exist.
    ~ConfigScope() {
        BuildConfig::SetFinder(nullptr);
        BuildConfig::SetCurrent(nullptr);
        BuildConfig::ClearServerAddressOverride();
    }
};

std::string FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    // Returned as text and not thrown, so a missing failure appears in the comparison with the
    // expected message.
    return "no failure";
}

}  // namespace

TEST(BuildConfig, TheShippedAssetIsTheOneConfigurationInTheResources) {
    ConfigScope scope;
    engine::Resources::ResetForTests();
    BuildConfig::SetFinder(nullptr);
    BuildConfig::SetCurrent(nullptr);
    auto c = BuildConfig::Get();
    EXPECT_EQ(c->AssetName(), "BuildConfig");
    EXPECT_EQ(c->StoreString(), "google");
    // A build that puts up the overlay also fills its log panel with every level.
    EXPECT_EQ(c->DebugLogs(), c->DebugTools());
    // rfind with position 0 can match only at the start of the string, which makes this a prefix
    // test.
    EXPECT_EQ(c->ProductionServerAddress().rfind("https://", 0), 0u);
    EXPECT_EQ(c->DevelopmentServerAddress().rfind("https://", 0), 0u);
    EXPECT_FALSE(c->GameBuildKey().empty());
}

TEST(BuildConfig, OnlyMarkedAssetsCountAndTwoAreAnError) {
    ConfigScope scope;
    // The process id keeps test runs side by side out of each other's folder; the removal below
    // clears what an earlier run with the same id may have left.
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("kl_buildconfig_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "Other");
    auto write = [&](const std::filesystem::path& file, const nlohmann::json& json) {
        std::ofstream(root / file) << json.dump();
    };
    // One file without a "$type" and one with a foreign type must both be passed over, leaving
    // Release.json as the single match.
    write("Other/AdsConfig.json", {{"networks", nlohmann::json::array()}});
    write("Other/Pools.json", {{"$type", "PoolConfig"}});
    write("Release.json", {{"$type", "BuildConfig"}, {"buildString", "release"}});
    engine::Resources::SetRootFolder(root);
    BuildConfig::SetFinder(nullptr);
    BuildConfig::SetCurrent(nullptr);
    EXPECT_EQ(BuildConfig::Get()->BuildString(), "release");

    write("Other/Debug.json", {{"$type", "BuildConfig"}});
    engine::Resources::SetRootFolder(root);
    // Without this, Get would return the cached "release" configuration and never notice the
    // second marked file.
    BuildConfig::SetCurrent(nullptr);
    EXPECT_EQ(FailureOf([] { BuildConfig::Get(); }), "Multiple BuildConfig files found. Please remove exceeding configs.");
    std::filesystem::remove_all(root);
}

TEST(BuildConfig, FieldsEnumsAndAddresses) {
    ConfigScope scope;
    // The store may be given as a number, here 1 for apple, or by name, as with "Amazon" below. A
    // trailing slash is removed from addresses.
    BuildConfig c = BuildConfig::FromJson(nlohmann::json{{"store", 1},
                                                         {"adsConfigOrigin", "Dummy"},
                                                         {"debugTools", true},
                                                         {"versionCode", 7},
                                                         {"productionServerAddress", "https://prod.example/"},
                                                         {"developmentServerAddress", "https://dev.example"}});
    EXPECT_EQ(c.StoreString(), "apple");
    EXPECT_EQ(c.AdsConfigOrigin(), kl::AdsConfigOrigin::Dummy);
    EXPECT_TRUE(c.DebugTools());
    EXPECT_EQ(c.VersionCode(), 7);
    EXPECT_EQ(c.ProductionServerAddress(), "https://prod.example");
    // The override replaces both addresses, even on a configuration built before it was set, so it
    // is looked up when an address is read.
    BuildConfig::SetServerAddressOverride("http://127.0.0.1:8123/");
    EXPECT_EQ(c.ProductionServerAddress(), "http://127.0.0.1:8123");
    EXPECT_EQ(c.DevelopmentServerAddress(), "http://127.0.0.1:8123");
    EXPECT_EQ(BuildConfig::FromJson(nlohmann::json{{"store", "Amazon"}}).StoreString(), "amazon");

    // An unknown enum name and a root that isn't an object give invalid_argument, while a value of
    // the wrong JSON type surfaces as the JSON library's own exception.
    EXPECT_THROW(BuildConfig::FromJson(nlohmann::json{{"store", "Nokia"}}), std::invalid_argument);
    EXPECT_THROW(BuildConfig::FromJson(nlohmann::json{{"debugLogs", "yes"}}), nlohmann::json::exception);
    EXPECT_THROW(BuildConfig::FromJson(nlohmann::json::array()), std::invalid_argument);
}

TEST(BuildConfig, ExactlyOneAssetOrAClearFailure) {
    ConfigScope scope;
    int searches = 0;
    std::vector<BuildConfig> found;
    BuildConfig::SetCurrent(nullptr);
    // The finder returns whatever found holds at the time of the call, so the test changes the
    // outcome by assigning to that vector.
    BuildConfig::SetFinder([&] {
        ++searches;
        return found;
    });
    EXPECT_EQ(FailureOf([] { BuildConfig::Get(); }),
              "Could not find any BuildConfig. Create a config asset at the resources folder.");
    found = {BuildConfig::FromJson(nlohmann::json::object()), BuildConfig::FromJson(nlohmann::json::object())};
    EXPECT_EQ(FailureOf([] { BuildConfig::Get(); }), "Multiple BuildConfig files found. Please remove exceeding configs.");
    EXPECT_EQ(searches, 2);  // a failed search caches nothing

    found = {BuildConfig::FromJson(nlohmann::json{{"buildString", "one"}})};
    EXPECT_EQ(BuildConfig::Get()->BuildString(), "one");
    found.clear();
    // found is empty now, so this answer can only come from the cache; the count of 3 confirms
    // that no fourth search ran.
    EXPECT_EQ(BuildConfig::Get()->BuildString(), "one");
    EXPECT_EQ(searches, 3);
}

// Unlike Get, which searches again after a failure, TryGet remembers it: the second call returns
// null without another search or log line.
TEST(BuildConfig, TryGetReportsAFailedSearchOnceAndStopsSearching) {
    ConfigScope scope;
    engine::LogCapture capture;
    int searches = 0;
    BuildConfig::SetCurrent(nullptr);
    BuildConfig::SetFinder([&] {
        ++searches;
        return std::vector<BuildConfig>{};
    });
    EXPECT_EQ(BuildConfig::TryGet(), nullptr);
    EXPECT_EQ(BuildConfig::TryGet(), nullptr);
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(capture.Count("Could not find any BuildConfig"), 1);
    EXPECT_EQ(BuildConfig::TryGetCached(), nullptr);
}
