/*
 * Brings data up to a provider's target version one step at a time, keeping the version reached in
 * the preference store. A missing stored version counts as up to date, one at or above the target
 * leaves nothing to run, and a lower one starts the loop. Progress is stored after each successful
 * step, so a later run resumes at the step that failed.
 */
#include "data/FixtureRunner.h"

#include <exception>

#include "frame/Extensions.h"
#include "platform/engine/SafeCall.h"

namespace kl {

FixtureRunner::FixtureRunner(std::shared_ptr<IPlayerPrefs> prefs)
    : playerPrefs(Extensions::ThrowIfNull(std::move(prefs), "playerPrefs")) {}

bool FixtureRunner::Run(IFixturesProvider* fixtureProvider, const std::string& providerIdentifier) {
    Extensions::ThrowIfNull(fixtureProvider, "fixtureProvider");
    if (providerIdentifier.empty()) throw ArgumentNullException("providerIdentifier");
    const std::map<std::int32_t, FixtureAction> fixturesByVersion = fixtureProvider->GetFixturesByVersion();
    // Read once: a provider's target must not move while its steps run.
    const std::int32_t target = fixtureProvider->TargetVersion();
    const std::string key = providerIdentifier + FIXTURE_VERSION_PLAYER_PREF_SUFFIX;

    if (!playerPrefs->HasKey(key)) {
        Extensions::Log(*this, "No saved version for {0}. Skipping fixtures", providerIdentifier);
        // With a target of 5, steps 1 to 5 are passed over, and a later target of 6 runs step 6
        // alone.
        playerPrefs->Set(key, target);
        return true;
    }
    // The key exists here, so the default 0 applies only when its value cannot be read; the loop
    // then starts at step 1.
    const std::int32_t stored = playerPrefs->Get<std::int32_t>(key, 0);
    Extensions::Log(*this, "Running {0} fixtures from version {1} to {2}.", providerIdentifier, stored, target);
    if (stored > target) {
        Extensions::LogWarning(*this, "Stored {0} data version {1} is newer than this build's {2}; it is kept as it is.",
                               providerIdentifier, stored, target);
        return true;
    }
    // Stored 3 and target 5 run steps 4 and 5. The 64-bit counter can pass the largest 32-bit
    // target without overflowing.
    for (std::int64_t next = static_cast<std::int64_t>(stored) + 1; next <= target; ++next) {
        const auto version = static_cast<std::int32_t>(next);
        auto entry = fixturesByVersion.find(version);
        // A missing step is reported like a failing one, so start-up is not left hanging.
        const std::string at = " Version: " + std::to_string(version);
        if (engine::FailIf(entry == fixturesByVersion.end(), "FixtureRunner", "Missing fixture method." + at)) return false;
        if (engine::FailIf(!entry->second, "FixtureRunner", "Fixture method cannot be null." + at)) return false;
        try {
            entry->second();
        } catch (const std::exception& e) {
            Extensions::LogError(*this, "Error executing fixture for version {0} of {1}. Error: {2}", version, providerIdentifier,
                                 std::string(e.what()));
            return false;
        } catch (...) {
            Extensions::LogError(*this, "Error executing fixture for version {0} of {1}. Error: {2}", version, providerIdentifier,
                                 "unknown failure");
            return false;
        }
        // This must follow the step: stored any earlier, a failed step would be skipped at the
        // next run.
        playerPrefs->Set(key, version);
        Extensions::Log(*this, "fixture {0} of {1} ran successfully", version, providerIdentifier);
    }
    return true;
}

}  // namespace kl
