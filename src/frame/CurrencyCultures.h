#pragma once
// Price texts in the currency format of a fixed culture.

#include <string>

namespace kl {

struct CurrencyCulture {
    std::string name;
    std::string symbol;
};

class CurrencyCultures {
public:
    static const CurrencyCulture UnitedKingdom;  // "en-GB"
    static const CurrencyCulture UnitedStates;   // "en-US"
    // The culture GetPriceString uses; United States at first. Main thread only.
    static CurrencyCulture defaultCulture;

    // The symbol, the thousands separated by commas and two decimals: 1234 gives "$1,234.00".
    static std::string GetPriceString(long long price);
};

}  // namespace kl
