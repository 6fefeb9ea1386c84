/*
 * Create makes a new provider on each call, and the local one only if a build configuration exists
 * and names an origin other than Remote.
 */
#include "ads/JsonFileProviderFactory.h"

#include "ads/LocalFileProvider.h"
#include "ads/RemoteFileProvider.h"
#include "frame/BuildConfig.h"

namespace kl {

std::shared_ptr<IJsonFileProvider> JsonFileProviderFactory::Create() {
    auto build = BuildConfig::TryGet();
    if (build && build->AdsConfigOrigin() != AdsConfigOrigin::Remote) return std::make_shared<LocalFileProvider>();
    return std::make_shared<RemoteFileProvider>();
}

}  // namespace kl
