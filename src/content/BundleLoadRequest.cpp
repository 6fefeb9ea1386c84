/*
 * Gives one completion for a bundle that is already there, a set of file loads or a download. File
 * loads end when the main bundle has arrived and the dependency queue is empty; a download ends on
 * its completed event. Both meet in End, which passes the arrived bundle through the resolver,
 * stores the outcome and raises the handlers once.
 */
#include "content/BundleLoadRequest.h"

#include <utility>

#include "content/IRemoteBundleProvider.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/bundles/AssetBundle.h"

namespace kl {

std::shared_ptr<BundleLoadRequest> BundleLoadRequest::FromBundle(std::shared_ptr<engine::AssetBundle> bundle) {
    std::shared_ptr<BundleLoadRequest> request(new BundleLoadRequest());
    request->isMainBundleLoaded_ = true;
    request->bundle_ = std::move(bundle);
    // Ended from birth, even with a null bundle, so each handler runs as soon as it is added.
    request->ended_ = true;
    return request;
}

std::shared_ptr<BundleLoadRequest> BundleLoadRequest::FromFileLoads(
    std::shared_ptr<engine::AssetBundleCreateRequest> mainLoad,
    std::vector<std::shared_ptr<engine::AssetBundleCreateRequest>> dependencyLoads,
    std::shared_ptr<engine::AssetBundle> mainBundle, Resolver resolver) {
    std::shared_ptr<BundleLoadRequest> request(new BundleLoadRequest());
    request->resolver_ = std::move(resolver);
    for (const auto& load : dependencyLoads) request->dependenciesQueue_.push_back(load);
    // Handlers run at once for loads that have already ended, so the order of these lines is the
    // order of the checks.
    for (const auto& load : dependencyLoads) {
        // The strong capture keeps the request alive while its file loads run, even if the caller
        // drops it.
        load->AddCompletedHandler([request](engine::AsyncOperation&) { request->UpdateDependencies(); });
    }
    if (mainLoad) {
        mainLoad->AddCompletedHandler([request](engine::AsyncOperation& op) {
            if (request->isMainBundleLoaded_) return;
            request->isMainBundleLoaded_ = true;
            request->bundle_ = static_cast<engine::AssetBundleCreateRequest&>(op).assetBundle();
            request->UpdateDependencies();
        });
    } else {
        request->isMainBundleLoaded_ = true;
        request->bundle_ = std::move(mainBundle);
        // With no main load to wait for, this check ends the request at once when the dependencies
        // are already done.
        request->UpdateDependencies();
    }
    return request;
}

std::shared_ptr<BundleLoadRequest> BundleLoadRequest::FromDownload(std::shared_ptr<IBundleDownloadRequest> download,
                                                                   Resolver resolver) {
    std::shared_ptr<BundleLoadRequest> request(new BundleLoadRequest());
    request->resolver_ = std::move(resolver);
    request->download_ = std::move(download);
    // The request owns the download, so a strong capture in the download's event could keep both
    // alive in a cycle. The caller must therefore hold the request until it ends.
    std::weak_ptr<BundleLoadRequest> weak = request;
    request->downloadSubscription_ = request->download_->Completed().Subscribe([weak] {
        auto self = weak.lock();
        if (!self || self->ended_) return;
        self->isMainBundleLoaded_ = true;
        self->End(self->download_->Bundle());
    });
    return request;
}

BundleLoadRequest::~BundleLoadRequest() { downloadSubscription_.Unsubscribe(); }

async::Subscription BundleLoadRequest::OnComplete(Handler handler) {
    if (!handler) return {};
    if (ended_) {
        handler(bundle_);
        return {};
    }
    // A throwing handler is logged; the others still run.
    return onCompleteCallback_.Subscribe([handler = std::move(handler)](const std::shared_ptr<engine::AssetBundle>& bundle) {
        engine::SafeCall("BundleLoadRequest", "OnComplete", [&] { handler(bundle); });
    });
}

void BundleLoadRequest::UpdateDependencies() {
    if (ended_) return;
    std::size_t finished = 0;
    while (finished < dependenciesQueue_.size()) {
        auto load = dependenciesQueue_[finished].lock();
        // A load that no longer exists counts as finished. Only the finished front of the queue is
        // removed: done, running, done leaves running, done, and both go once the middle one ends.
        if (load && !load->isDone()) break;
        ++finished;
    }
    dependenciesQueue_.erase(dependenciesQueue_.begin(), dependenciesQueue_.begin() + static_cast<std::ptrdiff_t>(finished));
    if (isMainBundleLoaded_ && dependenciesQueue_.empty()) End(bundle_);
}

void BundleLoadRequest::End(std::shared_ptr<engine::AssetBundle> arrived) {
    if (ended_) return;
    // Set before the resolver and handlers run, so a nested call to End returns at the check
    // above.
    ended_ = true;
    dependenciesQueue_.clear();
    downloadSubscription_.Unsubscribe();
    // Handlers receive what the resolver returns, which may differ from the bundle that arrived.
    // The resolver is then cleared to release whatever it captured.
    bundle_ = resolver_ ? resolver_(std::move(arrived)) : std::move(arrived);
    resolver_ = nullptr;
    // Keep this request alive while its handlers run (a handler may drop the last other handle).
    auto self = shared_from_this();
    onCompleteCallback_.Raise(bundle_);
    onCompleteCallback_.Clear();
}

}  // namespace kl
