// The loading-screen manager: one shared screen over scene loads and waits, minimum times,
// force-finish, back-key handling while a screen covers, and the refused requests.

#include <map>
#include <string>

#include "frame/KLInstanceManager.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "presentation/KLBackKeyManager.h"
#include "presentation/KLLoadingScreenManager.h"
#include "presentation/ScreensTestSupport.h"

namespace {

using kl::KLLoadingScreenManager;
using kl::LoadingScreenBase;
using screens_test::RecordingTemplate;
using screens_test::ScreenJournal;

// Steps a headless engine through scene loads and waits and checks when the shared screen appears,
// when it goes and what takes it down. The fixture registers three scenes; Next and Other each
// build an object that writes the game time into this map, so an entry here means that the scene
// was really built. Tests make static requests to the manager, run frames, then compare the
// journals of two templates, the manager's counters and the log. The map is global and outlives an
// engine, so it is cleared for each test and each time a test starts a new engine.
std::map<std::string, double> g_arrivals;

// Notes the game time at which its scene was built.
class Arrival : public engine::Behaviour {
public:
    explicit Arrival(std::string scene) : scene_(std::move(scene)) {}
    // An entry is made even at time 0, and a second build of the same scene overwrites the first,
    // so the map holds the latest arrival.
    void Awake() override { g_arrivals[scene_] = engine::Time::time(); }

private:
    std::string scene_;
};

// Two journals let a test tell whose template was used when two requests share a screen. NewEngine
// does not reset them, so their counts add up over the cases of a loop.
class LoadingScreens : public screens_test::ScreensFixture {
protected:
    LoadingScreens() { RegisterScenes(); }
    ~LoadingScreens() override { g_arrivals.clear(); }

    static void RegisterScenes() {
        // NewEngine comes through here between cases. An arrival left from the previous engine
        // would make Arrived true before the new load had done anything.
        g_arrivals.clear();
        // This scene records no arrival. Its marker is looked up by name to show that a refused
        // request loaded nothing.
        engine::SceneManager::AddToBuild("Assets/Scenes/Start.moxel", [] { engine::GameObject::Create("StartMarker"); });
        for (const char* name : {"Next", "Other"}) {
            // The name is captured by value because the builder runs long after the loop variable
            // is gone. The pointer stays valid since it refers to a string literal.
            engine::SceneManager::AddToBuild(std::string("Assets/Scenes/") + name + ".moxel", [name] {
                engine::GameObject::Create(std::string(name) + "Marker")->AddComponent<Arrival>(name);
            });
        }
    }

    void NewEngine() {
        // The old engine is destroyed before the new one is constructed. Assigning directly would
        // build the second while the first still existed, and the application state would not be
        // reset between the two.
        engine_.reset();
        kl::KLApp::ResetForTests();
        engine_ = std::make_unique<engine::testing::HeadlessEngine>();
        RegisterScenes();
    }

    // Looks the name up with count because operator[] would insert the entry and so turn the
    // question into an arrival.
    static bool Arrived(const std::string& scene) { return g_arrivals.count(scene) != 0; }
    static KLLoadingScreenManager* Manager() { return KLLoadingScreenManager::Registered(); }
    // Null means either no manager or a manager without a screen, so tests that need the manager
    // to survive check Manager() as well.
    static LoadingScreenBase* Shown() { return Manager() != nullptr ? Manager()->instantiatedScreen() : nullptr; }
    static bool HandlingBackKey() { return kl::KLBackKeyManager::Instance()->isHandlingBackKey(); }

    ScreenJournal first;
    ScreenJournal second;
};

TEST_F(LoadingScreens, ALoadShowsOneScreenUntilItsSceneHasArrived) {
    h().Step();
    LoadingScreenBase* screen = KLLoadingScreenManager::LoadScene("Next", RecordingTemplate("Cover", &first));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->transform()->parent(), Manager()->transform());
    EXPECT_EQ(first.shows, 1);
    EXPECT_EQ(Manager()->totalLoadSceneOps(), 1);
    EXPECT_FALSE(HandlingBackKey());
    // A raw pointer cannot tell that its object has been destroyed. This reference turns false
    // then, which is what the check after the hide relies on.
    engine::Ref<LoadingScreenBase> kept = screen;

