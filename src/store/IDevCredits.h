#pragma once
// The wallet's developer view, for the debug tools.

#include <string>

#include "store/ICredits.h"

namespace kl {

class IDevCredits : public ICredits {
public:
    // Forgets every balance and loads the defaults again (configured, then remote).
    virtual void LoadDefaultConfigs() = 0;
    // Puts one credit back to its default; the others keep their balances.
    virtual void LoadDefaultCreditValue(const std::string& creditName) = 0;
    // Reads the saved balances again over the current ones.
    virtual void LoadAndWriteDatabaseValues() = 0;
};

}  // namespace kl
