#pragma once
// What the shop needs of the wallet to save a store delivery together with its own records, in
// one database write: after a crash either all of it is there (credits, purchase count, the
// delivered transaction) or none of it, and the store delivers the purchase again.

#include <string>
#include <utility>
#include <vector>

#include "store/ICredits.h"

namespace kl {

class ICreditsPersistence {
public:
    // Object-store entries: key, JSON text.
    using Entries = std::vector<std::pair<std::string, std::string>>;

    virtual ~ICreditsPersistence() = default;
    // Adds the credits as one transaction and writes the balances and alsoSave in one write. A
    // refused change throws before anything changes, as AddCredits does; false when the write
    // failed (logged): then nothing changed and nothing was reported.
    virtual bool AddCreditsAndSave(const CreditMap& credits, const CreditSource& source, const Entries& alsoSave) = 0;
};

}  // namespace kl
