#pragma once
// The answer to an asset load from a bundle (BundleResources::LoadAssetAsync, LoadAllAssetsAsync):
// the bundle is loaded first, then the asset (or every asset) of type T. It ends once; Asset()
// is then the first asset found, or null when the bundle or the asset could not be loaded.
//
//   auto request = kl::BundleResources::LoadAssetAsync<engine::Sprite>("page-1", "sticker_1");
//   request->OnComplete([](const std::shared_ptr<engine::Sprite>& sprite) { ... });
//   auto loaded = co_await request->GetAwaiter();          // from a task
//   co_await request;                                       // from a routine (a custom wait)

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/Event.h"
#include "platform/async/Task.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"
#include "platform/engine/bundles/AssetBundle.h"

namespace kl {

class BundleLoadRequest;

// The untyped part: the bundle wait, the engine's asset load and the completion.
class AssetLoadRequestBase : public engine::CustomYieldInstruction, public std::enable_shared_from_this<AssetLoadRequestBase> {
public:
    ~AssetLoadRequestBase() override;

    bool IsAssetLoaded() const { return isAssetLoaded_; }
    bool keepWaiting() override { return !isAssetLoaded_; }
    // Every element of the engine's answer; an element that is not of the type asked is null.
    const std::vector<std::shared_ptr<engine::Object>>& AllObjects() const { return allAssets_; }
    std::shared_ptr<engine::Object> FirstObject() const { return allAssets_.empty() ? nullptr : allAssets_.front(); }
    const std::string& BundleName() const { return bundleName_; }

protected:
    AssetLoadRequestBase() = default;
    // The engine's typed load: the asset of that name, or every asset of the type.
    using Starter = std::shared_ptr<engine::AssetBundleRequest> (*)(engine::AssetBundle& bundle, const std::string& name,
                                                                    bool all);
    template <class T>
    static std::shared_ptr<engine::AssetBundleRequest> StartTyped(engine::AssetBundle& bundle, const std::string& name,
                                                                  bool all) {
        return all ? bundle.LoadAllAssetsAsync<T>() : bundle.LoadAssetAsync<T>(name);
    }

    // Starts waiting for the bundle.
    void Begin(std::shared_ptr<BundleLoadRequest> bundleRequest, std::string bundleName, std::string assetName, bool all,
               engine::AssetBundle::TypeTest test, Starter starter, std::function<void()> onDeliveredNothing);
    async::Subscription OnCompleteUntyped(std::function<void()> handler);

private:
    void OnBundle(const std::shared_ptr<engine::AssetBundle>& bundle);
    void LoadAssets(const std::vector<std::shared_ptr<engine::Object>>& found);

    std::string bundleName_;
    std::string assetName_;
    bool all_ = false;
    engine::AssetBundle::TypeTest test_ = nullptr;
    Starter starter_ = nullptr;
    std::function<void()> onDeliveredNothing_;
    bool isAssetLoaded_ = false;
    std::vector<std::shared_ptr<engine::Object>> allAssets_;
    async::Event<> onComplete_;
};

template <class T>
class AssetLoadRequest;

// Lets a task await an asset load: co_await gives the request back once its asset has loaded.
template <class T>
class AssetLoadRequestAwaiter {
public:
    explicit AssetLoadRequestAwaiter(std::shared_ptr<AssetLoadRequest<T>> request) : request_(std::move(request)) {
        async::TaskCompletionSource<std::shared_ptr<AssetLoadRequest<T>>> source;
        done_ = source.task();
        request_->OnComplete([source, request = request_](const std::shared_ptr<T>&) mutable { source.TrySetResult(request); });
    }

    bool IsCompleted() const { return request_->IsAssetLoaded(); }
    const std::shared_ptr<AssetLoadRequest<T>>& GetResult() const { return request_; }
    // Runs the continuation once the asset has loaded: at once when it already has.
    void OnCompleted(std::function<void()> continuation) const {
        if (IsCompleted()) {
            continuation();
            return;
        }
        request_->OnComplete([continuation = std::move(continuation)](const std::shared_ptr<T>&) { continuation(); });
    }

    auto operator co_await() const { return done_.operator co_await(); }

private:
    std::shared_ptr<AssetLoadRequest<T>> request_;
    async::Task<std::shared_ptr<AssetLoadRequest<T>>> done_;
};

template <class T>
class AssetLoadRequest final : public AssetLoadRequestBase {
public:
    using Handler = std::function<void(const std::shared_ptr<T>& asset)>;

    static std::shared_ptr<AssetLoadRequest> Create(std::shared_ptr<BundleLoadRequest> bundleRequest, std::string bundleName,
                                                    std::string assetName, bool all,
                                                    std::function<void()> onDeliveredNothing = nullptr) {
        std::shared_ptr<AssetLoadRequest> request(new AssetLoadRequest());
        request->Begin(std::move(bundleRequest), std::move(bundleName), std::move(assetName), all, &engine::AssetBundle::IsA<T>,
                       &StartTyped<T>, std::move(onDeliveredNothing));
        return request;
    }

    // The first asset found, or null.
    std::shared_ptr<T> Asset() const { return std::dynamic_pointer_cast<T>(FirstObject()); }
    std::vector<std::shared_ptr<T>> AllAssets() const {
        std::vector<std::shared_ptr<T>> out;
        out.reserve(AllObjects().size());
        for (const auto& object : AllObjects()) out.push_back(std::dynamic_pointer_cast<T>(object));
        return out;
    }

    // Once loaded, runs the handler at once with Asset() and keeps nothing; otherwise keeps it.
    async::Subscription OnComplete(Handler handler) {
        std::weak_ptr<AssetLoadRequest> weak = std::static_pointer_cast<AssetLoadRequest>(shared_from_this());
        return OnCompleteUntyped([weak, handler = std::move(handler)] {
            auto self = weak.lock();
            handler(self ? self->Asset() : nullptr);
        });
    }

    AssetLoadRequestAwaiter<T> GetAwaiter() {
        return AssetLoadRequestAwaiter<T>(std::static_pointer_cast<AssetLoadRequest>(shared_from_this()));
    }

private:
    AssetLoadRequest() = default;
};

}  // namespace kl
