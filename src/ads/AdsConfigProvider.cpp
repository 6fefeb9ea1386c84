/*
 * Hands the adverts configuration to a callback, from memory once one is held and otherwise by
 * fetching its text. A fetched text that parses is kept, reported and written to a cache file; on
 * a failed fetch or an unreadable text the configuration already held, or else the cache file,
 * takes its place. The outcome of each handled fetch goes to the analytics with its duration, so
 * downloadTime_ is set before either path reports.
 */
#include "ads/AdsConfigProvider.h"

#include <filesystem>

#include "data/KLFile.h"
#include "frame/Extensions.h"
#include "frame/KLTimer.h"
#include "frame/Utils.h"
#include "platform/base/AtomicFile.h"
#include "platform/engine/Time.h"

namespace kl {

AdsConfigProvider::AdsConfigProvider(std::shared_ptr<IJsonFileProvider> fileProvider, std::shared_ptr<IAdsConfigParser> parser,
                                     std::shared_ptr<IAdsAnalytics> adsAnalytics)
    : fileProvider_(Extensions::ThrowIfNull(std::move(fileProvider), "fileProvider")),
      parser_(Extensions::ThrowIfNull(std::move(parser), "parser")),
      adsAnalytics_(Extensions::ThrowIfNull(std::move(adsAnalytics), "adsAnalytics")) {}

void AdsConfigProvider::GetConfigAsync(Callback callback) {
    Extensions::ThrowIfNull(callback, "callback");
    if (cachedConfig_) {
        // The lambda holds its own reference to the configuration and does not touch this object,
        // so it needs no lifetime check.
        KLTimer::RunWithDelay(
            0.f, [callback, config = cachedConfig_] { callback(config); }, 1);
        return;
    }
    // A duration: the monotonic clock, so a wall-clock change cannot make it negative.
    std::chrono::nanoseconds started = engine::Time::Monotonic();
    // Guards the captured this: if the provider is gone when the text arrives, the answer is
    // dropped and the caller's callback does not run.
    async::LifetimeToken alive = lifetime_.Token();
    fileProvider_->GetJsonContent(
        [this, alive, started, callback](const std::optional<std::string>& text) {
            if (alive.IsAlive()) OnJsonContent(text, started, callback);
        },
        "");
}

void AdsConfigProvider::OnJsonContent(const std::optional<std::string>& text, std::chrono::nanoseconds started,
                                      const Callback& callback) {
    downloadTime_ = std::chrono::duration_cast<TimeSpan>(engine::Time::Monotonic() - started);
    if (!text) {
        cachedConfig_ = LogFailAndGetCache(CONNECTION_ERROR_MSG);
    } else if (auto config = TryParse(*text, "fetched")) {
        cachedConfig_ = config;
        adsAnalytics_->LogGetAdsConfig(downloadTime_, cachedConfig_->Identifier(), SUCCESS_MSG, std::nullopt);
        // Written only after a successful parse, so a bad download cannot replace the last good
        // file.
        PersistOnCache(*text);
    } else {
        cachedConfig_ = LogFailAndGetCache(INVALID_JSON_ERROR_MSG);
    }
    // May pass null. In that case cachedConfig_ stays empty and the next GetConfigAsync fetches
    // again; a configuration taken from the cache file is held like a fetched one and ends the
    // fetching.
    callback(cachedConfig_);
}

std::shared_ptr<AdsConfig> AdsConfigProvider::LogFailAndGetCache(const std::string& errorText) {
    std::shared_ptr<AdsConfig> held = cachedConfig_;
    // One can already be held here: calls made before the first answer each start a fetch, and a
    // later failure must not discard what an earlier one brought.
    if (!held) {
        std::string cached = FetchFromCache();
        if (!cached.empty()) held = TryParse(cached, "cached");
    }
    // "cached" only when a configuration is held: an unusable cache is a failure.
    const char* source = held ? SUCCESS_CACHED_MSG : NOT_CACHED_ERROR_MSG;
    adsAnalytics_->LogGetAdsConfig(downloadTime_, held ? std::optional<std::string>(held->Identifier()) : std::nullopt, source,
                                   errorText);
    return held;
}

std::shared_ptr<AdsConfig> AdsConfigProvider::TryParse(const std::string& text, const char* origin) {
    try {
        // Null has two sources, a refusal by the validator and the handler below, and callers
        // treat them alike.
        return parser_->Parse(text);
    } catch (const ConfigParseError& e) {
        // The failure names members and places, never the text itself (it holds the networks' keys).
        Extensions::LogWarning(*this, "The {0} adverts configuration cannot be read: {1}", origin, e.what());
        return nullptr;
    }
}

std::string AdsConfigProvider::FetchFromCache() {
    std::string path = CacheFilePath();
    if (path.empty()) return {};
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        Extensions::LogWarning(*this, "There is no ad config json file in the path: {0}", path);
        return {};
    }
    std::optional<std::string> text;
    try {
        // A path that is not a regular file leaves text unset, so it is logged as unreadable, just
        // as a failed read is.
        if (std::filesystem::is_regular_file(path, error)) text = Utils::ReadTextFile(path);
    } catch (const std::exception&) {
        text.reset();
    }
    if (!text) Extensions::LogError(*this, "The cached adverts configuration cannot be read: {0}", path);
    return text.value_or("");
}

void AdsConfigProvider::PersistOnCache(const std::string& text) {
    std::string path = CacheFilePath();
    if (path.empty()) return;
    base::Status written = base::WriteFileAtomically(path, text, {.ownerOnly = true, .createFolders = true});
    // A failed write is only logged, as the configuration in memory remains usable.
    if (!written) Extensions::LogError(*this, "The adverts configuration cannot be cached at {0}: {1}", path, written.Error());
}

std::string AdsConfigProvider::CacheFilePath() {
    if (!jsonCacheFilePath_.empty()) return jsonCacheFilePath_;
    try {
        jsonCacheFilePath_ = KLFile::GetPersistentFilePath(JSON_CACHE_FILE_NAME);
    } catch (const std::exception& e) {
        // The path stays empty after a failure, so the next call tries again; callers take an
        // empty path as having no cache.
        Extensions::LogError(*this, "No folder for the adverts configuration cache: {0}", e.what());
    }
    return jsonCacheFilePath_;
}

}  // namespace kl
