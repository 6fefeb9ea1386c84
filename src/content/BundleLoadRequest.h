#pragma once
// The answer to a bundle load of the bundle loader (BundleResources.h). A routine can wait on it
// (it is a custom wait: it keeps waiting until the load has ended), a task can co_await it, and
// handlers can be added for its completion.
//
// It ends once, and never waits again. Bundle() is then the loaded bundle, or null when the load
// failed (a missing or damaged file, a dependency that did not load, a failed download).

#include <functional>
#include <memory>
#include <vector>

#include "platform/async/Event.h"
#include "platform/engine/Routine.h"

namespace engine {
class AssetBundle;
class AssetBundleCreateRequest;
}  // namespace engine

namespace kl {

class IBundleDownloadRequest;

class BundleLoadRequest : public engine::CustomYieldInstruction, public std::enable_shared_from_this<BundleLoadRequest> {
public:
    using Handler = std::function<void(const std::shared_ptr<engine::AssetBundle>& bundle)>;
    // Runs before the completion handlers, once: decides what the request delivers (the bundle
    // loader checks the dependencies and keeps its counts there).
    using Resolver = std::function<std::shared_ptr<engine::AssetBundle>(std::shared_ptr<engine::AssetBundle> arrived)>;

    // Over a bundle at hand (or none): ended at once.
    static std::shared_ptr<BundleLoadRequest> FromBundle(std::shared_ptr<engine::AssetBundle> bundle);
    // Over the file load of the main bundle (or the main bundle at hand, when mainLoad is null)
    // and the file loads of its dependencies; ends when all have finished.
    static std::shared_ptr<BundleLoadRequest> FromFileLoads(
        std::shared_ptr<engine::AssetBundleCreateRequest> mainLoad,
        std::vector<std::shared_ptr<engine::AssetBundleCreateRequest>> dependencyLoads,
        std::shared_ptr<engine::AssetBundle> mainBundle = nullptr, Resolver resolver = nullptr);
    // Over a remote download; ends when the download raises Completed.
    static std::shared_ptr<BundleLoadRequest> FromDownload(std::shared_ptr<IBundleDownloadRequest> download,
                                                           Resolver resolver = nullptr);

    ~BundleLoadRequest() override;

    // The delivered bundle once ended; null before and after a failed load.
    const std::shared_ptr<engine::AssetBundle>& Bundle() const { return bundle_; }
    // True once the load has ended (successfully or not).
    bool IsLoaded() const { return ended_; }
    bool keepWaiting() override { return !ended_; }

    // Once ended, runs the handler at once with Bundle() and keeps nothing; otherwise keeps it
    // until the end (handlers run in the order added). The subscription takes a kept one off.
    async::Subscription OnComplete(Handler handler);

private:
    BundleLoadRequest() = default;
    // Drops finished loads from the head of the queue; ends once the main bundle and every
    // dependency load have finished.
    void UpdateDependencies();
    void End(std::shared_ptr<engine::AssetBundle> arrived);

    std::shared_ptr<engine::AssetBundle> bundle_;
    bool isMainBundleLoaded_ = false;
    bool ended_ = false;
    // Not owned: the engine keeps a load until it ends, and the load keeps this request (its
    // handler does), so nothing is left in a cycle when the engine goes away mid-load.
    std::vector<std::weak_ptr<engine::AssetBundleCreateRequest>> dependenciesQueue_;
    std::shared_ptr<IBundleDownloadRequest> download_;
    async::Subscription downloadSubscription_;
    Resolver resolver_;
    async::Event<const std::shared_ptr<engine::AssetBundle>&> onCompleteCallback_;
};

}  // namespace kl
