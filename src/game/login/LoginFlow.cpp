/*
 * Carries asynchronous results back to the login screens. Promise results are posted to the main
 * thread queue and dropped if their owner is gone, while scene loads are kept in a shared list
 * until they complete.
 */
#include "game/login/LoginFlow.h"

#include "content/BundleResources.h"
#include "game/boot/GameInitialization.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/MainThreadQueue.h"

namespace game::login_flow {
namespace {

// The loads in flight: a request nobody holds would never build its scene.
std::vector<std::shared_ptr<kl::SceneLoadRequest>> g_inFlight;
const base::ResetRegistration RESET_LOGIN_FLOW{"LoginFlow", [] { g_inFlight.clear(); }};

}  // namespace

void OnSettled(const async::Promise<void>& promise, async::LifetimeToken owner, std::function<void()> onResolved,
               std::function<void(const std::exception_ptr&)> onRejected) {
    promise.Then(
        [owner, onResolved] {
            engine::MainThreadQueue::Post([owner, onResolved] {
                // Checked when the posted task runs, not when the promise settles, because the
                // owner may be destroyed between the two.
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
        // With no request to wait for, the handler runs before LoadDownloads returns.
        if (done) done(false);
        return;
    }
    g_inFlight.push_back(request);
    // A strong capture would make the request own itself through its own handler.
    std::weak_ptr<kl::SceneLoadRequest> weak = request;
    request->OnComplete([weak, done] {
        auto finished = weak.lock();
        // The local pointer keeps the request alive once the list lets go of it; if it is already
        // gone, nothing is erased and done receives false.
        std::erase(g_inFlight, finished);
        if (done) done(finished && finished->Succeeded());
    });
}

}  // namespace game::login_flow
