#pragma once
// The adverts configuration shipped with the game: the resource "<platform folder>AdsConfig"
// ("Android/" on Android, "IOS/" on iPhone, none elsewhere), then the top-level "AdsConfig", then
// "{ }"; or the built-in test document when the build's origin is Dummy. The placement token
// "fanDefaultRewardedPlacement" becomes the build's Audience Network rewarded placement id. Calls
// back before it returns, and never fails.

#include <string>

#include "ads/IJsonFileProvider.h"

namespace kl {

class LocalFileProvider : public IJsonFileProvider {
public:
    static const char* const DUMMY_CONFIG;
    static constexpr const char* EMPTY_CONFIG = "{ }";
    static constexpr const char* PLACEMENT_TOKEN = "fanDefaultRewardedPlacement";
    // Outside the phones (no Audience Network there).
    static constexpr const char* DUMMY_PLACEMENT = "DUMMY_PLACEMENT";

    void GetJsonContent(Callback callback, const std::string& folderPath) override;

    // folderPath "": the engine's resources; else the file "<folderPath><platform folder>AdsConfig.json".
    std::string LoadLocalAdsConfig(const std::string& folderPath);
};

}  // namespace kl
