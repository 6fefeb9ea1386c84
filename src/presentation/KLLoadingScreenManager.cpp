/*
 * Runs scene loads and timed waits as coroutines on one registered manager. A request picks a
 * template, gets the shared screen from ShowScreen, then starts its own routine; both kinds of
 * routine leave their timing to MinimumWaitRoutine. Two pieces of state decide who cleans up:
 * totalLoadSceneOps_ counts pending loads, and instantiatedScreen_ names the screen now shown. The
 * load that brings the count to zero hides the screen, while a plain wait does so only if no load
 * is pending and the screen is still its own.
 */
#include "presentation/KLLoadingScreenManager.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "frame/Extensions.h"
#include "frame/IInstanceManager.h"
#include "frame/KLDebug.h"
#include "hub/KLApp.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "presentation/KLBackKeyManager.h"
#include "presentation/LoadingScreenBase.h"

namespace kl {
namespace {

// Built on first use. The Ref reads as null once the manager is destroyed, which lets Instance()
// make a fresh one.
engine::Ref<KLLoadingScreenManager>& Live() {
    static engine::Ref<KLLoadingScreenManager> live;
    return live;
}

}  // namespace

KLLoadingScreenManager* KLLoadingScreenManager::Registered() { return Live().get(); }

KLLoadingScreenManager* KLLoadingScreenManager::Instance() {
    if (KLLoadingScreenManager* live = Live().get()) return live;
    engine::GameObject* object = engine::GameObject::Create("KLLoadingScreenManager");
    KLLoadingScreenManager* made = object->AddComponent<KLLoadingScreenManager>();
    // Inside a builder the component wakes later; it serves at once all the same.
    Live() = made;
    return made;
}

void KLLoadingScreenManager::SetInstance(KLLoadingScreenManager* value) {
    if (Live().get() != nullptr && Live().get() != value) {
        KLDebug::LogError("KLLoadingManager: should not create another instance");
        return;
    }
    Live() = value;
}

void KLLoadingScreenManager::Awake() {
    Live() = this;
    totalLoadSceneOps_ = 0;
    if (!DefaultLoadingTemplate) KLDebug::LogError("There is no loading template set.");
    // The single-mode loads it performs must not take it (and its screen and routines) away.
    if (transform()->parent() == nullptr) KLApp::InstanceManager().KeepAcrossScenes(gameObject());
}

LoadingScreenBase* KLLoadingScreenManager::instantiatedScreen() const { return instantiatedScreen_.get(); }

int KLLoadingScreenManager::runningWaitCount() const {
    return static_cast<int>(std::count_if(waits_.begin(), waits_.end(), [](const auto& w) { return !w.expired(); }));
}

LoadingScreenBase* KLLoadingScreenManager::LoadScene(std::string_view targetSceneName, LoadingTemplate loadingTemplate,
                                                     float minWaitTime) {
    // Refused before Instance() runs, so a bad request neither creates a manager nor switches off
    // the back key.
    if (targetSceneName.empty()) {
        KLDebug::LogWarning("KLLoadingScreenManager: null/empty scene name cannot be loaded!");
        return nullptr;
    }
    Target target;
    target.name = std::string(targetSceneName);
    return BeginLoad(std::move(target), std::move(loadingTemplate), minWaitTime);
}

LoadingScreenBase* KLLoadingScreenManager::LoadScene(int sceneIndex, LoadingTemplate loadingTemplate, float minWaitTime) {
    // Valid indices run from 0 to count - 1: with 3 scenes in the build, 2 passes and 3 is
    // refused.
    if (sceneIndex < 0 || sceneIndex >= engine::SceneManager::sceneCountInBuildSettings()) {
        KLDebug::LogWarning("KLLoadingScreenManager: not acceptable scene index - " + std::to_string(sceneIndex));
        return nullptr;
    }
    Target target;
    target.index = sceneIndex;
    target.byIndex = true;
    return BeginLoad(std::move(target), std::move(loadingTemplate), minWaitTime);
}

LoadingScreenBase* KLLoadingScreenManager::BeginLoad(Target target, LoadingTemplate loadingTemplate, float minWaitTime) {
    KLLoadingScreenManager* manager = Instance();
    const LoadingTemplate& chosen = loadingTemplate ? loadingTemplate : manager->DefaultLoadingTemplate;
    if (target.byIndex) {
        KLDebug::Log("KLLoadingScreenManager: Started loading " + std::to_string(target.index));
    } else {
        KLDebug::Log("LoadingScreen: Started loading " + target.name);
    }
    // The screen goes up before the routine starts, so it is already there when the load begins; a
    // null screen does not stop the load.
    LoadingScreenBase* screen = manager->ShowScreen(chosen);
    manager->StartCoroutine(manager->SceneLoadRoutine(std::move(target), minWaitTime));
    return screen;
}

LoadingScreenBase* KLLoadingScreenManager::WaitScreen(float minWaitTime, LoadingTemplate loadingTemplate) {
    KLLoadingScreenManager* manager = Instance();
    const LoadingTemplate& chosen = loadingTemplate ? loadingTemplate : manager->DefaultLoadingTemplate;
    LoadingScreenBase* screen = manager->ShowScreen(chosen);
    // The routine is told which screen it covers, perhaps one that an earlier request put up. With
    // waits of 2 s and 5 s on one screen, the first hides it at 2 s and the second then ends too.
    manager->StartCoroutine(manager->WaitRoutine(minWaitTime, screen));
    return screen;
}

void KLLoadingScreenManager::ForceFinish(bool value) {
    KLLoadingScreenManager* manager = Live().get();
    if (manager == nullptr || !manager->instantiatedScreen_) return;
    for (const auto& weak : manager->waits_) {
        // Loads register here as well, so forcing cuts their minimum time short, though not the
        // loading itself. A wait begun later has a fresh flag, and false takes back a mark that
        // the routine has not yet seen.
        if (auto wait = weak.lock()) wait->forceFinished = value;
    }
}

LoadingScreenBase* KLLoadingScreenManager::ShowScreen(const LoadingTemplate& loadingTemplate) {
    if (LoadingScreenBase* shown = instantiatedScreen_.get()) return shown;
    if (!loadingTemplate) {
        KLDebug::LogError("KLLoadingScreenManager: no loading template given and none set; going on without a screen");
        return nullptr;
    }
    LoadingScreenBase* screen = KLApp::InstanceManager().InstantiateAs<LoadingScreenBase>(*loadingTemplate, transform(), false);
    if (screen == nullptr) return nullptr;
    // Recorded before Show runs, so a request made from inside Show finds this screen instead of
    // making a second.
    instantiatedScreen_ = screen;
    engine::SafeCall("KLLoadingScreenManager", "LoadingScreenBase::Show", [screen] { screen->Show(); });
    return screen;
}

void KLLoadingScreenManager::HideScreen() {
    engine::Ref<LoadingScreenBase> screen = std::exchange(instantiatedScreen_, nullptr);
    // Gone from the record first: a later request makes a new screen even while this one fades.
    if (screen) screen->Hide();
}

// The routine owns the wait and waits_ only watches it, so a finished wait drops out of the count
// without being removed; its expired entry is cleared by the next call here.
std::shared_ptr<KLLoadingScreenManager::MinimumWait> KLLoadingScreenManager::NewWait() {
    std::erase_if(waits_, [](const auto& w) { return w.expired(); });
    auto wait = std::make_shared<MinimumWait>();
    waits_.push_back(wait);
    return wait;
}

engine::Routine KLLoadingScreenManager::SceneLoadRoutine(Target target, float minWaitTime) {
    // Counted before the first suspension, so a wait that ends meanwhile leaves the screen to this
    // load.
    ++totalLoadSceneOps_;
    std::shared_ptr<MinimumWait> wait = NewWait();
    KLBackKeyManager::EnableHandleBackKey(false);
    std::shared_ptr<engine::AsyncOperation> operation =
        target.byIndex ? engine::SceneManager::LoadSceneAsync(target.index, engine::LoadSceneMode::Single)
                       : engine::SceneManager::LoadSceneAsync(target.name, engine::LoadSceneMode::Single);
    if (operation) {
        operation->allowSceneActivation = false;
        // With useForceFinished false, a minimum of 0 passes straight through instead of waiting
        // for ForceFinish. No screen is watched either, so losing the screen does not hurry the
        // load.
        co_await MinimumWaitRoutine(minWaitTime, false, wait, false, nullptr);
        operation->allowSceneActivation = true;
        while (!operation->isDone()) co_await engine::NextFrame{};
        if (target.byIndex) {
            KLDebug::Log("KLLoadingScreenManager: Finished loading scene at index: " + std::to_string(target.index));
        } else {
            KLDebug::Log("KLLoadingScreenManager: Finished loading scene: " + target.name);
        }
    } else {
        // The engine logged why; the screen must not stay up for a load that never comes.
        KLDebug::LogWarning("KLLoadingScreenManager: the scene could not be loaded: " +
                            (target.byIndex ? std::to_string(target.index) : target.name));
    }
    --totalLoadSceneOps_;
    // With two loads overlapping, the first to finish takes the count from 2 to 1 and leaves the
    // screen up; the second reaches 0 and clears up. A load that could not start comes through
    // here too.
    if (totalLoadSceneOps_ == 0) {
        KLBackKeyManager::EnableHandleBackKey(true);
        HideScreen();
    }
}

engine::Routine KLLoadingScreenManager::WaitRoutine(float minWaitTime, engine::Ref<LoadingScreenBase> screen) {
    KLBackKeyManager::EnableHandleBackKey(false);
    std::shared_ptr<MinimumWait> wait = NewWait();
    co_await MinimumWaitRoutine(minWaitTime, true, wait, true, screen);
    KLDebug::Log("KLLoadingScreenManager: finished loading process");
    if (totalLoadSceneOps_ != 0) co_return;
    LoadingScreenBase* shown = instantiatedScreen_.get();
    // If a different screen is up by now, neither branch runs: the request covering with that
    // screen turns the key back on.
    if (shown != nullptr && shown == screen.get()) {
        KLBackKeyManager::EnableHandleBackKey(true);
        HideScreen();
    } else if (shown == nullptr) {
        // Nothing covers any more (its screen went some other way, or there never was one).
        KLBackKeyManager::EnableHandleBackKey(true);
    }
}

engine::Routine KLLoadingScreenManager::MinimumWaitRoutine(float time, bool useForceFinished, std::shared_ptr<MinimumWait> wait,
                                                           bool coversScreen, engine::Ref<LoadingScreenBase> screen) {
    engine::Ref<KLLoadingScreenManager> self = this;
    // Captured by value, so the test still works if the manager is destroyed: self then reads null
    // and a covering wait counts as over. A covering wait that got no screen is over at its first
    // check.
    auto over = [self, wait, coversScreen, screen] {
        if (wait->forceFinished) return true;
        if (!coversScreen) return false;
        LoadingScreenBase* shown = self ? self->instantiatedScreen_.get() : nullptr;
        return shown == nullptr || shown != screen.get();
    };
    if (time <= 0 && useForceFinished) {
        KLDebug::Log("KLLoadingScreenManager: Started loading process - wait for force finish");
        co_await engine::WaitUntil(over);
        co_return;
    }
    KLDebug::Log(Extensions::FormatInvariant("KLLoadingScreenManager: Started loading process - wait for {0}s", time));
    float remaining = time;
    // Tested before each frame's wait, so a force also ends a timed wait early. A time of 0.05
    // with frames of 0.02 leaves 0.03, 0.01, then -0.01: three frames.
    while (remaining > 0 && !over()) {
        co_await engine::WaitForEndOfFrame{};
        remaining -= static_cast<float>(engine::Time::deltaTime());
    }
}

}  // namespace kl
