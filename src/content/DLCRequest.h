#pragma once
// One request of the content-pack module for one pack (IDLCManager::Fetch, EnsureCached). It
// starts on the next main-thread turn: the metadata step, then the bundle step (a shipped file,
// or the versioned cache with a download), then the callback, once.
//
// Downloads: the time-out is 30 s plus raw_size / 25 KB/s; a watchdog aborts a download whose
// progress did not move between two of its ticks 10 s apart. Durations are monotonic.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "content/DLCMetadata.h"
#include "content/IDLCManager.h"
#include "platform/async/Event.h"

namespace engine {
class AssetBundle;
class AssetBundleCreateRequest;
class BundleDownloadRequest;
}  // namespace engine

namespace kl {

class DLCManager;
class IDLCAnalytics;
class KLStopWatch;
class KLConditionWatcher;

class DLCRequest : public std::enable_shared_from_this<DLCRequest> {
public:
    static constexpr float MINIMUM_DOWNLOAD_RATE_IN_KBPS = 25.0f;
    static constexpr float MAXIMUM_TIME_WITHOUT_PROGRESS_IN_SECONDS = 10.0f;
    // Every download may take at least this long, whatever its size.
    static constexpr int MINIMUM_TIMEOUT_SECONDS = 30;
    static constexpr int MAXIMUM_TIMEOUT_SECONDS = 24 * 60 * 60;

    enum class Mode {
        // Deliver the pack's bundle.
        Load,
        // Only make sure the current version is in the versioned cache.
        CacheOnly,
    };

    using MetadataHandler = std::function<void(const DLCMetadata& metadata)>;

    // Throws ArgumentNullException ("dlc", "dlcAnalytics"). Queues the start on the dispatcher.
    static std::shared_ptr<DLCRequest> Create(std::string dlcName, std::string dlcVariant, IDLCManager::BundleCallback callback,
                                              std::shared_ptr<DLCManager> dlc, std::shared_ptr<IDLCAnalytics> dlcAnalytics,
                                              MetadataHandler fetchedMetadataHandler = nullptr);
    static std::shared_ptr<DLCRequest> CreateCacheOnly(std::string dlcName, std::string dlcVariant,
                                                       IDLCManager::CachedCallback callback, std::shared_ptr<DLCManager> dlc,
                                                       std::shared_ptr<IDLCAnalytics> dlcAnalytics);

    ~DLCRequest();

    const std::string& DlcName() const { return dlcName_; }
    const std::string& DlcVariant() const { return dlcVariant_; }
    // The metadata the metadata step found; null before it ended or when it found none.
    const std::shared_ptr<const DLCMetadata>& DlcMetadata() const { return dlcMetadata_; }
    float Progress() const { return progress_; }
    float DownloadedInKb() const { return downloadedInKb_; }
    // Raised once when the metadata step found metadata.
    async::Event<const DLCMetadata&>& FetchedMetadataCallback() { return fetchedMetadataCallback_; }
    // True once the callback has run.
    bool IsDone() const { return done_; }
    const std::string& RequestId() const { return requestId_; }
    Mode RequestMode() const { return mode_; }

    // The download's time-out in whole seconds for a pack of raw_size kilobytes.
    static int TimeoutSecondsFor(std::int64_t rawSizeKb);

private:
    DLCRequest(std::string dlcName, std::string dlcVariant, Mode mode, std::shared_ptr<DLCManager> dlc,
               std::shared_ptr<IDLCAnalytics> dlcAnalytics);
    void Start();
    void DownloadOrLoadFromCache();
    void OnFetchedMetadata(std::shared_ptr<const DLCMetadata> metadata);
    void FetchLocal();
    void FetchRemote();
    void WatchStall();
    void OnDownloadCompleted();
    // The cached record names another version (or address) than the one just obtained.
    bool ShouldDiscardPreviousCache(const DLCMetadata* previous) const;
    void Finish(std::shared_ptr<engine::AssetBundle> bundle, bool obtained);
    void StopTimers();
    // The module, or null (the request then ends with none).
    std::shared_ptr<DLCManager> Manager();

    std::string dlcName_;
    std::string dlcVariant_;
    Mode mode_ = Mode::Load;
    IDLCManager::BundleCallback callback_;
    IDLCManager::CachedCallback cachedCallback_;
    // The module keeps its running requests (not the other way round, so that nothing is left in a
    // cycle when it goes away mid-request).
    std::weak_ptr<DLCManager> dlcManager_;
    std::shared_ptr<IDLCAnalytics> dlcAnalytics_;
    std::shared_ptr<const DLCMetadata> dlcMetadata_;
    float progress_ = 0;
    float downloadedInKb_ = 0;
    async::Event<const DLCMetadata&> fetchedMetadataCallback_;
    std::string requestId_;
    float lastEvaluatedProgress_ = -1;
    bool done_ = false;

    std::shared_ptr<engine::AssetBundleCreateRequest> localLoad_;
    std::shared_ptr<engine::BundleDownloadRequest> download_;
    std::shared_ptr<KLConditionWatcher> progressWatcher_;
    std::shared_ptr<KLStopWatch> watchdog_;
    std::chrono::nanoseconds startTime_{0};
};

}  // namespace kl
