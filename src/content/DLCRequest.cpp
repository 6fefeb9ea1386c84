/*
 * Runs one content-pack request from metadata to callback, either loading the bundle or only
 * making sure it is cached. Start leads to the manager's metadata fetch, OnFetchedMetadata then
 * picks the shipped file or a download, and timers poll that operation and feed progress_ and
 * downloadedInKb_. The request ends in Finish, which runs the callback of its mode once. The
 * manager's runningRequests_ keeps the request alive until then, while the timers hold it only
 * weakly.
 */
#include "content/DLCRequest.h"

#include <cmath>
#include <utility>

#include "content/DLCManager.h"
#include "content/IDLCAnalytics.h"
#include "frame/Extensions.h"
#include "frame/KLAnalytics.h"
#include "frame/KLConditionWatcher.h"
#include "frame/KLStopWatch.h"
#include "frame/KLTimer.h"
#include "frame/Utils.h"
#include "platform/async/MainThreadDispatcher.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/Time.h"
#include "platform/engine/bundles/AssetBundle.h"
#include "platform/engine/bundles/BundleCache.h"
#include "platform/engine/bundles/BundleDownloadRequest.h"

namespace kl {

DLCRequest::DLCRequest(std::string dlcName, std::string dlcVariant, Mode mode, std::shared_ptr<DLCManager> dlc,
                       std::shared_ptr<IDLCAnalytics> dlcAnalytics)
    : dlcName_(std::move(dlcName)),
      dlcVariant_(std::move(dlcVariant)),
      mode_(mode),
      dlcManager_(Extensions::ThrowIfNull(dlc, "dlc")),
      dlcAnalytics_(Extensions::ThrowIfNull(std::move(dlcAnalytics), "dlcAnalytics")) {}

DLCRequest::~DLCRequest() = default;

std::shared_ptr<DLCRequest> DLCRequest::Create(std::string dlcName, std::string dlcVariant, IDLCManager::BundleCallback callback,
                                               std::shared_ptr<DLCManager> dlc, std::shared_ptr<IDLCAnalytics> dlcAnalytics,
                                               MetadataHandler fetchedMetadataHandler) {
    std::shared_ptr<DLCRequest> request(
        new DLCRequest(std::move(dlcName), std::move(dlcVariant), Mode::Load, std::move(dlc), std::move(dlcAnalytics)));
    request->callback_ = std::move(callback);
    if (fetchedMetadataHandler) request->fetchedMetadataCallback_.Subscribe(std::move(fetchedMetadataHandler));
    request->Manager()->runningRequests_.insert(request);
    async::MainThreadDispatcher::Enqueue([request] { request->Start(); });
    return request;
}

std::shared_ptr<DLCRequest> DLCRequest::CreateCacheOnly(std::string dlcName, std::string dlcVariant,
                                                        IDLCManager::CachedCallback callback, std::shared_ptr<DLCManager> dlc,
                                                        std::shared_ptr<IDLCAnalytics> dlcAnalytics) {
    std::shared_ptr<DLCRequest> request(
        new DLCRequest(std::move(dlcName), std::move(dlcVariant), Mode::CacheOnly, std::move(dlc), std::move(dlcAnalytics)));
    request->cachedCallback_ = std::move(callback);
    request->Manager()->runningRequests_.insert(request);
    async::MainThreadDispatcher::Enqueue([request] { request->Start(); });
    return request;
}

// The minimum plus the time the pack needs at the minimum rate, capped at the maximum. A size of
// 2.5 times the rate adds round(2.5) = 3 seconds; a size of zero or less adds nothing. The cap is
// applied before the cast to int, so a huge size cannot overflow it.
int DLCRequest::TimeoutSecondsFor(std::int64_t rawSizeKb) {
    double term = rawSizeKb > 0 ? std::round(static_cast<double>(rawSizeKb) / MINIMUM_DOWNLOAD_RATE_IN_KBPS) : 0.0;
    double total = MINIMUM_TIMEOUT_SECONDS + term;
    return total >= MAXIMUM_TIMEOUT_SECONDS ? MAXIMUM_TIMEOUT_SECONDS : static_cast<int>(total);
}

// Null once the manager is gone: the request holds it weakly because the manager holds its running
// requests strongly.
std::shared_ptr<DLCManager> DLCRequest::Manager() { return dlcManager_.lock(); }

void DLCRequest::Start() {
    requestId_ = KLAnalytics::GenerateUniqueString();
    DownloadOrLoadFromCache();
}

void DLCRequest::DownloadOrLoadFromCache() {
    auto self = shared_from_this();
    auto dlc = Manager();
    if (!dlc) {
        Finish(nullptr, false);
        return;
    }
    dlc->Fetch(dlcName_, dlcVariant_, DLCManager::MetadataCallback([self](std::shared_ptr<const DLCMetadata> metadata) {
                   self->OnFetchedMetadata(std::move(metadata));
               }));
}

void DLCRequest::OnFetchedMetadata(std::shared_ptr<const DLCMetadata> metadata) {
    if (done_) return;
    dlcMetadata_ = std::move(metadata);
    if (!dlcMetadata_) {
        Extensions::LogError(*this, "Can't find metadata for dlc: {0}{1}", dlcName_, dlcVariant_);
        Finish(nullptr, false);
        return;
    }
    auto self = shared_from_this();
    auto dlc = Manager();
    if (!dlc) {
        Finish(nullptr, false);
        return;
    }
    // The shipped copy is looked up again because the record does not tell where it came from: a
    // shipped url is a file name, a server url an address to download.
    dlc->IsDLCOnDisk(dlcName_, dlcVariant_, [self](bool onDisk) {
        if (onDisk) {
            self->FetchLocal();
        } else {
            self->FetchRemote();
        }
    });
    // Handlers run after the fetch has begun, and a local fetch can end at once, so the request
    // may already be finished here. They get their own copy of the record.
    const DLCMetadata metadataCopy = *dlcMetadata_;
    engine::SafeCall("DLCRequest", "FetchedMetadataCallback", [&] { fetchedMetadataCallback_.Raise(metadataCopy); });
}

void DLCRequest::FetchLocal() {
    // The shipped record names its file relative to the shipped-packs folder, and only there.
    auto dlc = Manager();
    std::optional<std::string> path = dlc ? Utils::CombineSafePath(dlc->LocalPath(), {dlcMetadata_->Url}) : std::nullopt;
    if (!path) {
        Extensions::LogError(*this, "The shipped pack {0}{1} names a file outside the shipped packs", dlcName_, dlcVariant_);
        Finish(nullptr, false);
        return;
    }
    // No load is needed in this mode: a shipped file counts as cached as soon as it exists.
    if (mode_ == Mode::CacheOnly) {
        std::error_code ec;
        Finish(nullptr, std::filesystem::is_regular_file(*path, ec));
        return;
    }
    localLoad_ = engine::AssetBundle::LoadFromFileAsync(*path, *dlcMetadata_->Crc());
    std::weak_ptr<DLCRequest> weak = weak_from_this();
    const float rawSize = static_cast<float>(dlcMetadata_->RawSize);
    // A vanished request returns true to end the polling, and the action then finds nothing to do.
    // The amount is a fraction of the raw size: progress 0.5 of 40 gives 20.
    progressWatcher_ = KLTimer::RunWhenCondition(
        [weak, rawSize] {
            auto self = weak.lock();
            if (!self || !self->localLoad_) return true;
            self->progress_ = self->localLoad_->progress();
            self->downloadedInKb_ = self->progress_ * rawSize;
            return self->localLoad_->isDone();
        },
        [weak] {
            auto self = weak.lock();
            if (!self || !self->localLoad_) return;
            auto bundle = self->localLoad_->assetBundle();
            self->Finish(bundle, bundle != nullptr);
        });
}

void DLCRequest::FetchRemote() {
    const DLCMetadata& metadata = *dlcMetadata_;
    download_ = mode_ == Mode::Load
                    ? engine::BundleDownloadRequest::Get(metadata.Url, *metadata.Version(), *metadata.Crc())
                    : engine::BundleDownloadRequest::EnsureCached(metadata.Url, *metadata.Version(), *metadata.Crc());
    download_->SetRequestHeader("Content-Type", "application/octet-stream");
    download_->SetTimeout(TimeoutSecondsFor(metadata.RawSize));
    download_->Send();
    startTime_ = engine::Time::Monotonic();
    // -1 lies outside a progress of 0 to 1, so the first stall check does not abort. With progress
    // stuck at 0, the first check stores 0 and the second finds it unchanged and aborts, so such a
    // download is cut off after two intervals.
    lastEvaluatedProgress_ = -1;

    std::weak_ptr<DLCRequest> weak = weak_from_this();
    watchdog_ = KLTimer::RunWithDelay(
        MAXIMUM_TIME_WITHOUT_PROGRESS_IN_SECONDS,
        [weak] {
            if (auto self = weak.lock()) self->WatchStall();
        },
        KLStopWatch::UNLIMITED);
    progressWatcher_ = KLTimer::RunWhenCondition(
        [weak] {
            auto self = weak.lock();
            if (!self || !self->download_) return true;
            self->progress_ = self->download_->DownloadProgress();
            self->downloadedInKb_ = static_cast<float>(static_cast<double>(self->download_->DownloadedBytes()) / 1024.0);
            return self->download_->IsDone();
        },
        [weak] {
            if (auto self = weak.lock()) self->OnDownloadCompleted();
        });
}

void DLCRequest::WatchStall() {
    if (!download_ || download_->IsDone()) return;
    // Compares with the value stored one interval ago; progress_ is fresh only because
    // progressWatcher_ keeps polling beside this timer.
    if (lastEvaluatedProgress_ == progress_) {
        Extensions::LogWarning(*this, "The download of {0}{1} made no progress for {2} s; aborting it", dlcName_, dlcVariant_,
                               MAXIMUM_TIME_WITHOUT_PROGRESS_IN_SECONDS);
        // The request is not finished here: progressWatcher_ sees to that once IsDone turns true.
        download_->Abort();
        return;
    }
    lastEvaluatedProgress_ = progress_;
}

void DLCRequest::OnDownloadCompleted() {
    if (done_ || !download_) return;
    StopTimers();
    const std::chrono::nanoseconds end = engine::Time::Monotonic();
    const DLCMetadata& metadata = *dlcMetadata_;
    std::shared_ptr<engine::AssetBundle> bundle = download_->assetBundle();
    // In cache-only mode no bundle is handed on, so the absence of an error decides.
    const bool obtained = mode_ == Mode::Load ? bundle != nullptr : !download_->HasError();
    if (obtained) {
        progress_ = 1;
        downloadedInKb_ = static_cast<float>(static_cast<double>(download_->DownloadedBytes()) / 1024.0);
        // The new record first, through a temporary file and a rename; only then the old version
        // goes, straight from the versioned cache. A kill in between leaves a usable pair.
        auto dlc = Manager();
        // Read before PersistInDataPath overwrites the record, because it names the old version in
        // the cache. If the new record cannot be written, the old version is not cleared.
        std::shared_ptr<const DLCMetadata> previous = dlc ? dlc->FetchFromCache(dlcName_, dlcVariant_) : nullptr;
        if (auto kept = metadata.PersistInDataPath(dlcName_, dlcVariant_); !kept) {
            Extensions::LogError(*this, "Could not keep the metadata of {0}{1}: {2}", dlcName_, dlcVariant_, kept.Error());
        } else if (ShouldDiscardPreviousCache(previous.get())) {
            engine::BundleCache::ClearCachedVersion(previous->Url, *previous->Version());
        }
        lastEvaluatedProgress_ = progress_;
    } else {
        // Nothing of a failed download is kept: the bar must not count it.
        progress_ = 0;
        downloadedInKb_ = 0;
        dlcAnalytics_->LogContentError(dlcName_, requestId_, download_->Error());
        Extensions::LogError(*this, "Failed downloading dlc: " + metadata.DlcName);
    }
    const double seconds = std::chrono::duration<double>(end - startTime_).count();
    // After a success the progress logged is 1; after a failure it is the value of the last stall
    // check, or -1 if the download failed before the first one.
    dlcAnalytics_->LogContentDownload(dlcName_, static_cast<float>(metadata.DlcSize), seconds,
                                      std::to_string(download_->ResponseCode()), lastEvaluatedProgress_);
    Finish(std::move(bundle), obtained);
}

// With the same version and address the old entry is the one just downloaded, and clearing it
// would throw the new bundle away.
bool DLCRequest::ShouldDiscardPreviousCache(const DLCMetadata* previous) const {
    return previous != nullptr && (previous->Version() != dlcMetadata_->Version() || previous->Url != dlcMetadata_->Url);
}

// Called from OnDownloadCompleted and again from Finish; the second call finds the pointers null
// and does nothing.
void DLCRequest::StopTimers() {
    if (watchdog_ && watchdog_->IsActive()) watchdog_->Stop();
    if (progressWatcher_ && progressWatcher_->IsActive()) progressWatcher_->Stop();
    watchdog_.reset();
    progressWatcher_.reset();
}

void DLCRequest::Finish(std::shared_ptr<engine::AssetBundle> bundle, bool obtained) {
    if (done_) return;
    // Set before the callback runs, so a call that leads back here returns at once.
    done_ = true;
    StopTimers();
    localLoad_.reset();
    // Erasing from runningRequests_ may drop the last other reference, so self keeps the object
    // alive to the end of the method.
    auto self = shared_from_this();
    if (auto dlc = Manager()) dlc->runningRequests_.erase(self);
    if (mode_ == Mode::Load) {
        // The callback is moved out and the member cleared, so the request no longer holds what it
        // captured, even if the caller keeps the request.
        auto callback = std::move(callback_);
        callback_ = nullptr;
        if (callback) engine::SafeCall("DLCRequest", "callback", [&] { callback(bundle); });
    } else {
        auto callback = std::move(cachedCallback_);
        cachedCallback_ = nullptr;
        if (callback) engine::SafeCall("DLCRequest", "callback", [&] { callback(obtained); });
    }
}

}  // namespace kl
