#include "game/login/LoginFlow.h"

#include "content/BundleResources.h"
#include "game/boot/GameInitialization.h"
#include "platform/engine/MainThreadQueue.h"

namespace game::login_flow {

void OnSettled(const async::Promise<void>& promise, async::LifetimeToken owner, std::function<void()> onResolved,
               std::function<void(const std::exception_ptr&)> onRejected) {
    promise.Then(
        [owner, onResolved] {
            engine::MainThreadQueue::Post([owner, onResolved] {
                if (owner.IsAlive() && onResolved) onResolved();
            });
        },
        [owner, onRejected](const std::exception_ptr& error) {
            engine::MainThreadQueue::Post([owner, onRejected, error] {
                if (owner.IsAlive() && onRejected) onRejected(error);
            });
        });
}

void LoadDownloads(bool additive, std::function<void(bool loaded)> done) {
    auto request = kl::BundleResources::LoadScene(GameInitialization::DOWNLOADS_BUNDLE, GameInitialization::DOWNLOADS_SCENE,
                                                  additive ? engine::LoadSceneMode::Additive : engine::LoadSceneMode::Single);
    if (!request) {
        if (done) done(false);
        return;
    }
    if (done) {
        std::weak_ptr<kl::SceneLoadRequest> weak = request;
        request->OnComplete([weak, done] {
            auto finished = weak.lock();
            done(finished && finished->Succeeded());
        });
    }
}

}  // namespace game::login_flow
