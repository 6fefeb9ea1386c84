/*
 * Repeats a download attempt until it succeeds, then replaces the download scene with the HUD and
 * adds the home scene. An attempt fetches the pending packs while it syncs with the server and,
 * once per controller, rebuilds the local inventory; a failure shows a popup and waits for a
 * growing delay or the player's tap. Attempt holds the counts of one try, while PackFetch objects
 * outlive it in runningFetches_, so a retry joins downloads still under way. Both controllers must
 * be owned by a shared_ptr, since their coroutines call shared_from_this.
 */
#include "game/downloads/DownloadsController.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "content/BundleResources.h"
#include "content/DLCMetadata.h"
#include "content/DLCRequest.h"
#include "frame/ConditionalAwaiter.h"
#include "frame/Extensions.h"
#include "frame/GameServices.h"
#include "game/downloads/DlcDownloadException.h"
#include "game/downloads/IDownloadSceneGraphics.h"
#include "game/downloads/IRemoteDLCProvider.h"
#include "game/inventory/IOwnedPacksModel.h"
#include "game/inventory/IOwnedStickersModel.h"
#include "game/inventory/UnsyncedPremiumPacks.h"
#include "game/server/HttpRequestException.h"
#include "game/server/IGameServerClient.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"

namespace game {
namespace {

constexpr int POLL_INTERVAL_MS = 100;

void LogError(const std::string& message) { engine::Log::Error("[DownloadsController] " + message); }

}  // namespace

void DownloadsController::Attempt::OnMetadata(const kl::DLCMetadata& metadata) {
    // The size total is complete once the pending count is 0, and GetProgress relies on that. A
    // pack without a request never reports here, so progress stays 0 for that attempt.
    --pendingMetadataCount;
    totalDownloadSize += static_cast<float>(metadata.DlcSize);
}

DownloadsController::DownloadsController(IDownloadSceneGraphics* view, async::LifetimeToken viewAlive,
                                         std::int32_t retryTimeInMilliseconds)
    : downloadSceneGraphics_(view),
      viewAlive_(std::move(viewAlive)),
      retryTimeInMilliseconds_(retryTimeInMilliseconds > 0 ? retryTimeInMilliseconds : RETRY_TIME_IN_MILLISECONDS),
      remoteDLCProvider_(kl::GameServices::GetService<IRemoteDLCProvider>()) {
    if (remoteDLCProvider_) {
        pendingDLCs_ = remoteDLCProvider_->GetAllRemoteBundles();
    } else {
        LogError("No remote content-pack provider is registered: no pack is fetched");
    }
}

// Doubles the base delay for each failure after the first: with 5000 the results are 5000, 10000
// and 20000 ms while they stay below the maximum. A base above the maximum is not cut down but is
// used unchanged. The 64-bit value leaves room for the last doubling before the cap.
std::int32_t DownloadsController::RetryDelayAfter(int failedAttempts) const {
    std::int64_t delay = retryTimeInMilliseconds_;
    for (int i = 1; i < failedAttempts && delay < MAXIMUM_RETRY_TIME_IN_MILLISECONDS; ++i) delay *= 2;
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(delay, std::max(MAXIMUM_RETRY_TIME_IN_MILLISECONDS, retryTimeInMilliseconds_)));
}

std::vector<std::string> DownloadsController::PendingDLCs() const {
    // Returns a copy, so DownloadDlcs can walk the names while finished fetches erase theirs from
    // the member.
    std::lock_guard lock(pendingDLCsLock_);
    return pendingDLCs_;
}

async::Task<void> DownloadsController::StartDownloads(async::CancellationToken token) {
    auto self = shared_from_this();
    while (true) {
        token.ThrowIfCancellationRequested();
        // A fresh source for each attempt, because one cancelled by RetryNow would end the next
        // wait immediately. It must exist before Download, which passes its token to the popup.
        downloadTaskCancellationSource_ = std::make_shared<async::CancellationTokenSource>();
        auto attempt = Download(token);
        const bool succeeded = co_await attempt;
        if (succeeded) co_return;
        // The popup counts this same wait down; a cancellation of it is the player's "now".
        auto wait = async::Delay(RetryDelayAfter(failedInARow_), downloadTaskCancellationSource_->Token());
        try {
            co_await wait;
        } catch (const async::OperationCanceledException&) {}
    }
}

