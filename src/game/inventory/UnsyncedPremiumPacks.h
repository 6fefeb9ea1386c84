#pragma once
// The wallet's outbox of premium packs, as the premium-pack rule of IOwnedPacksModel.h reads it.

#include <cstdint>

#include "game/inventory/IOwnedPacksModel.h"

namespace game {

// The outbox's whole packs; 0 when the wallet is absent or does not declare the credit (both
// logged once per process).
std::int32_t UnsyncedPremiumPackCount();

// After a copy of the server's inventory: the outbox folded into "Premium" (once per copy).
void FoldOutboxIntoPacks(IOwnedPacksModel& packs);

}  // namespace game
