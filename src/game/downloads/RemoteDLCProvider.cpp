/*
 * Forwards pack requests to the content-pack module, which is looked up anew for each call. Fetch
 * and EnsureCached hand back the module's own request, whereas DownloadBundle wraps a fetch in a
 * RemoteDLCRequest that stores the bundle and then raises its event.
 */
#include "game/downloads/RemoteDLCProvider.h"

#include <utility>

#include "content/DLCRequest.h"
#include "content/IDLCManager.h"
#include "frame/Extensions.h"
#include "frame/KLDebug.h"
#include "hub/KLApp.h"
#include "platform/async/MainThreadDispatcher.h"
#include "platform/base/ResetRegistry.h"

namespace game {
namespace {

bool& MissingModuleReported() {
    static bool reported = false;
    return reported;
}

// Clears the flag on a reset, so a module missing afterwards is logged again.
const base::ResetRegistration RESET_REMOTE_DLC_PROVIDER{"RemoteDLCProvider", [] { MissingModuleReported() = false; }};

kl::IDLCManager* ContentPacks() {
    kl::IDLCManager* dlc = kl::KLApp::DLC();
    if (dlc == nullptr && !MissingModuleReported()) {
        MissingModuleReported() = true;
        kl::KLDebug::LogError("[RemoteDLCProvider] There is no content-pack module: remote packs cannot be fetched");
    }
    return dlc;
}

}  // namespace

// Never returns null: without a module the request still completes, with a null bundle. The
// lambdas hold a shared_ptr to the request, so a caller may drop its own before the answer
// arrives.
std::shared_ptr<RemoteDLCRequest> RemoteDLCRequest::Create(const std::string& dlcName) {
    std::shared_ptr<RemoteDLCRequest> request(new RemoteDLCRequest());
    kl::IDLCManager* dlc = ContentPacks();
    if (dlc == nullptr) {
        // Still ends on a later turn, so that the caller subscribes in time.
        async::MainThreadDispatcher::Enqueue([request] { request->OnFetched(nullptr); });
        return request;
    }
    // The request keeps itself alive until its fetch answered.
    request->dlcRequest_ =
        dlc->Fetch(dlcName, [request](const std::shared_ptr<engine::AssetBundle>& bundle) { request->OnFetched(bundle); });
    return request;
}

void RemoteDLCRequest::OnFetched(const std::shared_ptr<engine::AssetBundle>& bundle) {
    // A repeated answer is ignored, so the first bundle stays and the event is raised once.
    if (done_) return;
    bundle_ = bundle;
    // Bundle and flag are set before the event, so a handler can already read both.
    done_ = true;
    completed_.Raise();
}

RemoteDLCProvider::RemoteDLCProvider(std::shared_ptr<const RemoteBundlesConfig> remoteBundlesConfig)
    : remoteBundlesConfig_(kl::Extensions::ThrowIfNull(std::move(remoteBundlesConfig), "remoteBundlesConfig")),
      remoteDlcFilter_(*remoteBundlesConfig_) {}

std::vector<std::string> RemoteDLCProvider::GetAllRemoteBundles() { return remoteBundlesConfig_->RemoteDlcs; }

std::shared_ptr<kl::DLCRequest> RemoteDLCProvider::Fetch(const std::string& dlcName, kl::IDLCManager::BundleCallback callback) {
    kl::IDLCManager* dlc = ContentPacks();
    // Null means that no fetch was started and the callback was dropped without being called.
    return dlc ? dlc->Fetch(dlcName, std::move(callback)) : nullptr;
}

std::shared_ptr<kl::DLCRequest> RemoteDLCProvider::EnsureCached(const std::string& dlcName,
                                                                kl::IDLCManager::CachedCallback callback) {
    kl::IDLCManager* dlc = ContentPacks();
    return dlc ? dlc->EnsureCached(dlcName, std::string(), std::move(callback)) : nullptr;
}

bool RemoteDLCProvider::IsRemoteBundle(const std::string& bundleName) { return remoteDlcFilter_.IsRemoteDLC(bundleName); }

std::shared_ptr<kl::IBundleDownloadRequest> RemoteDLCProvider::DownloadBundle(const std::string& bundleName) {
    return RemoteDLCRequest::Create(bundleName);
}

}  // namespace game
