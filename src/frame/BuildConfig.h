#pragma once
// The build-configuration asset: per-build switches, the store the build is made for, identifiers
// and keys of the outside services, and the addresses of the studio server and the internet probe.
// Exactly one such asset lives in the resources; it is read once and kept.
//
// The keys (game build key, attribution and engagement keys) are public identifiers of the build,
// not secrets the server may trust, but they are still never logged or shown.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kl {

enum class AdsConfigOrigin { Remote = 0, Local = 1, Dummy = 2 };
enum class StoreName { Google = 0, Apple = 1, Amazon = 2 };

std::string ToString(AdsConfigOrigin origin);
std::string ToString(StoreName store);

class BuildConfig {
public:
    enum class BuildType { Dev = 0, Prod = 1, Rc = 2 };

    // The type name under which the asset is stored among the resources.
    static constexpr const char* ASSET_TYPE = "BuildConfig";

    // Reads an asset's JSON; missing members keep their defaults. Throws on a wrong member type.
    static BuildConfig FromJson(const nlohmann::json& json, std::string assetName = "BuildConfig");

    // The configuration, searched on first use. Throws std::runtime_error when there is none
    // ("Could not find any BuildConfig. ...") or more than one ("Multiple BuildConfig files found.
    // ..."); a failed search caches nothing.
    static std::shared_ptr<const BuildConfig> Get();
    // The same without throwing: null when the search fails. After a failed search it does not
    // search again (every debug-gated log line asks), and it reports the failure once.
    static std::shared_ptr<const BuildConfig> TryGet();
    // The cached configuration only; never searches. Safe inside log hooks.
    static std::shared_ptr<const BuildConfig> TryGetCached();

    // Where Get searches: by default every asset in the resources marked "$type": "BuildConfig";
    // null goes back to that.
    using Finder = std::function<std::vector<BuildConfig>()>;
    static void SetFinder(Finder finder);
    // Replaces the cached configuration (tests, tools); null forgets it and the failure state.
    static void SetCurrent(std::shared_ptr<const BuildConfig> config);

    // `--server URL`: both studio-server base addresses become this one.
    static void SetServerAddressOverride(std::string baseAddress);
    static void ClearServerAddressOverride();

    const std::string& AssetName() const { return assetName; }
    const std::string& BuildString() const { return buildString; }
    const std::string& BuildVersion() const { return buildVersion; }
    int VersionCode() const { return versionCode; }
    bool DebugTools() const { return debugTools; }
    kl::AdsConfigOrigin AdsConfigOrigin() const { return adsConfigOrigin; }
    bool Assertions() const { return assertions; }
    bool IsServerDevEnvironment() const { return isServerDevEnvironment; }
    bool DebugLogs() const { return debugLogs; }
    StoreName Store() const { return store; }
    // The engine's own debug-build flag, not a field of the asset.
    static bool DebugBuild();
    // "google", "apple" or "amazon".
    std::string StoreString() const;
    const std::string& GameBuildKey() const { return gameBuildKey; }
    const std::string& AppStoreId() const { return appStoreId; }
    const std::string& FacebookAppid() const { return facebookAppId; }
    const std::string& AppsFlyerKey() const { return appsFlyerKey; }
    const std::string& IosAppId() const { return iosAppId; }
    const std::string& GcmNumber() const { return gcmNumber; }
    const std::string& SenderId() const { return senderId; }
    const std::string& BundleId() const { return bundleId; }
    const std::string& GitCommit() const { return gitCommit; }
    const std::string& SwrveAppKey() const { return swrveAppKey; }
    const std::string& SwrveAppId() const { return swrveAppId; }
    // The product's Audience Network rewarded placement ids, put into the shipped adverts
    // configuration in place of its placement token.
    const std::string& AudienceNetworkRewardedPlacementAndroid() const { return audienceNetworkRewardedPlacementAndroid; }
    const std::string& AudienceNetworkRewardedPlacementIos() const { return audienceNetworkRewardedPlacementIos; }

    // Studio-server base addresses (absolute, no trailing separator), after any override.
    std::string ProductionServerAddress() const;
    std::string DevelopmentServerAddress() const;
    // The root that the internet probe asks.
    const std::string& InternetProbeAddress() const { return internetProbeAddress; }

private:
    std::string assetName = "BuildConfig";
    std::string buildString;
    std::string buildVersion;
    int versionCode = 0;
    bool debugTools = false;
    kl::AdsConfigOrigin adsConfigOrigin = kl::AdsConfigOrigin::Remote;
    bool assertions = false;
    bool isServerDevEnvironment = false;
    bool debugLogs = false;
    StoreName store = StoreName::Google;
    std::string gameBuildKey;
    std::string appStoreId;
    std::string facebookAppId;
    std::string appsFlyerKey;
    std::string iosAppId;
    std::string gcmNumber;
    std::string senderId;
    std::string bundleId;
    std::string gitCommit;
    std::string swrveAppKey;
    std::string swrveAppId;
    std::string audienceNetworkRewardedPlacementAndroid;
    std::string audienceNetworkRewardedPlacementIos;
    std::string productionServerAddress;
    std::string developmentServerAddress;
    std::string internetProbeAddress;
};

}  // namespace kl
