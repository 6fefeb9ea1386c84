/*
 * Turns the wallet outbox's balance, a double that may be missing, into a whole int32 pack count
 * and passes that count to the packs model.
 */
#include "game/inventory/UnsyncedPremiumPacks.h"

#include <cmath>
#include <limits>

#include "frame/KLDebug.h"
#include "game/server/PremiumPacksOutbox.h"
#include "platform/base/ResetRegistry.h"

namespace game {
namespace {

bool g_missingLogged = false;
const base::ResetRegistration RESET_UNSYNCED_PREMIUM_PACKS{"UnsyncedPremiumPacks", [] { g_missingLogged = false; }};

}  // namespace

std::int32_t UnsyncedPremiumPackCount() {
    base::Result<double> balance = WalletOutbox()->Balance();
    if (!balance) {
        if (!g_missingLogged) {
            g_missingLogged = true;
            kl::KLDebug::LogWarning("[UnsyncedPremiumPacks] The outbox reads empty: " + balance.Error());
        }
        return 0;
    }
    const double whole = std::floor(*balance);
    // Negating the comparison also catches NaN, which would pass a plain "whole < 1" test; 0.9
    // floors to 0 and returns here.
    if (!(whole >= 1)) return 0;
    // Clamped before the cast, since casting a double beyond int32 is undefined.
    return whole >= std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                             : static_cast<std::int32_t>(whole);
}

void FoldOutboxIntoPacks(IOwnedPacksModel& packs) { packs.FoldUnsyncedPremiumPacks(UnsyncedPremiumPackCount()); }

}  // namespace game
