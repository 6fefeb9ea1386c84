#pragma once
// One loading screen over a scene change, or over a wait whose end someone else decides.
//
//   KLLoadingScreenManager::WaitScreen(0, splashTemplate);          // up until hidden or forced
//   KLLoadingScreenManager::LoadScene("Home", loadingTemplate, 2.5f);
//   KLLoadingScreenManager::ForceFinish();                           // ends the running waits
//
// A scene load instantiates the screen (when none is shown) under the manager's object, starts
// an asynchronous single-mode load with activation held back, lets the minimum time run out
// (scaled game time, counted at ends of frames), allows the activation, waits for the load, and
// hides the screen once no other scene load is pending. Requests that overlap share the one
// screen; the template of a later request is then ignored. While a screen covers a load or a
// wait, back-key handling is off; it comes back when nothing covers any more.
//
// A wait ends when its minimum time has run out (0: never by time), when ForceFinish(true) is
// called while it runs, or when the screen it covers is hidden or destroyed. It hides only its
// own screen, and only when no scene load is pending.
//
// The manager's object (made on first use, or placed at the root of a scene with its default
// template) is kept across scene loads through the instance manager, so a reset of the hub
// destroys it and the next request makes a new one. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"

namespace kl {

class LoadingScreenBase;

class KLLoadingScreenManager : public engine::Behaviour {
public:
    // A template whose root carries a LoadingScreenBase.
    using LoadingTemplate = std::shared_ptr<engine::Prefab>;

    explicit KLLoadingScreenManager(LoadingTemplate defaultLoadingTemplate = nullptr)
        : DefaultLoadingTemplate(std::move(defaultLoadingTemplate)) {}

    // The screen used when a caller passes none.
    LoadingTemplate DefaultLoadingTemplate;

    // The screen now shown (null when none could be made), or null when the name is refused.
    static LoadingScreenBase* LoadScene(std::string_view targetSceneName, LoadingTemplate loadingTemplate = nullptr,
                                        float minWaitTime = 0);
    // The same by build index; indices outside the build settings are refused.
    static LoadingScreenBase* LoadScene(int sceneIndex, LoadingTemplate loadingTemplate = nullptr, float minWaitTime = 0);
    static LoadingScreenBase* WaitScreen(float minWaitTime, LoadingTemplate loadingTemplate);
    // While a screen is shown: marks every wait running now as forced (value true) or not.
    static void ForceFinish(bool value = true);

    // The registered manager, or null; never makes one.
    static KLLoadingScreenManager* Registered();

    std::int32_t totalLoadSceneOps() const { return totalLoadSceneOps_; }
    // Null once hidden or destroyed.
    LoadingScreenBase* instantiatedScreen() const;
    // Minimum waits running now (of loads and of wait screens).
    int runningWaitCount() const;

    void Awake() override;

private:
    struct Target {
        std::string name;
        int index = -1;
        bool byIndex = false;
    };
    // One running minimum wait's own force flag.
    struct MinimumWait {
        bool forceFinished = false;
    };

    static KLLoadingScreenManager* Instance();
    // Never called: a live manager is not replaced this way.
    static void SetInstance(KLLoadingScreenManager* value);

    static LoadingScreenBase* BeginLoad(Target target, LoadingTemplate loadingTemplate, float minWaitTime);
    LoadingScreenBase* ShowScreen(const LoadingTemplate& loadingTemplate);
    void HideScreen();
    std::shared_ptr<MinimumWait> NewWait();

    engine::Routine SceneLoadRoutine(Target target, float minWaitTime);
    engine::Routine WaitRoutine(float minWaitTime, engine::Ref<LoadingScreenBase> screen);
    // coversScreen: the wait also ends once that screen is no longer the one shown.
    engine::Routine MinimumWaitRoutine(float time, bool useForceFinished, std::shared_ptr<MinimumWait> wait, bool coversScreen,
                                       engine::Ref<LoadingScreenBase> screen);

    std::int32_t totalLoadSceneOps_ = 0;
    engine::Ref<LoadingScreenBase> instantiatedScreen_;
    std::vector<std::weak_ptr<MinimumWait>> waits_;
};

}  // namespace kl
