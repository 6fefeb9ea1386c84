#pragma once
// One visit of the download scene: attempts, each bringing the remote content packs into the
// versioned cache beside the premium-pack synchronisation and (once per visit) the inventory
// copy, until one attempt succeeds.
//
// - Each attempt has its own state, captured by its own handlers: a late answer of an earlier
//   attempt never changes the current one. A pack whose fetch is still running is not fetched
//   again; the next attempt waits for that fetch instead.
// - The premium-pack synchronisation runs before the inventory download, so the inventory holds
//   what the synchronisation credited.
// - Packs are only warmed into the cache (never loaded), so a bundle the game holds is untouched.
// - A failed attempt shows the error popup and waits before the next one: 5 s, then twice as
//   long each time, at most 30 s; the popup's button starts the next attempt at once.
// Main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "game/server/InventoryObject.h"
#include "platform/async/Event.h"
#include "platform/async/Lifetime.h"
#include "platform/async/Task.h"
#include "platform/async/TaskCancellation.h"

namespace kl {
class DLCRequest;
class DLCMetadata;
}  // namespace kl

namespace game {

class IDownloadSceneGraphics;
class IRemoteDLCProvider;

class DownloadsController : public std::enable_shared_from_this<DownloadsController> {
public:
    static constexpr std::int32_t RETRY_TIME_IN_MILLISECONDS = 5000;
    static constexpr std::int32_t MAXIMUM_RETRY_TIME_IN_MILLISECONDS = 30000;

    // The view may go before the controller (viewAlive tells); the remote provider comes from
    // GameServices.
    DownloadsController(IDownloadSceneGraphics* view, async::LifetimeToken viewAlive, std::int32_t retryTimeInMilliseconds);

    // Attempts until one succeeds; cancelled with the run's token.
    async::Task<void> StartDownloads(async::CancellationToken token);
    // The current attempt's pack progress weighted by pack size; 0 until every pack's metadata
    // is known.
    float GetProgress() const;
    // Ends the wait before the next attempt (and the popup's countdown).
    void RetryNow();

    // The wait after the n-th failed attempt in a row.
    std::int32_t RetryDelayAfter(int failedAttempts) const;
    bool DatabaseInitialized() const { return databaseInitialized_; }
    std::vector<std::string> PendingDLCs() const;
    int Attempts() const { return attempts_; }

private:
    // One fetch of one pack; an attempt may wait on a fetch an earlier attempt started.
    struct PackFetch {
        std::shared_ptr<kl::DLCRequest> request;
        bool done = false;
        bool ok = false;
        async::Event<bool> finished;
    };
    // What one attempt's content-pack step counts.
    struct Attempt {
        std::vector<std::shared_ptr<PackFetch>> fetches;
        std::size_t packCount = 0;
        float totalDownloadSize = 0;
        std::int32_t pendingMetadataCount = 0;
        std::size_t successes = 0;
        std::size_t failures = 0;
        std::vector<async::ScopedSubscription> subscriptions;
        void OnMetadata(const kl::DLCMetadata& metadata);
    };

    async::Task<bool> Download(async::CancellationToken runToken);
    async::Task<bool> DownloadDlcs(std::shared_ptr<Attempt> attempt);
    std::shared_ptr<PackFetch> FetchOf(const std::string& name);
    void SyncDatabase(const std::vector<InventoryObject>& inventory);
    void ShowErrorPopup(bool isClientError);

    IDownloadSceneGraphics* downloadSceneGraphics_;
    async::LifetimeToken viewAlive_;
    std::int32_t retryTimeInMilliseconds_;
    std::shared_ptr<IRemoteDLCProvider> remoteDLCProvider_;
    bool databaseInitialized_ = false;
    mutable std::mutex pendingDLCsLock_;
    std::vector<std::string> pendingDLCs_;
    std::shared_ptr<Attempt> current_;
    std::map<std::string, std::shared_ptr<PackFetch>> runningFetches_;
    std::shared_ptr<async::CancellationTokenSource> downloadTaskCancellationSource_;
    int attempts_ = 0;
    int failedInARow_ = 0;
};

// The download scene's run: the downloads, then the HUD in place of the download scene and the
// home scene beside it.
class DownloadSceneController : public std::enable_shared_from_this<DownloadSceneController> {
public:
    DownloadSceneController(IDownloadSceneGraphics* view, async::LifetimeToken viewAlive,
                            std::int32_t retryTimeInMilliseconds = DownloadsController::RETRY_TIME_IN_MILLISECONDS);

    // Starts the run; returns at its first wait. The run keeps the controller alive.
    async::Task<void> Init();
    float GetProgress() const { return downloadsController_->GetProgress(); }
    // The view is going: a run that is still downloading stops.
    void ViewDestroyed();
    const std::shared_ptr<DownloadsController>& Downloads() const { return downloadsController_; }

private:
    async::Task<void> LoadSceneUntilLoaded(std::string bundleName, std::string sceneName, bool single);

    std::shared_ptr<DownloadsController> downloadsController_;
    async::CancellationTokenSource cancellationTokenSource_;
    IDownloadSceneGraphics* view_;
    async::LifetimeToken viewAlive_;
    bool changingScene_ = false;
};

}  // namespace game
