/*
 * Puts the outbox interface over the wallet, holding no state of its own. Each operation looks the
 * wallet up, makes its call on the single credit UNSYNCED_PREMIUM_PACKS, and turns a missing
 * wallet or an exception from that call into a failed result, so callers check results instead of
 * catching.
 */
#include "game/server/PremiumPacksOutbox.h"

#include "game/server/Credits.h"
#include "hub/KLApp.h"
#include "platform/engine/SafeCall.h"
#include "store/ICredits.h"

namespace game {
namespace {

class Wallet final : public IPremiumPacksOutbox {
public:
    base::Result<double> Balance() override {
        kl::ICredits* credits = kl::KLApp::Credits();
        if (credits == nullptr) return NoWallet();
        try {
            return credits->GetCreditValue(Credits::UNSYNCED_PREMIUM_PACKS);
        } catch (...) {
            return Failed();
        }
    }

    base::Status Add(double amount, const std::string& source) override {
        kl::ICredits* credits = kl::KLApp::Credits();
        if (credits == nullptr) return NoWallet();
        try {
            credits->AddCredits(Credits::UNSYNCED_PREMIUM_PACKS, amount, source);
            return {};
        } catch (...) {
            return Failed();
        }
    }

    base::Status Take(double amount) override {
        kl::ICredits* credits = kl::KLApp::Credits();
        if (credits == nullptr) return NoWallet();
        try {
            credits->SubtractCredits(Credits::UNSYNCED_PREMIUM_PACKS, amount, std::nullopt);
            // Has to follow the subtraction, so that the reduced balance is what gets saved. A
            // throw here also ends in Failed(), so a failed Take does not prove that the balance
            // is unchanged.
            credits->ForcePersist();
            return {};
        } catch (...) {
            return Failed();
        }
    }

private:
    static base::Failure NoWallet() { return base::Fail("the wallet is not part of this build"); }
    // Call it only inside a catch block: std::current_exception() is null when no exception is
    // being handled.
    static base::Failure Failed() {
        return base::Fail(std::string("the wallet refused \"") + Credits::UNSYNCED_PREMIUM_PACKS +
                          "\": " + engine::ExceptionText(std::current_exception()));
    }
};

}  // namespace

std::shared_ptr<IPremiumPacksOutbox> WalletOutbox() { return std::make_shared<Wallet>(); }

}  // namespace game
