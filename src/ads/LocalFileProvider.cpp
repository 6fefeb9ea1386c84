/*
 * GetJsonContent takes either the built-in document or the result of LoadLocalAdsConfig and passes
 * it to the callback within the same call. LoadLocalAdsConfig tries ReadConfig with the platform
 * folder and may try again without it. ReadConfig signals a missing source by throwing, and the
 * two catch blocks turn that into the next attempt or the empty document. Placement replacement
 * happens on loaded text, so the built-in document is passed on as written.
 */
#include "ads/LocalFileProvider.h"

#include <stdexcept>

#include "frame/BuildConfig.h"
#include "frame/Extensions.h"
#include "frame/KLDebug.h"
#include "frame/Utils.h"
#include "platform/engine/Application.h"
#include "platform/engine/Resources.h"
#include "presentation/KLDebugUI.h"

namespace kl {

const char* const LocalFileProvider::DUMMY_CONFIG = R"({"ads_json": {
  "configs": {
    "jsonIdentifier": "Dummy_Ads_Config",
    "debug": true,
    "interstitial": {"timeToFirstAd": 10, "cutOffTimer": 5, "showAfterCalls": 3},
    "banner": {"cyclingPeriod": 30}
  },
  "networks": [
    {"enabled": true, "incentivizedInterstitialWeight": 0, "interstitialBackfillPriority": 1, "interstitialWeight": 36,
     "name": "dummy", "type": ["interstitial", "incentivizedInterstitial", "native"]}
  ],
  "types": {
    "interstitials": {"defaultScreen": {"networks": ["dummy"]}},
    "native": {"defaultScreen": {"networks": ["dummy"]}},
    "incentivizedInterstitial": {"defaultScreen": {"networks": ["dummy"]}}
  }
}})";

namespace {

bool IsEditor() {
    switch (engine::Application::platform()) {
        case engine::RuntimePlatform::LinuxEditor:
        case engine::RuntimePlatform::WindowsEditor:
        case engine::RuntimePlatform::OSXEditor:
            return true;
        default:
            return false;
    }
}

// The search resumes after the inserted value, so a value that contains the token is not expanded
// again. With token "ab" and value "xabx", "ab-ab" becomes "xabx-ab", the search goes on from 4,
// finds 5 and ends with "xabx-xabx". The token must not be empty, since an empty one matches at
// every position.
std::string ReplaceAll(std::string text, std::string_view token, const std::string& value) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
    return text;
}

// The text of the resource or file; throws std::runtime_error naming what is missing.
std::string ReadConfig(const std::string& folderPath, const std::string& platformFolder) {
    // Resource names carry no extension while file names do: for "IOS/" this reads the resource
    // "IOS/AdsConfig", or the file "IOS/AdsConfig.json" under folderPath.
    if (folderPath.empty()) {
        std::string path = platformFolder + "AdsConfig";
        auto asset = engine::Resources::Load<engine::TextAsset>(path);
        if (!asset) throw std::runtime_error("no resource " + path);
        return asset->text();
    }
    std::string path = Utils::CombinePath({folderPath, platformFolder + "AdsConfig.json"});
    std::optional<std::string> text = Utils::ReadTextFile(path);
    if (!text) throw std::runtime_error("cannot read " + path);
    return *text;
}

}  // namespace

void LocalFileProvider::GetJsonContent(Callback callback, const std::string& folderPath) {
    Extensions::ThrowIfNull(callback, "callback");
    auto build = BuildConfig::TryGet();
    // Without a build configuration the local files are used, as for an origin other than Dummy.
    std::string text =
        build && build->AdsConfigOrigin() == AdsConfigOrigin::Dummy ? std::string(DUMMY_CONFIG) : LoadLocalAdsConfig(folderPath);
    // The text holds the networks' keys: the overlay of a debug build may show it, the log never.
    Extensions::Log(*this, "Local Ad config json fetched successfully.");
    if (KLDebug::IsDebug()) KLDebugUI::SetAdsConfig(text);
    callback(text);
}

std::string LocalFileProvider::LoadLocalAdsConfig(const std::string& folderPath) {
    std::string platformFolder;
    std::string placement = DUMMY_PLACEMENT;
    auto build = BuildConfig::TryGet();
    switch (engine::Application::platform()) {
        case engine::RuntimePlatform::IPhonePlayer:
            platformFolder = "IOS/";
            // A phone without a build configuration gets an empty placement, so the token is
            // removed from the text, not replaced by DUMMY_PLACEMENT.
            placement = build ? build->AudienceNetworkRewardedPlacementIos() : "";
            break;
        case engine::RuntimePlatform::Android:
            platformFolder = "Android/";
            placement = build ? build->AudienceNetworkRewardedPlacementAndroid() : "";
            break;
        default:
            break;
    }
    try {
        return ReplaceAll(ReadConfig(folderPath, platformFolder), PLACEMENT_TOKEN, placement);
    } catch (const std::exception& e) {
        // In the editor platformFolder is empty, so the second attempt would ask for the same path
        // again; the search ends here.
        if (IsEditor()) {
            KLDebug::LogError(Extensions::FormatInvariant("Error load file AdsConfig.json. Ex: {0}", e.what()));
            return EMPTY_CONFIG;
        }
        KLDebug::LogError("Problems to load AdsConfig.json from folder " + platformFolder +
                          ". Trying to load default AdsConfig.json from Resources... - Exception: " + e.what());
    }
    try {
        // The same folderPath is used again, now without the platform folder, so a caller's own
        // folder is not exchanged for the engine's resources.
        return ReplaceAll(ReadConfig(folderPath, ""), PLACEMENT_TOKEN, placement);
    } catch (const std::exception& e) {
        KLDebug::LogError(Extensions::FormatInvariant("Error Loading Default: {0}. Loading Empty AdsConfig", e.what()));
        return EMPTY_CONFIG;
    }
}

}  // namespace kl
