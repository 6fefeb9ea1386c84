#pragma once
// Delivers the adverts configuration to the ads module. The first fetch that yields one (from the
// file provider, or else from the cached copy "adconfig.json" in the store folder) is kept for the
// life of the process; later calls get it at the end of the frame without a fetch. Every fetch is
// reported as "kl_ads_config":
//
//   fetched text       cache file                   source     error text            delivered
//   parses             not read                     "success"  none                  the new one (text cached)
//   none               parses                       "cached"   "connection_error"    the cached one
//   none               missing, unreadable, bad     "fail"     "connection_error"    none
//   unreadable/none    parses                       "cached"   "invalid_json_error"  the cached one
//   unreadable/none    missing, unreadable, bad     "fail"     "invalid_json_error"  none
//
// A cache that cannot be read or written is logged and the callback still runs. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/AdsConfig.h"
#include "ads/AdsConfigParser.h"
#include "ads/IAdsAnalytics.h"
#include "ads/IJsonFileProvider.h"
#include "platform/async/Lifetime.h"

namespace kl {

class IAdsConfigProvider {
public:
    using Callback = std::function<void(const std::shared_ptr<AdsConfig>& config)>;
    virtual ~IAdsConfigProvider() = default;
    // The callback runs exactly once per call, with a configuration or none.
    virtual void GetConfigAsync(Callback callback) = 0;
};

class AdsConfigProvider : public IAdsConfigProvider {
public:
    static constexpr const char* JSON_CACHE_FILE_NAME = "adconfig.json";
    static constexpr const char* SUCCESS_MSG = "success";
    static constexpr const char* SUCCESS_CACHED_MSG = "cached";
    static constexpr const char* NOT_CACHED_ERROR_MSG = "fail";
    static constexpr const char* CONNECTION_ERROR_MSG = "connection_error";
    static constexpr const char* INVALID_JSON_ERROR_MSG = "invalid_json_error";

    // Throws ArgumentNullException naming "fileProvider", "parser" or "adsAnalytics".
    AdsConfigProvider(std::shared_ptr<IJsonFileProvider> fileProvider, std::shared_ptr<IAdsConfigParser> parser,
                      std::shared_ptr<IAdsAnalytics> adsAnalytics);

    // Throws ArgumentNullException("callback").
    void GetConfigAsync(Callback callback) override;

    const std::shared_ptr<AdsConfig>& CachedConfig() const { return cachedConfig_; }

private:
    void OnJsonContent(const std::optional<std::string>& text, std::chrono::nanoseconds started, const Callback& callback);
    std::shared_ptr<AdsConfig> LogFailAndGetCache(const std::string& errorText);
    // None for a text the parser refuses or cannot read (logged).
    std::shared_ptr<AdsConfig> TryParse(const std::string& text, const char* origin);
    std::string FetchFromCache();
    void PersistOnCache(const std::string& text);
    // Empty when the store folder cannot be had (logged).
    std::string CacheFilePath();

    std::shared_ptr<IJsonFileProvider> fileProvider_;
    std::shared_ptr<IAdsConfigParser> parser_;
    std::shared_ptr<IAdsAnalytics> adsAnalytics_;
    std::shared_ptr<AdsConfig> cachedConfig_;
    TimeSpan downloadTime_{0};
    std::string jsonCacheFilePath_;
    async::Lifetime lifetime_;
};

}  // namespace kl