    ASSERT_TRUE(h().RunUntil([&] { return first.hides > 0; }, 10));
    EXPECT_TRUE(Arrived("Next"));
    EXPECT_EQ(first.shows, 1);
    EXPECT_EQ(first.hides, 1);
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_EQ(Manager()->totalLoadSceneOps(), 0);
    EXPECT_TRUE(HandlingBackKey());
    // Hiding and destruction are not checked in the same frame: the screen gets one more step to
    // disappear.
    h().Step();
    EXPECT_FALSE(kept) << "hidden screens are destroyed";
    EXPECT_NE(Manager(), nullptr) << "the single-mode load must not take the manager away";
    EXPECT_TRUE(log_.Contains("LoadingScreen: Started loading Next"));
    // No minimum was passed, and for a load that means 0 seconds. For a wait, 0 means something
    // else: it lasts until it is forced to finish.
    EXPECT_TRUE(log_.Contains("KLLoadingScreenManager: Started loading process - wait for 0s"));
    EXPECT_TRUE(log_.Contains("KLLoadingScreenManager: Finished loading scene: Next"));
}

TEST_F(LoadingScreens, TheScreenStaysForTheMinimumTimeAndForTheWholeLoad) {
    struct Case {
        float minWait;
        double loadSeconds;
        double arrivesFrom;
        double arrivesBy;
    };
    // The scene arrives at the later of the minimum wait and the load time: 2.5 s against 0.5 s
    // gives 2.5, and 2.5 s against 4 s gives 4. A load that is ready early is therefore held back.
    // The upper limits leave room for a frame or two of 0.1 s.
    for (const Case& c : {Case{2.5f, 0.5, 2.5, 2.75}, Case{2.5f, 4.0, 4.0, 4.15}, Case{0.f, 0.0, 0.0, 0.15}}) {
        // Arrivals are compared as absolute game times, so each case needs a clock that starts
        // again at zero.
        NewEngine();
        engine::SceneManager::SetLoadDuration("Next", c.loadSeconds);
        h().Step();
        KLLoadingScreenManager::LoadScene("Next", RecordingTemplate("Cover", &first), c.minWait);
        // The frame limit ends the loop if the scene never arrives. A hundred frames of 0.1 s
        // reach well past the latest expected arrival of 4.15 s.
        while (!Arrived("Next") && h().framesRun() < 100) {
            EXPECT_NE(Shown(), nullptr) << c.minWait << "/" << c.loadSeconds << " at " << engine::Time::time();
            h().Step(1, 0.1);
        }
        ASSERT_TRUE(Arrived("Next")) << c.minWait << "/" << c.loadSeconds;
        // Frame times of 0.1 s do not add up exactly in binary, so an arrival may read slightly
        // under the limit.
        EXPECT_GE(g_arrivals["Next"], c.arrivesFrom - 1e-6) << c.minWait << "/" << c.loadSeconds;
        EXPECT_LE(g_arrivals["Next"], c.arrivesBy) << c.minWait << "/" << c.loadSeconds;
        EXPECT_TRUE(h().RunUntil([] { return Shown() == nullptr; }, 2, 0.1)) << c.minWait << "/" << c.loadSeconds;
    }
    // The last case waits 0 s, so this entry comes from an earlier one: the log is kept across
    // engines.
    EXPECT_TRUE(log_.Contains("KLLoadingScreenManager: Started loading process - wait for 2.5s"));
}

TEST_F(LoadingScreens, OverlappingLoadsShareOneScreenHiddenByTheLastToFinish) {
    // Next is held for 1 s and Other loads for 3 s, so the first request finishes first and the
    // second has to keep the screen up.
    engine::SceneManager::SetLoadDuration("Other", 3.0);
    h().Step();
    LoadingScreenBase* a = KLLoadingScreenManager::LoadScene("Next", RecordingTemplate("First", &first), 1.f);
    LoadingScreenBase* b = KLLoadingScreenManager::LoadScene("Other", RecordingTemplate("Second", &second), 0.f);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Manager()->totalLoadSceneOps(), 2);

    ASSERT_TRUE(h().RunUntil([] { return Arrived("Next"); }, 40, 0.1));
    // The scene is built before its load stops being counted. These frames let the count fall from
    // 2 to 1.
    h().Step(3, 0.1);
    EXPECT_EQ(Manager()->totalLoadSceneOps(), 1);
    EXPECT_EQ(Shown(), a);
    EXPECT_FALSE(HandlingBackKey());

    ASSERT_TRUE(h().RunUntil([] { return Arrived("Other"); }, 40, 0.1));
    ASSERT_TRUE(h().RunUntil([] { return Shown() == nullptr; }, 2, 0.1));
    EXPECT_EQ(Manager()->totalLoadSceneOps(), 0);
    EXPECT_TRUE(HandlingBackKey());
    EXPECT_EQ(first.shows, 1);
    EXPECT_EQ(first.hides, 1);
    EXPECT_EQ(second.shows, 0) << "the later request's template is ignored";
}

