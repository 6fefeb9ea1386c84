#include "game/server/PremiumPacksOutbox.h"

#include "hub/KLApp.h"

namespace game {
namespace {

class NoWallet final : public IPremiumPacksOutbox {
public:
    base::Result<double> Balance() override { return Missing(); }
    base::Status Add(double, const std::string&) override { return Missing(); }
    base::Status Take(double) override { return Missing(); }

private:
    static base::Failure Missing() { return base::Fail("the wallet is not part of this build"); }
};

}  // namespace

std::shared_ptr<IPremiumPacksOutbox> WalletOutbox() { return std::make_shared<NoWallet>(); }

}  // namespace game