async::Task<bool> DownloadsController::Download(async::CancellationToken runToken) {
    ++attempts_;
    current_ = std::make_shared<Attempt>();
    // Begun before the server calls and awaited after them, so packs download meanwhile. If a
    // server call throws, the step is not awaited, but its fetches go on and the next attempt
    // picks them up.
    auto contentStep = DownloadDlcs(current_);
    std::exception_ptr failure;
    try {
        auto& server = kl::GameServices::RequireService<IGameServerClient>();
        auto sync = server.SyncPremiumPacksWithServer();
        co_await sync;
        // The inventory is rebuilt once; later attempts skip it even if the packs failed.
        if (!databaseInitialized_) {
            auto download = server.DownloadFullDatabase();
            std::vector<InventoryObject> inventory = co_await download;
            SyncDatabase(inventory);
        }
        const bool packsReady = co_await contentStep;
        if (!packsReady) throw DlcDownloadException();
    } catch (...) {
        // Kept and handled after the block, because co_await and the popup handling need not run
        // inside a handler, and the same exception is used both for its type and for the log.
        failure = std::current_exception();
    }
    if (!failure) {
        failedInARow_ = 0;
        co_return true;
    }
    // Ends a cancelled run before the failure is counted or shown. An attempt that succeeded has
    // already returned true above.
    if (runToken.IsCancellationRequested()) throw async::OperationCanceledException();
    // Raised before the popup is shown, so the popup and the wait in StartDownloads compute the
    // same delay.
    ++failedInARow_;
    bool isClientError = false;
    try {
        std::rethrow_exception(failure);
    } catch (const HttpRequestException& e) {
        isClientError = e.IsClientError();
    } catch (...) {}
    ShowErrorPopup(isClientError);
    LogError(engine::ExceptionText(failure));
    co_return false;
}

async::Task<bool> DownloadsController::DownloadDlcs(std::shared_ptr<Attempt> attempt) {
    std::vector<std::string> pending = PendingDLCs();
    attempt->packCount = pending.size();
    attempt->pendingMetadataCount = static_cast<std::int32_t>(pending.size());
    for (const auto& name : pending) {
        std::shared_ptr<PackFetch> fetch = FetchOf(name);
        attempt->fetches.push_back(fetch);
        // The attempt owns the subscriptions, so callbacks holding it strongly would form a cycle
        // that is never freed. A callback for an attempt that has gone does nothing.
        std::weak_ptr<Attempt> weak = attempt;
        // A fetch joined from an earlier attempt may already have its metadata, so it is counted
        // here instead of waiting for the callback.
        if (fetch->request && fetch->request->DlcMetadata()) {
            attempt->OnMetadata(*fetch->request->DlcMetadata());
        } else if (fetch->request) {
            attempt->subscriptions.emplace_back(
                fetch->request->FetchedMetadataCallback().Subscribe([weak](const kl::DLCMetadata& metadata) {
                    if (auto a = weak.lock()) a->OnMetadata(metadata);
                }));
        }
        auto count = [weak](bool ok) {
            auto a = weak.lock();
            if (!a) return;
            if (ok) {
                ++a->successes;
            } else {
                ++a->failures;
            }
        };
        if (fetch->done) {
            count(fetch->ok);
        } else {
            attempt->subscriptions.emplace_back(fetch->finished.Subscribe(count));
        }
    }
    // Waits for the end of all packs, not for the first failure, so one bad pack does not hide the
    // results of others. With no pending pack, 0 >= 0 holds and the step succeeds. The strong
    // capture keeps the attempt alive during the wait.
    kl::ConditionalAwaiter allEnded([attempt] { return attempt->successes + attempt->failures >= attempt->packCount; },
                                    POLL_INTERVAL_MS);
    co_await allEnded;
    co_return attempt->failures == 0;
}

std::shared_ptr<DownloadsController::PackFetch> DownloadsController::FetchOf(const std::string& name) {
    auto running = runningFetches_.find(name);
    // Shares the running fetch, so a retry does not request the same pack twice.
    if (running != runningFetches_.end()) return running->second;
    auto fetch = std::make_shared<PackFetch>();
    if (!remoteDLCProvider_) {
        fetch->done = true;
        return fetch;
    }
    std::weak_ptr<DownloadsController> weak = weak_from_this();
    std::weak_ptr<PackFetch> weakFetch = fetch;
    fetch->request = remoteDLCProvider_->EnsureCached(name, [weak, weakFetch, name](bool cached) {
        auto fetch = weakFetch.lock();
        if (!fetch) return;
        fetch->done = true;
        fetch->ok = cached;
        // The bookkeeping comes before the event, so listeners see a cached pack already removed
        // from the pending list. A failed pack stays pending for the next attempt.
        if (auto self = weak.lock()) {
            self->runningFetches_.erase(name);
            if (cached) {
                std::lock_guard lock(self->pendingDLCsLock_);
                std::erase(self->pendingDLCs_, name);
            }
        }
        fetch->finished.Raise(cached);
    });
    if (!fetch->request) {
        // No request means the pack counts as failed. It is not put in runningFetches_, so the
        // next attempt asks the provider again.
        fetch->done = true;
        return fetch;
    }
    runningFetches_[name] = fetch;
    return fetch;
}

