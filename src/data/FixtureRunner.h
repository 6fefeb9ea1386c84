#pragma once
// Runs one provider's due migrations, keeping the last completed version in the preference store
// under the provider's identifier + "FixVersion".

#include <memory>
#include <string>

#include "data/IFixturesProvider.h"
#include "data/IPlayerPrefs.h"

namespace kl {

class IFixtureRunner {
public:
    virtual ~IFixtureRunner() = default;
    // False when a migration failed or was missing (logged); start-up goes on either way.
    virtual bool Run(IFixturesProvider* fixtureProvider, const std::string& providerIdentifier) = 0;
};

class FixtureRunner : public IFixtureRunner {
public:
    static constexpr const char* FIXTURE_VERSION_PLAYER_PREF_SUFFIX = "FixVersion";

    explicit FixtureRunner(std::shared_ptr<IPlayerPrefs> playerPrefs);

    bool Run(IFixturesProvider* fixtureProvider, const std::string& providerIdentifier) override;

private:
    std::shared_ptr<IPlayerPrefs> playerPrefs;
};

}  // namespace kl
