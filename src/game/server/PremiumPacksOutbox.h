#pragma once
// The wallet's outbox credit "UnsyncedPremiumPacks", as the game uses it: premium packs the
// player owns and the server has not credited yet. The default form works over KLApp::Credits;
// tests hand the client another.

#include <memory>
#include <string>

#include "platform/base/Result.h"

namespace game {

class IPremiumPacksOutbox {
public:
    virtual ~IPremiumPacksOutbox() = default;

    // The balance; a failure when there is no wallet or it does not declare the credit.
    virtual base::Result<double> Balance() = 0;
    // amount > 0.
    virtual base::Status Add(double amount, const std::string& source) = 0;
    // Takes what the server has just credited out of the outbox and saves the wallet at once,
    // so a kill after the server's answer cannot credit the same packs again.
    virtual base::Status Take(double amount) = 0;
};

// Over KLApp::Credits (looked up at each call, so a wallet that arrives later is used).
std::shared_ptr<IPremiumPacksOutbox> WalletOutbox();

}  // namespace game
