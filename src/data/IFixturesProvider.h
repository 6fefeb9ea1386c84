#pragma once
// Data migrations ("fixtures"): a provider declares the data version the running program expects
// and one migration per version; the action for version v turns data of version v - 1 into data
// of version v.
//
// A migration that fails is run again at the next start-up, from its first step. Write every
// migration so that running it again is harmless (idempotent), or do all its writes inside one
// database transaction, so that a failure half-way never leaves half-migrated data behind.

#include <cstdint>
#include <functional>
#include <map>

namespace kl {

using FixtureAction = std::function<void()>;

class IFixturesProvider {
public:
    virtual ~IFixturesProvider() = default;
    virtual std::int32_t TargetVersion() = 0;
    // Asked once per run.
    virtual std::map<std::int32_t, FixtureAction> GetFixturesByVersion() = 0;
};

// The target versions that the save archive records.
class IFixtureVersionsProvider {
public:
    virtual ~IFixtureVersionsProvider() = default;
    virtual std::int32_t GameFixtureVersion() = 0;
    virtual std::int32_t KLFixtureVersion() = 0;
};

}  // namespace kl
