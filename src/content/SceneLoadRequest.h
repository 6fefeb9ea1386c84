#pragma once
// The answer to a scene load from a bundle (BundleResources::LoadScene): the bundle is loaded
// first, then the scene. It keeps waiting until the scene has loaded or the load failed; it
// never waits for ever.

#include <functional>
#include <memory>
#include <string>

#include "platform/async/Event.h"
#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Scene.h"

namespace engine {
class AssetBundle;
}

namespace kl {

class BundleLoadRequest;

class SceneLoadRequest : public engine::CustomYieldInstruction, public std::enable_shared_from_this<SceneLoadRequest> {
public:
    // onFailedAfterBundle: called once when the bundle arrived but its scene could not be loaded,
    // so that the load's reference to the bundle is given back.
    static std::shared_ptr<SceneLoadRequest> Create(std::shared_ptr<BundleLoadRequest> bundleRequest, std::string sceneName,
                                                    engine::LoadSceneMode mode,
                                                    std::function<void()> onFailedAfterBundle = nullptr);

    // Null until the bundle has loaded (and when the scene could not be started).
    const std::shared_ptr<engine::AsyncOperation>& asyncOperation() const { return asyncOperation_; }
    const std::string& SceneName() const { return sceneName_; }
    bool IsDone() const { return done_; }
    // True once the scene has loaded.
    bool Succeeded() const { return succeeded_; }
    bool keepWaiting() override { return !done_; }

    // Once done, runs the handler at once and keeps nothing; otherwise keeps it until then.
    async::Subscription OnComplete(std::function<void()> handler);

private:
    SceneLoadRequest() = default;
    void OnBundle(const std::shared_ptr<engine::AssetBundle>& bundle);
    void Finish(bool succeeded);

    std::string sceneName_;
    engine::LoadSceneMode mode_ = engine::LoadSceneMode::Single;
    std::function<void()> onFailedAfterBundle_;
    std::shared_ptr<engine::AsyncOperation> asyncOperation_;
    bool done_ = false;
    bool succeeded_ = false;
    async::Event<> onComplete_;
};

}  // namespace kl
