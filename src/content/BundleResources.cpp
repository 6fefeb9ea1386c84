/*
 * Every static call here lands on one BundleResourcesProvider, built by whichever call comes first
 * and kept until the reset hook drops it.
 */
#include "content/BundleResources.h"

#include <memory>

#include "content/BundleResourcesProvider.h"
#include "platform/base/ResetRegistry.h"

namespace kl {
namespace {

// The slot is a function-local static, so it exists as soon as it is first asked for, whatever
// order the static initialisers run in.
std::unique_ptr<BundleResourcesProvider>& ProviderSlot() {
    static std::unique_ptr<BundleResourcesProvider> provider;
    return provider;
}

// Emptying the slot destroys the provider, which unloads its bundles. The next call builds a new
// one that knows no remote provider, so SetRemoteProvider has to be called again.
const base::ResetRegistration RESET_BUNDLE_RESOURCES{"BundleResources", [] { ProviderSlot().reset(); }};

}  // namespace

BundleResourcesProvider& BundleResources::Provider() {
    auto& slot = ProviderSlot();
    if (!slot) slot = std::make_unique<BundleResourcesProvider>();
    return *slot;
}

std::shared_ptr<SceneLoadRequest> BundleResources::LoadScene(const std::string& bundleName, const std::string& sceneName,
                                                             engine::LoadSceneMode mode) {
    return Provider().LoadScene(bundleName, sceneName, mode);
}

std::shared_ptr<engine::AsyncOperation> BundleResources::UnloadScene(const std::string& bundleName,
                                                                     const std::string& sceneName) {
    return Provider().UnloadScene(bundleName, sceneName);
}

void BundleResources::UnloadBundle(const std::string& bundleName) { Provider().UnloadBundle(bundleName); }

void BundleResources::SetRemoteProvider(std::shared_ptr<IRemoteBundleProvider> remoteProvider) {
    Provider().SetRemoteProvider(std::move(remoteProvider));
}

}  // namespace kl
