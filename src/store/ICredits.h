#pragma once
// The credit wallet: the player's balances of named virtual currencies ("credits"), as doubles.
// Only configured names have a balance; a balance never falls below 0.
//
// Every change is one step of a transaction: it is reported as "kl_virtual_transaction" and
// raises CreditChangedEvent with the credit's name. A map operation or an exchange is checked as
// a whole before anything changes (every name known, every amount above 0, enough balance with
// both maps together); a refused call changes nothing and raises nothing.
//
// The source names what caused a change ("Rewarded Ad", a product's name); none is reported as
// "null".
//
// Failures: a name without a balance is a KeyNotFoundException; an amount of 0 or less to add or
// subtract, or a value below 0 to set, is an ArgumentOutOfRangeException naming "value"; a
// subtraction beyond the balance is an InvalidOperationException "negative result".
//
// Main thread only. Use it once its module has initialised (KLApp::Credits).

#include <optional>
#include <string>
#include <vector>

#include "platform/async/Event.h"
#include "store/CreditMap.h"

namespace kl {

using CreditSource = std::optional<std::string>;

class ICredits {
public:
    // Handlers receive the name of the credit that changed.
    using CreditChanged = async::Event<const std::string&>;

    virtual ~ICredits() = default;

    virtual CreditChanged& CreditChangedEvent() = 0;
    // Saves the balances now.
    virtual void ForcePersist() = 0;
    // The names that have a balance.
    virtual std::vector<std::string> CreditKeys() const = 0;
    virtual double GetCreditValue(const std::string& creditName) const = 0;
    virtual void AddCredits(const std::string& creditName, double amount, const CreditSource& source) = 0;
    // One transaction for every entry, in the map's order.
    virtual void AddCredits(const CreditMap& credits, const CreditSource& source) = 0;
    virtual void SubtractCredits(const std::string& creditName, double amount, const CreditSource& source) = 0;
    virtual void SubtractCredits(const CreditMap& credits, const CreditSource& source) = 0;
    virtual void SetCredits(const std::string& creditName, double value, const CreditSource& source) = 0;
    // Receives, then spends, in one transaction. False (nothing changes) when the balances do not
    // cover what is spent.
    virtual bool ExchangeCredits(const CreditMap& toSpend, const CreditMap& toReceive, const CreditSource& source) = 0;
    // Whether every amount is covered by its balance (equal passes; an empty map passes).
    virtual bool PlayerHasCredits(const CreditMap& credits) const = 0;
};

}  // namespace kl
