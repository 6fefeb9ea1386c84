/*
 * Counts live in a map that is refilled from the server, then adjusted by adding and subtracting.
 * Each refill also permits one new fold of the outbox, so InitDatabase has to come before the
 * fold.
 */
#include "game/inventory/OwnedPacksModel.h"

#include "frame/Extensions.h"
#include "game/server/Credits.h"

namespace game {

bool OwnedPacksModel::InitDatabase(const InventoryObject& packs) {
    // The server lists every counted pack; a count it no longer lists belongs to another player.
    quantityByPackId_.clear();
    for (const InventoryItem& item : packs.Items) quantityByPackId_[item.Id] = item.Quantity;
    outboxFolded_ = false;
    return true;
}

std::int32_t OwnedPacksModel::GetQuantityByPackId(const std::string& id) {
    auto found = quantityByPackId_.find(id);
    return found == quantityByPackId_.end() ? 0 : found->second;
}

void OwnedPacksModel::AddPacks(const std::string& id, std::int32_t quantity) {
    quantityByPackId_[id] += quantity;
    // Raised after the change, so a handler that asks for the count gets the new one.
    packAmountAdded_.Raise(id, quantity);
}

void OwnedPacksModel::SubtractPacks(const std::string& id, std::int32_t quantity) {
    auto found = quantityByPackId_.find(id);
    if (found == quantityByPackId_.end()) {
        kl::Extensions::LogError(*this, "Tried to subtract packs using unknown key '" + id + "'");
    } else {
        found->second -= quantity;
    }
    packAmountSubtracted_.Raise(id, quantity);
}

void OwnedPacksModel::FoldUnsyncedPremiumPacks(std::int32_t outboxPacks) {
    if (outboxFolded_) return;
    // Set before the amount is checked, so a call with 0 also uses up the fold. With a server
    // count of 3 and an outbox of 2, the first call gives 5 and a second leaves it at 5.
    outboxFolded_ = true;
    if (outboxPacks > 0) quantityByPackId_[StickerPackNames::PREMIUM_PACK] += outboxPacks;
}

}  // namespace game
