#pragma once
// Runs the data migrations at every start-up: the framework's first, then the game's (only when
// the framework's succeeded). Kept by the start-up sequence as the record of both target
// versions, which every save archive carries.

#include <memory>

#include "data/FixtureRunner.h"
#include "data/IFixturesProvider.h"
#include "data/KLFixturesProvider.h"

namespace kl {

class FixtureManager : public IFixtureVersionsProvider {
public:
    static constexpr const char* CLASS_NAME = "FixtureManager";
    static constexpr const char* KL_FIXTURE_IDENTIFIER = "KL";
    static constexpr const char* GAME_FIXTURE_IDENTIFIER = "Game";

    // Both arguments are required (ArgumentNullException "fixtureRunner", "gameFixturesProvider").
    FixtureManager(std::shared_ptr<IFixtureRunner> fixtureRunner, std::shared_ptr<IFixturesProvider> gameFixturesProvider);

    // False when a provider's run failed (logged); nothing is thrown for a failed migration.
    bool RunFixtures();

    std::int32_t GameFixtureVersion() override;
    std::int32_t KLFixtureVersion() override;

private:
    std::shared_ptr<IFixtureRunner> fixtureRunner_;
    std::shared_ptr<IFixturesProvider> gameFixturesProvider_;
    KLFixturesProvider klFixturesProvider_;
};

class FixtureManagerFactory {
public:
    // A runner over the program's preference store (KLPlayerPrefs::Instance), and the manager.
    static std::shared_ptr<FixtureManager> Create(std::shared_ptr<IFixturesProvider> gameFixturesProvider);
};

}  // namespace kl
