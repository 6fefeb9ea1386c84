/*
 * Loads a scene in two steps, first the bundle and then the scene, and reports one outcome. Create
 * hooks OnBundle to the bundle request; OnBundle starts the engine's load, whose completion leads
 * to Finish. Finish is the one place that sets the outcome and raises the handlers.
 */
#include "content/SceneLoadRequest.h"

#include <utility>

#include "content/BundleLoadRequest.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/SceneManager.h"

namespace kl {

std::shared_ptr<SceneLoadRequest> SceneLoadRequest::Create(std::shared_ptr<BundleLoadRequest> bundleRequest,
                                                           std::string sceneName, engine::LoadSceneMode mode,
                                                           std::function<void()> onFailedAfterBundle) {
    std::shared_ptr<SceneLoadRequest> request(new SceneLoadRequest());
    request->sceneName_ = std::move(sceneName);
    request->mode_ = mode;
    request->onFailedAfterBundle_ = std::move(onFailedAfterBundle);
    // The request keeps itself until it is done, also when its caller does not keep it.
    bundleRequest->OnComplete([request](const std::shared_ptr<engine::AssetBundle>& bundle) { request->OnBundle(bundle); });
    return request;
}

void SceneLoadRequest::OnBundle(const std::shared_ptr<engine::AssetBundle>& bundle) {
    if (done_) return;
    if (!bundle) {
        // The bundle loader logged why; nothing is held.
        Finish(false);
        return;
    }
    asyncOperation_ = engine::SceneManager::LoadSceneAsync(sceneName_, mode_);
    if (!asyncOperation_) {
        engine::Log::Error("Can not load scene " + sceneName_ + " from its bundle");
        // The bundle did arrive, so its reference is given back here, before the handlers hear of
        // the failure.
        if (onFailedAfterBundle_) onFailedAfterBundle_();
        Finish(false);
        return;
    }
    auto self = shared_from_this();
    asyncOperation_->AddCompletedHandler([self](engine::AsyncOperation&) { self->Finish(true); });
}

void SceneLoadRequest::Finish(bool succeeded) {
    if (done_) return;
    // Set before the handlers run, so OnComplete called from inside a handler answers at once
    // instead of subscribing to an event about to be cleared.
    done_ = true;
    succeeded_ = succeeded;
    // Dropping the function also frees whatever it captured.
    onFailedAfterBundle_ = nullptr;
    // A handler may let go of the last outside reference; this one keeps the object alive until
    // Clear has run.
    auto self = shared_from_this();
    onComplete_.Raise();
    onComplete_.Clear();
}

async::Subscription SceneLoadRequest::OnComplete(std::function<void()> handler) {
    if (!handler) return {};
    if (done_) {
        handler();
        return {};
    }
    return onComplete_.Subscribe([handler = std::move(handler)] { engine::SafeCall("SceneLoadRequest", "OnComplete", handler); });
}

}  // namespace kl