void DownloadsController::SyncDatabase(const std::vector<InventoryObject>& inventory) {
    // Checked before the parts are indexed below. A throw from here on leaves databaseInitialized_
    // false, so the next attempt downloads and applies the whole inventory again.
    if (inventory.size() < InventoryIndex::COUNT) throw InventoryParseException("The inventory has fewer than three parts");
    auto& stickers = kl::GameServices::RequireService<IOwnedStickersModel>();
    if (!stickers.SyncDatabase(inventory[InventoryIndex::AVAILABLE_STICKERS], inventory[InventoryIndex::GLUED_STICKERS])) {
        throw std::runtime_error("The sticker table could not be rebuilt from the inventory");
    }
    auto& packs = kl::GameServices::RequireService<IOwnedPacksModel>();
    if (!packs.InitDatabase(inventory[InventoryIndex::PACKS])) {
        throw std::runtime_error("The pack counts could not be set from the inventory");
    }
    // Has to follow InitDatabase, which sets the pack counts that this step then works on.
    FoldOutboxIntoPacks(packs);
    databaseInitialized_ = true;
}

void DownloadsController::ShowErrorPopup(bool isClientError) {
    // The view may be destroyed while an attempt runs, and the pointer alone would not show it.
    if (!viewAlive_.IsAlive() || downloadSceneGraphics_ == nullptr) return;
    std::weak_ptr<DownloadsController> weak = weak_from_this();
    // Not awaited: the retry wait runs beside it.
    downloadSceneGraphics_->ShowErrorPopup(
        RetryDelayAfter(failedInARow_), isClientError,
        [weak] {
            if (auto self = weak.lock()) self->RetryNow();
        },
        downloadTaskCancellationSource_->Token());
}

void DownloadsController::RetryNow() {
    if (downloadTaskCancellationSource_) downloadTaskCancellationSource_->Cancel();
}

float DownloadsController::GetProgress() const {
    const std::shared_ptr<Attempt> attempt = current_;
    // Reports 0 until each pack's size is known, because a partial total would make the bar jump
    // back as sizes came in. After that it is weighted by size: packs of 30 and 10 at 0.5 and 1.0
    // give (15 + 10) / 40 = 0.625.
    if (!attempt || attempt->fetches.empty() || attempt->totalDownloadSize <= 0 || attempt->pendingMetadataCount != 0) return 0;
    double sum = 0;
    for (const auto& fetch : attempt->fetches) {
        if (!fetch->request || !fetch->request->DlcMetadata()) continue;
        sum += static_cast<double>(fetch->request->Progress()) * static_cast<double>(fetch->request->DlcMetadata()->DlcSize);
    }
    return static_cast<float>(std::clamp(sum / attempt->totalDownloadSize, 0.0, 1.0));
}

DownloadSceneController::DownloadSceneController(IDownloadSceneGraphics* view, async::LifetimeToken viewAlive,
                                                 std::int32_t retryTimeInMilliseconds)
    : downloadsController_(std::make_shared<DownloadsController>(view, viewAlive, retryTimeInMilliseconds)),
      view_(view),
      viewAlive_(std::move(viewAlive)) {}

async::Task<void> DownloadSceneController::Init() {
    // The view that holds this controller goes away when the HUD loads in single mode; this
    // reference keeps the object alive for the home scene load that follows.
    auto self = shared_from_this();
    auto downloads = downloadsController_->StartDownloads(cancellationTokenSource_.Token());
    co_await downloads;
    // Set before the HUD load, whose scene change destroys the view and so calls ViewDestroyed;
    // that is then not taken for an abandoned download.
    changingScene_ = true;
    auto hud = LoadSceneUntilLoaded("hud", "HudScene", true);
    co_await hud;
    // The HUD replaced the download scene: the load that brought it is given back here.
    kl::BundleResources::UnloadBundle("downloads-scene");
    auto home = LoadSceneUntilLoaded("base-scenes-bundle", "HomeScene", false);
    co_await home;
    engine::Log::Info("[DownloadSceneController] HudScene is up with HomeScene beside it");
}

// Tries without limit and counts its own failures, apart from those of the downloads, but with the
// same growing delay. The names are taken by value because the coroutine uses them after it has
// been suspended.
async::Task<void> DownloadSceneController::LoadSceneUntilLoaded(std::string bundleName, std::string sceneName, bool single) {
    for (int failed = 0;;) {
        auto request = kl::BundleResources::LoadScene(bundleName, sceneName,
                                                      single ? engine::LoadSceneMode::Single : engine::LoadSceneMode::Additive);
        auto loaded = kl::WaitInstructionExtension::GetAwaiter(request);
        co_await loaded;
        if (request->Succeeded()) co_return;
        ++failed;
        const std::int32_t delay = downloadsController_->RetryDelayAfter(failed);
        LogError(
            kl::Extensions::FormatInvariant("Could not load {0} from {1}; trying again in {2} ms", sceneName, bundleName, delay));
        auto wait = async::Delay(delay);
        co_await wait;
    }
}

void DownloadSceneController::ViewDestroyed() {
    // Leaving the scene during the downloads stops the run at its next token check.
    if (!changingScene_) cancellationTokenSource_.Cancel();
}

}  // namespace game
