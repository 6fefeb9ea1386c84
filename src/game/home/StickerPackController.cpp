/*
 * Keeps the free pack's status current and turns a claimed pack into local inventory changes.
 * Create wires services and handlers, then asks for the status; the answer reaches
 * FreePackUpdated, which tells the view and sets the timer that leads back to UpdateFreePacks.
 * Claims run beside that loop: ClaimPack waits for the server and ends in PackFailedToOpen or in
 * PackClaimed. Dispose stops the loop through disposed_, while a claim under way goes on with the
 * services it holds.
 */
#include "game/home/StickerPackController.h"

#include "frame/Extensions.h"
#include "frame/GameServices.h"
#include "frame/IAnalytics.h"
#include "frame/KLAnalyticsHub.h"
#include "frame/KLStopWatch.h"
#include "frame/KLTimer.h"
#include "frame/TryParseWithDefault.h"
#include "game/inventory/IOwnedStickersModel.h"
#include "game/server/Credits.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"

namespace game {
namespace {

constexpr const char* TAG = "StickerPackController";

void Log(const std::string& message) { engine::Log::Info(std::string("[") + TAG + "] " + message); }

}  // namespace

// A missing service leaves its pointer null and the controller is still returned; the later uses
// test the pointer. Without the server, for instance, a claim ends in PackFailedToOpen.
std::shared_ptr<StickerPackController> StickerPackController::Create(
    std::function<void(const FreePack&)> freePackStatusHandler,
    std::function<void(const std::string&, std::int32_t)> packsAddedHandler, std::function<void(std::int32_t)> packsSyncedHandler,
    std::shared_ptr<kl::IAnalytics> analytics) {
    auto controller = std::make_shared<StickerPackController>(Token{});
    controller->server_ = kl::GameServices::GetService<IGameServerClient>();
    controller->packs_ = kl::GameServices::GetService<IOwnedPacksModel>();
    controller->stickers_ = kl::GameServices::GetService<IOwnedStickersModel>();
    controller->analytics_ = analytics ? std::move(analytics) : kl::KLAnalyticsHub::Analytics();
    if (!controller->server_ || !controller->packs_ || !controller->stickers_) {
        engine::Log::Error(std::string("[") + TAG + "] The game's services are not all registered; packs cannot be opened");
    }
    if (controller->server_ && packsSyncedHandler)
        controller->packsSyncedEvent_ = controller->server_->PremiumPacksSynced().Subscribe(std::move(packsSyncedHandler));
    if (controller->packs_ && packsAddedHandler)
        controller->packsAddedCallback_ = controller->packs_->PackAmountAdded().Subscribe(std::move(packsAddedHandler));
    if (freePackStatusHandler) controller->FreePackStatusUpdated.Subscribe(std::move(freePackStatusHandler));
    // Comes last, so that the handlers are subscribed before an answer can arrive. It cannot move
    // to the constructor: weak_from_this is empty until a shared_ptr owns the object.
    controller->UpdateFreePacks();
    return controller;
}

StickerPackController::~StickerPackController() { KillStopWatch(); }

void StickerPackController::Dispose() {
    // The flag stays set and silences the status loop: an answer still on its way is dropped in
    // FreePackUpdated. The services are kept, because a claim under way still needs them.
    disposed_ = true;
    KillStopWatch();
    stopWatch_.reset();
    FreePackStatusUpdated.Clear();
    PackOpened.Clear();
    PackFailedToOpen.Clear();
    packsAddedCallback_.Unsubscribe();
    packsSyncedEvent_.Unsubscribe();
}

void StickerPackController::KillStopWatch() {
    if (stopWatch_ && stopWatch_->IsActive()) stopWatch_->Kill();
}

void StickerPackController::ScheduleFreePackCheck(float seconds) {
    // The timer gets a weak pointer, as the controller owns the timer: a strong one would let a
    // pending check keep the controller alive.
    std::weak_ptr<StickerPackController> weak = weak_from_this();
    stopWatch_ = kl::KLTimer::RunWithDelay(
        seconds,
        [weak] {
            if (auto self = weak.lock()) self->UpdateFreePacks();
        },
        1);
}

void StickerPackController::UpdateFreePacks() {
    // A disposed controller asks the server for nothing more.
    if (disposed_ || !server_) return;
    KillStopWatch();
    AwaitFreePackStatus(weak_from_this(), server_->FreePacks());
}

async::Task<void> StickerPackController::AwaitFreePackStatus(std::weak_ptr<StickerPackController> weak,
                                                             async::Task<FreePack> status) {
    // A failure is swallowed here so that FreePackUpdated runs for it too and can tell it from a
    // cancellation. No strong pointer is held during the wait.
    try {
        co_await status;
    } catch (...) {
        // Read from the task below.
    }
    if (auto self = weak.lock()) self->FreePackUpdated(status);
}

void StickerPackController::FreePackUpdated(const async::Task<FreePack>& status) {
    if (disposed_) return;
    KillStopWatch();
    if (!status.IsCompletedSuccessfully()) {
        // The free pack and its countdown would vanish for the whole visit: ask again soon.
        engine::Log::Warning(std::string("[") + TAG + "] The free-pack status could not be read (" +
                             (status.IsCanceled() ? std::string("cancelled") : engine::ExceptionText(status.Exception())) +
                             "); asking again in " + std::to_string(static_cast<int>(FREE_PACK_RETRY_SECONDS)) + " s");
        ScheduleFreePackCheck(FREE_PACK_RETRY_SECONDS);
        return;
    }
    const FreePack pack = status.Result();
    // Scheduled before the event is raised: a handler that disposes the controller then also stops
    // this check. A TimeLeft of 90 asks again in 90 seconds; 0 or less sets no timer.
    if (pack.TimeLeft > 0) ScheduleFreePackCheck(static_cast<float>(pack.TimeLeft));
    FreePackStatusUpdated.Raise(pack);
}

async::Task<void> StickerPackController::ClaimFreePack() {
    auto self = shared_from_this();
    auto claim = ClaimPack(StickerPackNames::FREE_PACK);
    co_await claim;
    self->UpdateFreePacks();
}

async::Task<void> StickerPackController::ClaimPremiumPack() { return ClaimPack(StickerPackNames::PREMIUM_PACK); }

async::Task<void> StickerPackController::ClaimPack(std::string packId) {
    // The controller lives until the opening is applied, also when its view has gone.
    auto self = shared_from_this();
    std::vector<InventoryItem> items;
    bool opened = false;
    if (server_) {
        try {
            auto request = server_->OpenPack(packId);
            items = co_await request;
            // Set only once the answer is there. PackClaimed is called outside the try block, so
            // trouble in the local updates cannot be mistaken for a failed opening.
            opened = true;
        } catch (...) {
            opened = false;
        }
    }
    if (!opened) {
        engine::SafeCall(TAG, "PackFailedToOpen", [&] { self->PackFailedToOpen.Raise(); });
        co_return;
    }
    self->PackClaimed(packId, items);
}

void StickerPackController::PackClaimed(const std::string& packId, std::vector<InventoryItem>& items) {
    // The server has counted the pack: each step is on its own, a failure is logged and the
    // next one still runs.
    engine::SafeCall(TAG, "PackOpened", [&] { PackOpened.Raise(items); });
    if (packId != StickerPackNames::FREE_PACK && packs_) {
        engine::SafeCall(TAG, "SubtractPacks", [&] { packs_->SubtractPacks(packId, 1); });
    }
    if (stickers_) {
        // Runs over the list as the PackOpened handlers left it. An entry with Quantity 3 gives
        // three calls of one copy, the same as three entries of Quantity 1; a Quantity of 0 gives
        // none. A failure ends that entry's remaining copies, and the next entry goes on.
        for (const InventoryItem& item : items) {
            if (!kl::TryParseWithDefault::Parse<std::int32_t>(item.Id)) {
                Log("Skipped a received item whose id is not a sticker number: '" + item.Id + "'");
                continue;
            }
            engine::SafeCall(TAG, "IncrementStickerQuantity", [&] {
                for (std::int32_t copy = 0; copy < item.Quantity; ++copy) stickers_->IncrementStickerQuantity(item.Id, 1);
            });
        }
    }
    engine::SafeCall(TAG, "SendPackOpeningAnalytics", [&] { SendPackOpeningAnalytics(items); });
}

// Quantity is not shown: 12 with Quantity 2 followed by 7 gives [12,7], but [12,12,7] once split
// into copies. An empty list gives [].
std::string StickerPackController::ReceivedStickerIds(const std::vector<InventoryItem>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += ",";
        text += items[i].Id;
    }
    return text + "]";
}

void StickerPackController::SendPackOpeningAnalytics(const std::vector<InventoryItem>& items) {
    if (!analytics_) return;
    analytics_->SendEvent(PACKAGE_OPENED_EVENT, {kl::AnalyticsParameter(PACKAGE_SOURCE, PACKAGE_SOURCE_VALUE),
                                                 kl::AnalyticsParameter(RECEIVED_STICKER_IDS, ReceivedStickerIds(items))});
}

}  // namespace game
