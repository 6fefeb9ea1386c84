/*
 * Formats a whole amount with the symbol of one shared default culture, a mutable copy that can be
 * replaced and reset.
 */
#include "frame/CurrencyCultures.h"

#include "frame/FormatArg.h"
#include "platform/base/ResetRegistry.h"

namespace kl {

const CurrencyCulture CurrencyCultures::UnitedKingdom{"en-GB", "\u00a3"};
const CurrencyCulture CurrencyCultures::UnitedStates{"en-US", "$"};
// Statics in one file are built top to bottom, so UnitedStates must stay above this copy.
CurrencyCulture CurrencyCultures::defaultCulture = CurrencyCultures::UnitedStates;

std::string CurrencyCultures::GetPriceString(long long price) {
    // The sign goes before the symbol: -5 gives "-$5.00".
    std::string body = defaultCulture.symbol + FormatArg(price < 0 ? -price : price).ToString("N2");
    return price < 0 ? "-" + body : body;
}

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_CURRENCYCULTURES{"CurrencyCultures",
                                                     [] { CurrencyCultures::defaultCulture = CurrencyCultures::UnitedStates; }};
}  // namespace

}  // namespace kl
