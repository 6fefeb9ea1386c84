// The instance manager's pools and kept objects, and the component singletons.

#include "frame/InvalidOperationException.h"
#include "frame/KLInstanceManager.h"
#include "frame/KLSingleton.h"
#include "hub/HubTestSupport.h"
#include "platform/engine/Prefab.h"

namespace {

// Empty on purpose: it gives InstantiateAs a component that copies of the Card prefab have and
// copies of Plain lack.
class Card : public engine::Behaviour {};

// Registers three prefabs for each test but builds no pools; a test picks its own configuration
// through Build or SetConfigs.
class Pools : public hub_test::HubFixture {
protected:
    Pools() {
        card = engine::Prefab::Register("Card", [](const engine::PrefabContext&) {
            auto* root = engine::GameObject::Create("Card");
            root->AddComponent<Card>();
            // The prefab's own position differs from the origin, so a test can tell whether a
            // recycled copy takes the prefab's pose or the one recorded by the pool.
            root->transform()->SetLocalPosition({1, 2, 0});
            return root;
        });
        plain =
            engine::Prefab::Register("Plain", [](const engine::PrefabContext&) { return engine::GameObject::Create("Plain"); });
        other =
            engine::Prefab::Register("Other", [](const engine::PrefabContext&) { return engine::GameObject::Create("Other"); });
    }

    // The numbers in an entry are the maximum first and the initial count second: {"Card", 4, 2}
    // allows 4 and starts with 2.
    static std::shared_ptr<kl::KLInstanceManagerConfig> Config(std::string name,
                                                               std::vector<std::tuple<std::string, int, int>> entries) {
        auto config = std::make_shared<kl::KLInstanceManagerConfig>();
        config->SetName(std::move(name));
        for (auto& [tmpl, max, init] : entries) {
            kl::KLInstanceManagerConfigEntry entry;
            entry.templateName = tmpl;
            entry.max = max;
            entry.init = init;
            config->entries.push_back(entry);
        }
        return config;
    }

    // The configurations have to be in place before Initialize, because that call creates the
    // pools from them.
    void Build(std::vector<std::shared_ptr<kl::KLInstanceManagerConfig>> configs) {
        manager.SetConfigs(std::move(configs));
        manager.Initialize();
    }

