/*
 * The migration record is created on the first version request and reused afterwards.
 */
#include "game/inventory/DataMigrationMethods.h"

namespace game {

std::int32_t DataMigrationMethods::TargetVersion() {
    if (!cachedMigrationInfo_) cachedMigrationInfo_ = std::make_unique<KLDataMigrationInfo>();
    return cachedMigrationInfo_->targetMigrationVersion;
}

}  // namespace game
