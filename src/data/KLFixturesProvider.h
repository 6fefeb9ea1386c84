#pragma once
// The framework's own migrations. Version 1 gives players who updated from a build without the
// creation date the smallest date-time as their creation date.

#include <functional>

#include "data/IFixturesProvider.h"

namespace kl {

class KLFixturesProvider : public IFixturesProvider {
public:
    static constexpr std::int32_t TARGET_VERSION = 1;

    std::int32_t TargetVersion() override { return TARGET_VERSION; }
    std::map<std::int32_t, FixtureAction> GetFixturesByVersion() override;

    // Whether this process is the first launch after installation (Install::IsInstall). Until
    // set, the answer is read from the install flag "notFirstSession" without changing it; the
    // migrations run before anything else reads or writes that flag.
    static void SetInstallCheck(std::function<bool()> isInstall);

    static void MigrateCreationDate();
};

}  // namespace kl