    kl::KLInstanceManager manager;
    std::shared_ptr<engine::Prefab> card, plain, other;
};

TEST_F(Pools, ARepeatedTemplateCostsOnlyItsOwnEntry) {
    // The second Card entry asks for 8 copies but is skipped because the template already has a
    // pool, so the count stays at 2. Plain, which follows it, and the whole second configuration
    // must still be processed.
    Build({Config("first", {{"Card", 4, 2}, {"Card", 8, 8}, {"Plain", 2, 1}}), Config("second", {{"Other", 1, 1}})});
    ASSERT_NE(manager.PoolOf(*card), nullptr);
    EXPECT_EQ(manager.PoolOf(*card)->Count(), 2);
    ASSERT_NE(manager.PoolOf(*plain), nullptr);
    EXPECT_EQ(manager.PoolOf(*plain)->Count(), 1);
    ASSERT_NE(manager.PoolOf(*other), nullptr);
    EXPECT_TRUE(log_.Contains("A pool for 'Card' exists already; entry skipped"));
    EXPECT_TRUE(log_.Contains("initializing pool: first"));
}

TEST_F(Pools, AnEmptyPoolMakesANewCopyAndTakesItBack) {
    // An initial count of 0 leaves the pool empty, so Instantiate has to make the copy itself and
    // still mark it as handed out.
    Build({Config("c", {{"Card", 4, 0}})});
    engine::GameObject* copy = manager.Instantiate(*card);
    auto* poolable = copy->GetComponent<kl::PoolableObject>();
    ASSERT_NE(poolable, nullptr);
    EXPECT_TRUE(poolable->activeInstance);
    EXPECT_TRUE(manager.PoolOf(*card)->IsHandedOut(poolable));
    manager.Destroy(copy);
    // Returning the same copy twice must not queue it twice, or two later callers would share one
    // object. The count of 1 below checks this.
    manager.Destroy(copy);
    // A frame passes so that a deferred destruction would have happened by the time the copy is
    // checked.
    h().Step();
    EXPECT_FALSE(copy->IsDestroyed());
    EXPECT_FALSE(copy->activeSelf());
    EXPECT_EQ(manager.PoolOf(*card)->Count(), 1);
    EXPECT_EQ(manager.KeptObjectCount(), 1);
}

TEST_F(Pools, ARecycledCopyComesBackUnderItsParentAtItsRecordedPose) {
    Build({Config("c", {{"Card", 4, 1}})});
    auto* parent = engine::GameObject::Create("Parent");
    parent->transform()->SetLocalPosition({100, 0, 0});
    int recycled = 0;
    engine::GameObject* stored = nullptr;
    {
        engine::GameObject* copy = manager.Instantiate(*card);
        stored = copy;
        copy->GetComponent<kl::PoolableObject>()->OnRecycle = [&] { ++recycled; };
        // Changes the pose so that the checks below can see it being reset on reuse.
        copy->transform()->SetLocalPosition({7, 7, 0});
        copy->transform()->SetLocalScale({3, 3, 3});
        manager.Destroy(copy);
    }
    engine::GameObject* again = manager.Instantiate(*card, parent->transform(), false);
    EXPECT_EQ(again, stored);
    EXPECT_TRUE(again->activeSelf());
    EXPECT_EQ(again->transform()->parent(), parent->transform());
    // Copies made for the pool are made at the origin; that is the pose they come back to.
    EXPECT_EQ(again->transform()->localPosition(), (engine::Vector3{0, 0, 0}));
    EXPECT_EQ(again->transform()->localScale(), engine::Vector3::one());
    // The copy has been returned and handed out again by now, so one call covers the whole round
    // trip.
    EXPECT_EQ(recycled, 1);
}

TEST_F(Pools, DeadOrHandedOutStoredCopiesAreSkipped) {
    Build({Config("c", {{"Card", 4, 3}})});
    kl::KLObjectPool* pool = manager.PoolOf(*card);
    engine::GameObject* first = pool->GetInstance(nullptr, true)->gameObject();
    manager.Destroy(first);  // queued again, behind the other two
    // Copies waiting in a pool are inactive, so the search has to include inactive objects to find
    // all three.
    auto copies = engine::FindObjectsOfType<kl::PoolableObject>(true);
    ASSERT_EQ(copies.size(), 3u);
    for (auto* p : copies) {
        // Destroys the two copies behind the pool's back, which leaves dead entries in the queue
        // ahead of first.
        if (p->gameObject() != first) engine::DestroyImmediate(p->gameObject());
    }
    EXPECT_EQ(pool->GetInstance(nullptr, true)->gameObject(), first);
    // With nothing left in the queue, GetInstance returns null; making an extra copy is up to
    // Instantiate.
    EXPECT_EQ(pool->GetInstance(nullptr, true), nullptr);
    EXPECT_TRUE(log_.Contains("a stored copy was destroyed; skipped"));
}

TEST_F(Pools, InstantiateAsWithoutTheComponentLeavesNoCopyBehind) {
    Build({Config("c", {{"Card", 4, 0}})});
    // Plain has no pool here, so the copy made for this call has to be destroyed once the
    // component is found missing.
    EXPECT_EQ(manager.InstantiateAs<Card>(*plain), nullptr);
    EXPECT_TRUE(log_.Contains("Can not get a component from the specified type"));
    // Lets the pending destruction finish before the search by name.
    h().Step();
    EXPECT_EQ(engine::GameObject::Find("Plain(Clone)"), nullptr);
    // A pooled copy goes back to its pool instead.
    EXPECT_EQ(manager.InstantiateAs<kl::KLSingletonBase>(*card), nullptr);
    EXPECT_EQ(manager.PoolOf(*card)->Count(), 1);
    EXPECT_NE(manager.InstantiateAs<Card>(*card), nullptr);
}

TEST_F(Pools, UnknownTemplatesAreRefusedWithErrors) {
    Build({Config("c", {{"Card", 3, 0}})});
    // Plain is a registered prefab without a configured pool, so both calls have to log an error
    // and return.
    manager.PrewarmPool(*plain);
    manager.ClearPool(*plain);
    EXPECT_TRUE(log_.Contains("Can not prewarm a pool that is not defined on the config"));
    EXPECT_TRUE(log_.Contains("Can not clear a pool that is not defined on the config"));
    // Prewarming fills the pool up to its maximum: the initial count was 0 and the maximum is 3.
    manager.PrewarmPool(*card);
    EXPECT_EQ(manager.PoolOf(*card)->Count(), 3);
    manager.ClearPool(*card);
    EXPECT_EQ(manager.PoolOf(*card)->Count(), 0);
}

TEST_F(Pools, KeptObjectsAreRecordedOnceAndDestroyedAtOnce) {
    Build({});
    auto* a = engine::GameObject::Create("A");
    auto* b = engine::GameObject::Create("B");
    auto* c = engine::GameObject::Create("C");
    // The object a is passed twice but counted once, giving 3 and not 4.
    for (auto* o : {a, b, a, c}) manager.KeepAcrossScenes(o);
    EXPECT_EQ(manager.KeptObjectCount(), 3);
    engine::Ref<engine::GameObject> refA = a, refC = c;
    // Leaves a dead entry among the kept objects, which DestroyAll has to get past to reach c.
    engine::DestroyImmediate(b);
    manager.DestroyAll();
    // No frame is stepped in between, so a reference that reads false here shows that DestroyAll
    // does not defer the destruction.
    EXPECT_FALSE(refA);
    EXPECT_FALSE(refC);
    EXPECT_EQ(manager.KeptObjectCount(), 0);
}

TEST_F(Pools, MissingConfigurationsPoolNothing) {
    manager.SetConfigs({});
    // Points the resource lookup at the test's data folder, where no default configuration is
    // found. Instantiate must still work then and return an ordinary copy.
    engine::Resources::SetRootFolder(h().dataFolder());
    manager.Initialize();
    EXPECT_TRUE(log_.Contains("Could not find default config! Will not pool anything"));
    engine::GameObject* copy = manager.Instantiate(*card);
    EXPECT_EQ(copy->GetComponent<kl::PoolableObject>(), nullptr);
}

TEST_F(Pools, TheShippedConfigurationLoads) {
    // No configurations are set, so Initialize has to find the default one through the resources.
    manager.Initialize();
    EXPECT_FALSE(log_.Contains("Could not find default config!"));
}

// Counts its wake calls, which separates the accepted instance (1) from a rejected duplicate (0).
class Jukebox : public kl::KLSingleton<Jukebox> {
public:
    int wakes = 0;

protected:
    void OnSingletonAwake() override { ++wakes; }
};

class Singletons : public hub_test::HubFixture {};

TEST_F(Singletons, OneLiveInstanceNamedAfterItsType) {
    Jukebox* first = Jukebox::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->gameObject()->name(), "Jukebox");
    EXPECT_EQ(first->wakes, 1);
    EXPECT_EQ(Jukebox::Instance(), first);
    // Init creates the instance explicitly, so calling it while one is alive is an error, unlike
    // Instance, which returns the existing one.
    EXPECT_THROW(Jukebox::Init(), kl::InvalidOperationException);

