#pragma once
// The player's pack counts, in memory, by pack id.
//
// The premium-pack rule (one rule for the widgets, the download scene and the home screen):
//  - A pack earned or bought goes to the wallet's outbox "UnsyncedPremiumPacks" first; only when
//    that succeeded does "Premium" rise here, by exactly what the outbox gained (base credits
//    plus bonus).
//  - The server's count never includes what is still in the outbox. So each time the download
//    scene copies the server's inventory here (InitDatabase), it folds the outbox in once
//    (FoldUnsyncedPremiumPacks) right after; nothing else adds the outbox to a count.
//  - The home screen shows GetQuantityByPackId("Premium") and nothing else, so a pack is never
//    counted twice.
// Main thread.

#include <cstdint>
#include <map>
#include <string>

#include "game/server/InventoryObject.h"
#include "platform/async/Event.h"

namespace game {

// (pack id, number of packs by which the count changed)
using PackAmountChangedEvent = async::Event<const std::string&, std::int32_t>;

class IOwnedPacksModel {
public:
    virtual ~IOwnedPacksModel() = default;

    // The counts become exactly the listed ones (a switch of player leaves nothing of the
    // previous one). Always true.
    virtual bool InitDatabase(const InventoryObject& packs) = 0;
    // 0 for an id never seen.
    virtual std::int32_t GetQuantityByPackId(const std::string& id) = 0;
    virtual void AddPacks(const std::string& id, std::int32_t quantity) = 0;
    // No lower bound. An unknown id is logged and left unknown; the event is raised either way.
    virtual void SubtractPacks(const std::string& id, std::int32_t quantity) = 0;
    virtual PackAmountChangedEvent& PackAmountAdded() = 0;
    virtual PackAmountChangedEvent& PackAmountSubtracted() = 0;

    // Adds the outbox's whole packs to "Premium", at most once per InitDatabase (a second call
    // before the next InitDatabase does nothing). Raises no event: the screens read the count
    // when they are built.
    virtual void FoldUnsyncedPremiumPacks(std::int32_t outboxPacks) = 0;
};

}  // namespace game
