/*
 * Covers loading, holding back and unloading scenes, and building objects from prefabs. A load
 * call only registers a request: the scene is built in a later Step, so tests check the state both
 * after the call and after the frame. The Scenes fixture registers three builders, each of which
 * makes one recording object and notes the active scene at that moment. The template test at the
 * end sets up its own engine and journal.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

using engine::AsyncOperation;
using engine::GameObject;
using engine::LoadSceneMode;
using engine::Ref;
using engine::SceneManager;
using enginetest::Journal;
using enginetest::Recorder;

namespace {

// Two build scenes, each with one object named after the scene, plus a keeper kept across loads.
class Scenes : public ::testing::Test {
protected:
    // Registration order gives the build indices: Boot 0, HomeScene 1, Hud 2. The builders run
    // when their scene is loaded, not here.
    void SetUp() override {
        SceneManager::AddToBuild("Assets/Scenes/Boot.moxel", [this] { Make("Boot"); });
        SceneManager::AddToBuild("Assets/Scenes/Home/HomeScene.moxel", [this] { Make("HomeScene"); });
        SceneManager::AddToBuild("Assets/Scenes/Hud.moxel", [this] { Make("Hud"); });
    }
    void Make(const std::string& name) {
        GameObject::Create(name)->AddComponent<Recorder>(&journal, name);
        // Noted while the builder runs, which shows what a builder sees as the active scene before
        // its load is finished.
        builtIn.push_back(SceneManager::GetActiveScene().name());
    }

    Journal journal;  // outlives the engine
    engine::testing::HeadlessEngine h;
    std::vector<std::string> builtIn;
};

}  // namespace

TEST_F(Scenes, BuildSettingsAnswerByNamePathAndIndex) {
    EXPECT_EQ(SceneManager::sceneCountInBuildSettings(), 3);
    // The short name is the file name without folders and extension. The full path is accepted
    // too.
    EXPECT_EQ(SceneManager::GetBuildIndexByNameOrPath("HomeScene"), 1);
    EXPECT_EQ(SceneManager::GetBuildIndexByNameOrPath("Assets/Scenes/Hud.moxel"), 2);
    EXPECT_EQ(SceneManager::GetBuildIndexByNameOrPath("Nope"), -1);
    EXPECT_EQ(SceneManager::GetScenePathByBuildIndex(1), "Assets/Scenes/Home/HomeScene.moxel");
    // An index outside the list gives an empty path, and an unknown name gives -1, so neither
    // lookup throws.
    EXPECT_EQ(SceneManager::GetScenePathByBuildIndex(9), "");
}

TEST_F(Scenes, ADirectLoadIsAppliedInTheNextFrameAndReplacesAllButKeptObjects) {
    auto* keeper = GameObject::Create("Keeper");
    engine::DontDestroyOnLoad(keeper);
    // A Ref turns false once its object is destroyed, so it can be checked after the load, when a
    // plain pointer would dangle.
    Ref<GameObject> loose = GameObject::Create("Loose");
    h.Step();
    SceneManager::LoadScene(0);
    EXPECT_EQ(GameObject::Find("Boot"), nullptr) << "not inside the call";
    h.Step();
    ASSERT_NE(GameObject::Find("Boot"), nullptr);
    EXPECT_FALSE(loose) << "objects of the replaced scene are destroyed";
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Boot");
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex(), 0);
    // The new scene's objects start and update in the frame of the load.
    EXPECT_EQ(journal.lines,
              (std::vector<std::string>{"Boot.Awake", "Boot.OnEnable", "Boot.Start", "Boot.Update", "Boot.LateUpdate"}));
    // Leaves Boot, which came from a load itself, to be replaced in turn, while the keeper
    // survives a second time.
    SceneManager::LoadScene("HomeScene");
    h.Step();
    EXPECT_EQ(GameObject::Find("Boot"), nullptr);
    EXPECT_NE(GameObject::Find("Keeper"), nullptr);
    EXPECT_EQ(keeper->scene().name(), "DontDestroyOnLoad");
    // The place that holds kept objects has a scene name but is not counted as a loaded scene.
    EXPECT_EQ(SceneManager::sceneCount(), 1);
}

TEST_F(Scenes, AsyncLoadsReportProgressAndHoldActivationBackAt90Percent) {
    // Gives the load a length in game frames, so that partial progress can be observed.
    SceneManager::SetLoadDuration("HomeScene", 1.0);
    h.Step();
    auto op = SceneManager::LoadSceneAsync("HomeScene");
    ASSERT_NE(op, nullptr);
    // Has to be set before the load is through, or the scene would be activated as soon as it is
    // ready.
    op->allowSceneActivation = false;
    int completions = 0;
    int completedInPhase = 0;
    op->AddCompletedHandler([&](AsyncOperation&) {
        ++completions;
        completedInPhase = engine::Engine::Current()->currentPhase();
    });
    EXPECT_EQ(op->progress(), 0.0f);
    h.Step(5, 0.1);
    // Loading fills the range up to 0.9 and activation the rest. Half of the one second is over,
    // so 0.9 * 0.5 = 0.45.
    EXPECT_NEAR(op->progress(), 0.9 * 0.5, 1e-4);
    // Now 1.5 seconds have passed: the load itself is over and the operation waits for permission
    // alone.
    h.Step(10, 0.1);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f) << "held back";
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(GameObject::Find("HomeScene"), nullptr);
    op->allowSceneActivation = true;
    h.Step();
    EXPECT_TRUE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(completions, 1);
    // Completion is reported from within the frame, in phase 6, and not from the line that allowed
    // the activation.
    EXPECT_EQ(completedInPhase, 6);
    EXPECT_NE(GameObject::Find("HomeScene"), nullptr);
    int late = 0;
    op->AddCompletedHandler([&](AsyncOperation&) { ++late; });
    EXPECT_EQ(late, 1) << "a handler added after the end runs at once";
}

TEST_F(Scenes, AdditiveLoadsKeepTheActiveSceneAndUnloadsRemoveOneScene) {
    SceneManager::LoadScene("Hud");
    h.Step();
    auto op = SceneManager::LoadSceneAsync("HomeScene", LoadSceneMode::Additive);
    EXPECT_FALSE(op->isDone());
    h.Step();
    ASSERT_TRUE(op->isDone());
    EXPECT_EQ(SceneManager::sceneCount(), 2);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Hud");
    // The first entry shows that a replacing load makes its scene active before the builder runs.
    // The second shows that an additive load does not.
    EXPECT_EQ(builtIn, (std::vector<std::string>{"Hud", "Hud"})) << "the active scene stays while an additive one builds";
    EXPECT_EQ(GameObject::Find("HomeScene")->scene().name(), "HomeScene") << "but its objects belong to it";

    // Like a load, an unload takes effect in the next frame.
    auto unload = SceneManager::UnloadSceneAsync("HomeScene");
    EXPECT_FALSE(unload->isDone());
    h.Step();
    EXPECT_TRUE(unload->isDone());
    EXPECT_EQ(GameObject::Find("HomeScene"), nullptr);
    EXPECT_EQ(SceneManager::sceneCount(), 1);

    EXPECT_TRUE(SceneManager::UnloadSceneAsync("HomeScene")->isDone()) << "a scene not loaded: done at once";
    engine::LogCapture log;
    // The last scene cannot be unloaded. The operation still comes back as done, so code that
    // waits for it does not hang, and the log tells of the refusal.
    EXPECT_TRUE(SceneManager::UnloadSceneAsync("Hud")->isDone());
    EXPECT_TRUE(log.Contains("last loaded scene"));
    // One more frame shows that the unload was not merely put off.
    h.Step();
    EXPECT_NE(GameObject::Find("Hud"), nullptr);
}

TEST_F(Scenes, OperationsActivateInTheOrderAsked) {
    h.Step();
    auto first = SceneManager::LoadSceneAsync("Hud", LoadSceneMode::Additive);
    auto second = SceneManager::LoadSceneAsync("HomeScene", LoadSceneMode::Additive);
    // Only the first is held, but operations form a queue, so the second stops at 0.9 behind it
    // although its own activation is allowed.
    first->allowSceneActivation = false;
    h.Step(3);
    EXPECT_FALSE(second->isDone()) << "held back behind the first";
    EXPECT_FLOAT_EQ(second->progress(), 0.9f);
    first->allowSceneActivation = true;
    // Releasing the head of the queue lets both activate in the same frame.
    h.Step();
    EXPECT_TRUE(first->isDone());
    EXPECT_TRUE(second->isDone());
}

TEST_F(Scenes, RoutinesCanAwaitALoadAndUnknownScenesAreRefused) {
    engine::LogCapture log;
    // An unknown name gives a null operation, so callers must check before using it.
    EXPECT_EQ(SceneManager::LoadSceneAsync("Missing"), nullptr);
    EXPECT_TRUE(log.Contains("'Missing' couldn't be loaded"));
    struct Loader : engine::Behaviour {
        int frame = 0;
        // A member coroutine keeps a pointer to its object, so the loader has to live until the
        // load is over.
        engine::Routine Load() {
            co_await SceneManager::LoadSceneAsync("Hud", LoadSceneMode::Additive);
            frame = engine::Time::frameCount();
        }
    };
    auto* loader = GameObject::Create("Loader")->AddComponent<Loader>();
    // Keeps the loader, and with it the waiting routine, independent of whichever scenes come and
    // go.
    engine::DontDestroyOnLoad(loader);
    h.Step();
    loader->StartCoroutine(loader->Load());
    h.Step(2);
    EXPECT_EQ(loader->frame, 3) << "activated in frame 2's phase 6, seen in frame 3's phase 5";
}

TEST_F(Scenes, ResolversProvideScenesOutsideTheBuild) {
    // Asked by scene name. Returning nullopt declines, which leaves names meant for others alone.
    int token = SceneManager::AddResolver([](std::string_view name) -> std::optional<engine::SceneDefinition> {
        if (name != "AlbumScene") return std::nullopt;
        engine::SceneDefinition d;
        d.path = "bundles/album/AlbumScene";
        // The parameters travel with the definition and reach the builder through its context,
        // here giving an object called "Pages3".
        d.params = {{"pages", 3}};
        d.builder = [](const engine::SceneContext& c) {
            GameObject::Create("Pages" + std::to_string(c.params["pages"].get<int>()));
        };
        return d;
    });
    auto op = SceneManager::LoadSceneAsync("AlbumScene", LoadSceneMode::Additive);
    h.Step(2);
    EXPECT_TRUE(op->isDone());
    EXPECT_NE(GameObject::Find("Pages3"), nullptr);
    // The scene is found by the last part of its path, but it has no place in the build list,
    // hence -1.
    EXPECT_EQ(SceneManager::GetSceneByName("AlbumScene").buildIndex(), -1);
    SceneManager::RemoveResolver(token);
}

TEST(Templates, InstantiateBuildsPlacesAndThenWakesTheCopy) {
    Journal j;
    engine::testing::HeadlessEngine h;
    // Records at Awake what the component can already see of its surroundings, which a check after
    // Instantiate could not tell.
    struct Card : Recorder {
        using Recorder::Recorder;
        std::string parentAtAwake;
        int children = 0;
        void Awake() override {
            Recorder::Awake();
            auto* p = transform()->parent();
            parentAtAwake = p ? p->gameObject()->name() : "";
            children = transform()->childCount();
        }
    };
    // The builder makes a fresh set of objects for each copy. The engine holds back Awake and
    // OnEnable until it has returned.
    auto card = engine::Prefab::Create("Card", [&j](const engine::PrefabContext& c) {
        // Compared with the count after building, since the journal may already hold lines from
        // earlier copies.
        std::size_t before = j.lines.size();
        GameObject* root = GameObject::Create(c.name);
        root->AddComponent<Card>(&j, "card");
        GameObject::Create("Label", root->transform())->AddComponent<Recorder>(&j, "label");
        root->transform()->SetLocalPosition({5, 0});
        EXPECT_EQ(j.lines.size(), before) << "nothing wakes while the builder runs";
        return root;
    });
    auto* parent = GameObject::Create("Page");
    parent->transform()->SetPosition({100, 0});
    GameObject* copy = engine::Instantiate(*card, parent->transform());
    // The root wakes completely, Awake and then OnEnable, before its child does.
    EXPECT_EQ(j.lines, (std::vector<std::string>{"card.Awake", "card.OnEnable", "label.Awake", "label.OnEnable"}));
    EXPECT_EQ(copy->name(), "Card(Clone)");
    auto* c = copy->GetComponent<Card>();
    EXPECT_EQ(c->parentAtAwake, "Page") << "placed before it woke";
    EXPECT_EQ(c->children, 1);
    // The template's (5, 0) is taken relative to the parent at (100, 0), which makes (105, 0).
    EXPECT_EQ(copy->transform()->position(), engine::Vector3(105, 0)) << "the template's pose as local values";

    // The last argument keeps the template's pose in world space, so the parent's offset has no
    // effect.
    GameObject* world = engine::Instantiate(*card, parent->transform(), true);
    EXPECT_EQ(world->transform()->position(), engine::Vector3(5, 0));
    // A position and angle given here replace the template's and are meant in world space. The
    // result is compared approximately because it passes through the parent's transform.
    GameObject* placed = engine::Instantiate(*card, engine::Vector3(7, 8), 90.f, parent->transform());
    EXPECT_TRUE(engine::Approximately(placed->transform()->position(), {7, 8}));
    EXPECT_FLOAT_EQ(placed->transform()->rotation(), 90.f);
    EXPECT_NE(card->instanceId(), 0);

    // Registering makes a template findable by name. An unknown name gives null.
    engine::Prefab::Register("Registered", [](const engine::PrefabContext&) { return GameObject::Create("R"); });
    ASSERT_NE(engine::Prefab::Find("Registered"), nullptr);
    EXPECT_EQ(engine::Prefab::Find("Nope"), nullptr);
}