    // The duplicate exists until the next step but gets no singleton wake call. The Ref reads
    // false once the object is gone, where a raw pointer could not tell.
    engine::Ref<Jukebox> copy = engine::GameObject::Create("Second")->AddComponent<Jukebox>();
    EXPECT_EQ(copy->wakes, 0);
    h().Step();
    EXPECT_FALSE(copy);
    EXPECT_EQ(Jukebox::Instance(), first);

    engine::DestroyImmediate(first->gameObject());
    Jukebox* next = Jukebox::Instance();
    EXPECT_NE(next, nullptr);
    EXPECT_NE(next, first);
}

TEST_F(Singletons, AResetDestroysThemAndNoneIsMadeWhileItRuns) {
    engine::Ref<Jukebox> first = Jukebox::Instance();
    kl::KLApp::Shutdown();
    EXPECT_FALSE(first);
    // While this flag is set, Instance returns null and logs instead of creating an object in the
    // middle of a teardown.
    kl::KLSingletonBase::SetShutdownInProgress(true);
    EXPECT_EQ(Jukebox::Instance(), nullptr);
    EXPECT_TRUE(log_.Contains("[Jukebox] Not created: the application is shutting down"));
    // The flag is static and outlives the test, so leaving it set would keep later tests from
    // creating singletons.
    kl::KLSingletonBase::SetShutdownInProgress(false);
    EXPECT_NE(Jukebox::Instance(), nullptr);
}

}  // namespace
