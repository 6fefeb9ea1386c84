/*
 * Waits for a bundle, starts the engine's asset load on it, then filters the answer by type and
 * tells the handlers. Begin stores the parameters and hooks the bundle request, OnBundle starts
 * the load, and LoadAssets ends the request once. A null bundle skips the engine load and ends
 * with an empty list.
 */
#include "content/AssetLoadRequest.h"

#include <utility>

#include "content/BundleLoadRequest.h"
#include "platform/engine/SafeCall.h"

namespace kl {

AssetLoadRequestBase::~AssetLoadRequestBase() = default;

void AssetLoadRequestBase::Begin(std::shared_ptr<BundleLoadRequest> bundleRequest, std::string bundleName, std::string assetName,
                                 bool all, engine::AssetBundle::TypeTest test, Starter starter,
                                 std::function<void()> onDeliveredNothing) {
    bundleName_ = std::move(bundleName);
    assetName_ = std::move(assetName);
    all_ = all;
    test_ = test;
    starter_ = starter;
    onDeliveredNothing_ = std::move(onDeliveredNothing);
    // The request keeps itself until its asset is there, also when its caller does not keep it.
    auto self = shared_from_this();
    // Comes last: a bundle request that has already ended calls OnBundle right here, which reads
    // the fields set above.
    bundleRequest->OnComplete([self](const std::shared_ptr<engine::AssetBundle>& bundle) { self->OnBundle(bundle); });
}

void AssetLoadRequestBase::OnBundle(const std::shared_ptr<engine::AssetBundle>& bundle) {
    if (!bundle) {
        // A failed bundle load holds nothing to give back.
        onDeliveredNothing_ = nullptr;
        LoadAssets({});
        return;
    }
    auto self = shared_from_this();
    starter_(*bundle, assetName_, all_)->AddCompletedHandler([self](engine::AsyncOperation& op) {
        self->LoadAssets(static_cast<engine::AssetBundleRequest&>(op).allAssets());
    });
}

void AssetLoadRequestBase::LoadAssets(const std::vector<std::shared_ptr<engine::Object>>& found) {
    if (isAssetLoaded_) return;
    isAssetLoaded_ = true;
    allAssets_.clear();
    allAssets_.reserve(found.size());
    bool delivered = false;
    for (const auto& object : found) {
        bool isT = object && (test_ == nullptr || test_(*object));
        // A mismatch becomes null instead of being skipped, so positions still match the engine's
        // answer.
        allAssets_.push_back(isT ? object : nullptr);
        delivered = delivered || isT;
    }
    // Runs before the handlers, and only when a loaded bundle gave no object of the type.
    if (!delivered && onDeliveredNothing_) onDeliveredNothing_();
    onDeliveredNothing_ = nullptr;
    auto self = shared_from_this();
    onComplete_.Raise();
    onComplete_.Clear();
}

async::Subscription AssetLoadRequestBase::OnCompleteUntyped(std::function<void()> handler) {
    if (!handler) return {};
    if (isAssetLoaded_) {
        // A late handler runs directly, outside SafeCall, so its exception reaches the caller.
        handler();
        return {};
    }
    return onComplete_.Subscribe([handler = std::move(handler)] { engine::SafeCall("AssetLoadRequest", "OnComplete", handler); });
}

}  // namespace kl