TEST_F(LoadingScreens, AWaitDuringALoadLeavesTheScreenToTheLoad) {
    h().Step();
    LoadingScreenBase* screen = KLLoadingScreenManager::LoadScene("Next", RecordingTemplate("First", &first), 2.f);
    EXPECT_EQ(KLLoadingScreenManager::WaitScreen(0.5f, RecordingTemplate("Second", &second)), screen);
    // One second passes: beyond the wait's 0.5 s and short of the load's 2 s. The single finished
    // entry is therefore the wait's.
    h().Step(10, 0.1);
    EXPECT_EQ(log_.Count("KLLoadingScreenManager: finished loading process"), 1);
    EXPECT_EQ(Shown(), screen) << "a load is still counted";
    EXPECT_EQ(Manager()->totalLoadSceneOps(), 1);
    ASSERT_TRUE(h().RunUntil([] { return Shown() == nullptr; }, 30, 0.1));
    EXPECT_TRUE(Arrived("Next"));
    EXPECT_EQ(second.shows, 0);
    EXPECT_EQ(first.hides, 1);
}

TEST_F(LoadingScreens, ALoadCoversTheSplashAndItsWaitEndsWithIt) {
    h().Step();
    LoadingScreenBase* splash = KLLoadingScreenManager::WaitScreen(0, RecordingTemplate("Splash", &first));
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(log_.Contains("KLLoadingScreenManager: Started loading process - wait for force finish"));
    h().Step(30);
    EXPECT_EQ(Shown(), splash) << "a wait of 0 seconds has no end of its own";
    EXPECT_FALSE(HandlingBackKey());

    // No template is needed here, because the splash already on show is taken over and returned.
    EXPECT_EQ(KLLoadingScreenManager::LoadScene("Next"), splash);
    ASSERT_TRUE(h().RunUntil([] { return Shown() == nullptr; }, 10));
    EXPECT_TRUE(Arrived("Next"));
    EXPECT_EQ(first.hides, 1);
    // The splash's wait notices in a later frame that its screen is gone, so the counters are read
    // after one more step.
    h().Step();
    EXPECT_EQ(Manager()->runningWaitCount(), 0) << "the splash's wait ended when its screen went";
    EXPECT_EQ(Manager()->RunningCoroutineCount(), 0);
    EXPECT_EQ(log_.Count("KLLoadingScreenManager: finished loading process"), 1);
    EXPECT_TRUE(HandlingBackKey());

    // A later screen is not touched by the splash's old wait.
    LoadingScreenBase* later = KLLoadingScreenManager::WaitScreen(5.f, RecordingTemplate("Later", &second));
    h().Step(10);
    EXPECT_EQ(Shown(), later);
    EXPECT_EQ(second.hides, 0);
}

TEST_F(LoadingScreens, ForceFinishEndsTheWaitsRunningWhenItIsCalled) {
    h().Step();
    LoadingScreenBase* screen = KLLoadingScreenManager::WaitScreen(0, RecordingTemplate("Cover", &first));
    KLLoadingScreenManager::ForceFinish(true);
    // A load begun afterwards neither erases that nor is forced by it.
    KLLoadingScreenManager::LoadScene("Next", nullptr, 5.f);
    h().Step();
    EXPECT_EQ(log_.Count("KLLoadingScreenManager: finished loading process"), 1);
    EXPECT_EQ(Shown(), screen) << "the load still counts";
    // About 2 s pass, well short of the load's 5 s minimum. The earlier force applied only to the
    // wait that was already running.
    h().Step(20, 0.1);
    EXPECT_FALSE(Arrived("Next")) << "the load's own minimum wait was not forced";

    KLLoadingScreenManager::ForceFinish(true);
    ASSERT_TRUE(h().RunUntil([] { return Arrived("Next"); }, 3, 0.1));
    // The force came after roughly 2 s. Left to its minimum, the load could not have arrived
    // before 5 s.
    EXPECT_LT(g_arrivals["Next"], 2.5);
    ASSERT_TRUE(h().RunUntil([] { return Shown() == nullptr; }, 2, 0.1));
    EXPECT_EQ(Manager()->runningWaitCount(), 0);

    // Setting it back before the check un-forces, and nothing is forced while no screen shows.
    KLLoadingScreenManager::WaitScreen(0, RecordingTemplate("Again", &second));
    KLLoadingScreenManager::ForceFinish(true);
    // The flag is set and cleared between two frames, so the wait never sees it and stays counted.
    KLLoadingScreenManager::ForceFinish(false);
    h().Step(5);
    EXPECT_EQ(Manager()->runningWaitCount(), 1);
    EXPECT_EQ(second.hides, 0);
}

