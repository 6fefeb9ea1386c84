#pragma once
// The game's data migrations: none (target version 0).

#include <memory>

#include "data/IFixturesProvider.h"

namespace game {

// The migration record a game's editor would set; held in memory only.
struct KLDataMigrationInfo {
    std::int32_t targetMigrationVersion = 0;
};

class DataMigrationMethods : public kl::IFixturesProvider {
public:
    std::int32_t TargetVersion() override;
    std::map<std::int32_t, kl::FixtureAction> GetFixturesByVersion() override { return {}; }

private:
    std::unique_ptr<KLDataMigrationInfo> cachedMigrationInfo_;
};

}  // namespace game
