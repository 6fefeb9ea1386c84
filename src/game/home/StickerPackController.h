#pragma once
// The home screen's logic: the free pack's status (asked again when the server's waiting time
// has passed, and a few seconds after a failed request), opening packs on the server, and an
// opened pack applied to the local inventory in a fixed order:
//   1. PackOpened (the view splits the list in place and notes which stickers are new);
//   2. the pack count goes down (not for the free pack);
//   3. one copy per received sticker is added to the sticker table;
//   4. the "package_opened" analytics event.
// Once the server has opened a pack nothing turns it into a failed opening: a failure in the
// steps above is logged and the next step still runs. Only a failed server call raises
// PackFailedToOpen.
//
// The view disposes the controller when it goes: its events are cleared, its re-check stopped
// and nothing more is asked of the server; an opening still under way completes its local
// updates and analytics (the server counted the pack). Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/inventory/IOwnedPacksModel.h"
#include "game/server/IGameServerClient.h"
#include "game/server/InventoryObject.h"
#include "platform/async/Event.h"
#include "platform/async/Task.h"

namespace kl {
class IAnalytics;
class KLStopWatch;
}  // namespace kl

namespace game {

class IOwnedStickersModel;

class StickerPackController : public std::enable_shared_from_this<StickerPackController> {
public:
    using FreePackStatusUpdatedEvent = async::Event<const FreePack&>;
    // The handler may split the list in place; the local updates then count the split list.
    using PackOpenedEvent = async::Event<std::vector<InventoryItem>&>;
    using PackFailedToOpenEvent = async::Event<>;

    static constexpr const char* PACKAGE_OPENED_EVENT = "package_opened";
    static constexpr const char* PACKAGE_SOURCE = "package_source";
    static constexpr const char* RECEIVED_STICKER_IDS = "received_sticker_ids";
    // Every pack is reported with this source (dashboards read it as it is).
    static constexpr const char* PACKAGE_SOURCE_VALUE = "Rewarded Ad";
    // A failed status request is asked again after this long.
    static constexpr float FREE_PACK_RETRY_SECONDS = 5;

    // Subscribes the handlers (services from GameServices; a missing one is logged and left
    // out) and asks for the free-pack status.
    static std::shared_ptr<StickerPackController> Create(std::function<void(const FreePack&)> freePackStatusHandler,
                                                         std::function<void(const std::string&, std::int32_t)> packsAddedHandler,
                                                         std::function<void(std::int32_t)> packsSyncedHandler,
                                                         std::shared_ptr<kl::IAnalytics> analytics = nullptr);
    ~StickerPackController();

    FreePackStatusUpdatedEvent FreePackStatusUpdated;
    PackOpenedEvent PackOpened;
    PackFailedToOpenEvent PackFailedToOpen;

    // ClaimPack of the free pack, then the free-pack status again whatever the outcome.
    async::Task<void> ClaimFreePack();
    async::Task<void> ClaimPremiumPack();
    // Opens the pack on the server and applies it; never fails towards its caller.
    async::Task<void> ClaimPack(std::string packId);

    void Dispose();
    bool IsDisposed() const { return disposed_; }
    // The pending re-check of the free-pack status, or null.
    const std::shared_ptr<kl::KLStopWatch>& stopWatch() const { return stopWatch_; }

    // "[12,7,40]": the ids of every entry, in order.
    static std::string ReceivedStickerIds(const std::vector<InventoryItem>& items);

    StickerPackController(const StickerPackController&) = delete;
    StickerPackController& operator=(const StickerPackController&) = delete;

private:
    struct Token {};

public:
    explicit StickerPackController(Token) {}

private:
    void UpdateFreePacks();
    static async::Task<void> AwaitFreePackStatus(std::weak_ptr<StickerPackController> weak, async::Task<FreePack> status);
    void FreePackUpdated(const async::Task<FreePack>& status);
    void PackClaimed(const std::string& packId, std::vector<InventoryItem>& items);
    void SendPackOpeningAnalytics(const std::vector<InventoryItem>& items);
    void KillStopWatch();
    void ScheduleFreePackCheck(float seconds);

    std::shared_ptr<IGameServerClient> server_;
    std::shared_ptr<IOwnedPacksModel> packs_;
    std::shared_ptr<IOwnedStickersModel> stickers_;
    std::shared_ptr<kl::IAnalytics> analytics_;
    std::shared_ptr<kl::KLStopWatch> stopWatch_;
    async::ScopedSubscription packsAddedCallback_;
    async::ScopedSubscription packsSyncedEvent_;
    bool disposed_ = false;
};

}  // namespace game