TEST_F(LoadingScreens, AWaitHidesOnlyItsOwnScreen) {
    h().Step();
    LoadingScreenBase* own = KLLoadingScreenManager::WaitScreen(0, RecordingTemplate("Own", &first));
    // The screen is removed behind the manager's back while its wait is still running. That wait
    // must end without hiding the screen made next.
    engine::DestroyImmediate(own->gameObject());
    LoadingScreenBase* other = KLLoadingScreenManager::WaitScreen(3.f, RecordingTemplate("Other", &second));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(second.shows, 1) << "a destroyed screen no longer counts as shown";
    h().Step(2, 0.1);
    EXPECT_EQ(log_.Count("KLLoadingScreenManager: finished loading process"), 1);
    EXPECT_EQ(Shown(), other);
    EXPECT_EQ(second.hides, 0);
    // One wait has ended, but the key stays off because the second screen still covers.
    EXPECT_FALSE(HandlingBackKey());
    ASSERT_TRUE(h().RunUntil([] { return Shown() == nullptr; }, 40, 0.1));
    EXPECT_GE(engine::Time::time(), 3.0 - 1e-6);
    EXPECT_EQ(second.hides, 1);
    EXPECT_TRUE(HandlingBackKey());
}

TEST_F(LoadingScreens, TheBackKeyIsIgnoredWhileAScreenCovers) {
    enum class Cover { LoadByName, LoadByIndex, Wait };
    for (Cover cover : {Cover::LoadByName, Cover::LoadByIndex, Cover::Wait}) {
        NewEngine();
        int presses = 0;
        h().Step();
        kl::KLBackKeyManager::RegisterBackKeyEvent([&] { ++presses; });
        // With two handlers registered, the final count of 1 also shows that one press reaches
        // only one of them.
        kl::KLBackKeyManager::RegisterBackKeyEvent([&] { ++presses; });
        auto coverTemplate = RecordingTemplate("Cover", &first);
        switch (cover) {
            case Cover::LoadByName:
                KLLoadingScreenManager::LoadScene("Next", coverTemplate, 1.f);
                break;
            case Cover::LoadByIndex:
                KLLoadingScreenManager::LoadScene(1, coverTemplate, 1.f);
                break;
            case Cover::Wait:
                KLLoadingScreenManager::WaitScreen(1.f, coverTemplate);
                break;
        }
        h().Step(2, 0.1);
        h().PressBackKey();
        h().Step(2, 0.1);
        EXPECT_EQ(presses, 0) << static_cast<int>(cover);
        ASSERT_TRUE(h().RunUntil([] { return Shown() == nullptr; }, 30, 0.1)) << static_cast<int>(cover);
        h().PressBackKey();
        h().Step(2, 0.1);
        // The press made under the cover was dropped and not saved up, otherwise the count would
        // be higher than 1.
        EXPECT_EQ(presses, 1) << static_cast<int>(cover);
    }
    // A load by index logs the index in place of a name. Its start entry also has a different
    // prefix from the one a load by name writes, which matters when searching the log.
    EXPECT_TRUE(log_.Contains("KLLoadingScreenManager: Started loading 1"));
    EXPECT_TRUE(log_.Contains("KLLoadingScreenManager: Finished loading scene at index: 1"));
}

TEST_F(LoadingScreens, RefusedRequestsDoNothing) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        LoadingScreenBase* (*request)(std::shared_ptr<engine::Prefab>);
        const char* warning;
    };
    const Case cases[] = {
        {"empty name", [](auto t) { return KLLoadingScreenManager::LoadScene("", t); },
         "KLLoadingScreenManager: null/empty scene name cannot be loaded!"},
        {"negative index", [](auto t) { return KLLoadingScreenManager::LoadScene(-1, t); },
         "KLLoadingScreenManager: not acceptable scene index - -1"},
        {"index past the build settings", [](auto t) { return KLLoadingScreenManager::LoadScene(3, t); },
         "KLLoadingScreenManager: not acceptable scene index - 3"},
    };
    for (const Case& c : cases) {
        NewEngine();
        h().Step();
        EXPECT_EQ(c.request(RecordingTemplate("Cover", &first)), nullptr) << c.what;
        EXPECT_TRUE(log_.Contains(c.warning)) << c.what;
        h().Step(5);
        // Requests are checked before a manager is made, so a refused one leaves no manager object
        // behind. Index 3 is the first one refused at the top, as three scenes have indexes 0 to
        // 2.
        EXPECT_EQ(engine::GameObject::Find("KLLoadingScreenManager"), nullptr) << c.what;
        EXPECT_EQ(engine::GameObject::Find("StartMarker"), nullptr) << c.what;
        EXPECT_FALSE(Arrived("Next") || Arrived("Other")) << c.what;
    }
    EXPECT_EQ(first.shows, 0);
}

