#include "game/inventory/UnsyncedPremiumPacks.h"

namespace game {

// The wallet joins the game when the store lands; until then the outbox reads empty.
std::int32_t UnsyncedPremiumPackCount() { return 0; }

void FoldOutboxIntoPacks(IOwnedPacksModel& packs) { packs.FoldUnsyncedPremiumPacks(UnsyncedPremiumPackCount()); }

}  // namespace game
