/*
 * Runs two providers' data migrations in a fixed order through one runner, under separate
 * identifiers so that each keeps its own stored version, and reports both target versions.
 */
#include "data/FixtureManager.h"

#include "data/KLPlayerPrefs.h"
#include "frame/Extensions.h"
#include "frame/KLDebug.h"

namespace kl {

FixtureManager::FixtureManager(std::shared_ptr<IFixtureRunner> fixtureRunner,
                               std::shared_ptr<IFixturesProvider> gameFixturesProvider)
    : fixtureRunner_(Extensions::ThrowIfNull(std::move(fixtureRunner), "fixtureRunner")),
      gameFixturesProvider_(Extensions::ThrowIfNull(std::move(gameFixturesProvider), "gameFixturesProvider")) {}

bool FixtureManager::RunFixtures() {
    if (!fixtureRunner_->Run(&klFixturesProvider_, KL_FIXTURE_IDENTIFIER)) {
        KLDebug::LogWarning(Extensions::FormatInvariant("[{0}] KL Library fixtures failed.", CLASS_NAME));
        return false;
    }
    // A failure here does not undo the first run: its version is already stored, so the next call
    // finds nothing due there and comes straight back to this one.
    if (!fixtureRunner_->Run(gameFixturesProvider_.get(), GAME_FIXTURE_IDENTIFIER)) {
        KLDebug::LogWarning(Extensions::FormatInvariant("[{0}] game fixtures failed.", CLASS_NAME));
        return false;
    }
    return true;
}

// Both versions come from the providers and not from the preference store, so they do not tell
// whether a migration succeeded.
std::int32_t FixtureManager::GameFixtureVersion() { return gameFixturesProvider_->TargetVersion(); }
std::int32_t FixtureManager::KLFixtureVersion() { return klFixturesProvider_.TargetVersion(); }

std::shared_ptr<FixtureManager> FixtureManagerFactory::Create(std::shared_ptr<IFixturesProvider> gameFixturesProvider) {
    auto runner = std::make_shared<FixtureRunner>(KLPlayerPrefs::SharedInstance());
    return std::make_shared<FixtureManager>(std::move(runner), std::move(gameFixturesProvider));
}

}  // namespace kl