TEST_F(LoadingScreens, WithoutAnyTemplateTheSceneLoadsUncovered) {
    h().Step();
    // Null here does not mean refusal: the load goes ahead without a cover. A caller cannot tell
    // the two apart from the result alone.
    EXPECT_EQ(KLLoadingScreenManager::LoadScene("Next"), nullptr);
    EXPECT_TRUE(log_.Contains("There is no loading template set."));
    EXPECT_TRUE(log_.Contains("KLLoadingScreenManager: no loading template given and none set"));
    // The key is switched off by the running load, even with no screen to show.
    EXPECT_FALSE(HandlingBackKey());
    ASSERT_TRUE(h().RunUntil([] { return Arrived("Next"); }, 10));
    h().Step();
    EXPECT_TRUE(HandlingBackKey()) << "nothing covers any more";
    EXPECT_EQ(Manager()->totalLoadSceneOps(), 0);

    // A wait without a screen has nothing to wait for.
    EXPECT_EQ(KLLoadingScreenManager::WaitScreen(0, nullptr), nullptr);
    // A wait of 0 seconds ends only when forced or when its screen goes, so one started without a
    // screen would keep the back key off.
    EXPECT_EQ(Manager()->runningWaitCount(), 0);
    EXPECT_TRUE(HandlingBackKey());
}

TEST_F(LoadingScreens, ASceneManagerWithItsDefaultTemplateOutlivesLoadsButNotAReset) {
    h().Step();
    engine::GameObject* object = engine::GameObject::Create("KLLoadingScreenManager");
    // The component registers itself when added, so later requests use this manager and its
    // template instead of making their own.
    auto* placed = object->AddComponent<KLLoadingScreenManager>(RecordingTemplate("Default", &first));
    EXPECT_FALSE(log_.Contains("There is no loading template set."));
    EXPECT_EQ(Manager(), placed);

    KLLoadingScreenManager::LoadScene("Next");
    EXPECT_EQ(first.shows, 1);
    ASSERT_TRUE(h().RunUntil([] { return Arrived("Next") && Shown() == nullptr; }, 10));
    KLLoadingScreenManager::LoadScene("Other");
    EXPECT_EQ(first.shows, 2) << "the next request after the screen went makes a new one";
    ASSERT_TRUE(h().RunUntil([] { return Arrived("Other") && Shown() == nullptr; }, 10));
    EXPECT_EQ(Manager(), placed);

    kl::KLApp::Shutdown();
    EXPECT_EQ(Manager(), nullptr) << "the instance manager's reset destroys it";
}

TEST_F(LoadingScreens, APooledScreenIsShownAgainAfterGoingBackToItsPool) {
    h().Step();
    auto pooled = RecordingTemplate("Pooled", &first);
    auto config = std::make_shared<kl::KLInstanceManagerConfig>();
    config->entries.push_back(kl::KLInstanceManagerConfigEntry{"Pooled", pooled, 1, 0});
    // Casting to a reference throws if the instance manager is of another type, so the test stops
    // here instead of using a null pointer.
    auto& instances = dynamic_cast<kl::KLInstanceManager&>(kl::KLApp::InstanceManager());
    // The configuration is handed over before the reset, so the prefab is already pooled when the
    // load asks for a screen.
    instances.SetConfigs({config});
    instances.Reset();

    LoadingScreenBase* screen = KLLoadingScreenManager::LoadScene("Next", pooled);
    ASSERT_TRUE(h().RunUntil([] { return Shown() == nullptr; }, 10));
    h().Step();
    ASSERT_TRUE(engine::Ref<LoadingScreenBase>(screen)) << "back in its pool, not destroyed";
    EXPECT_FALSE(screen->gameObject()->activeSelf());

    // Getting the same pointer back shows reuse, and the journal then counts a second show for the
    // one instance.
    EXPECT_EQ(KLLoadingScreenManager::LoadScene("Other", pooled), screen);
    EXPECT_TRUE(screen->gameObject()->activeInHierarchy());
    EXPECT_EQ(first.shows, 2);
}

}  // namespace
