/*
 * Tests the engine's object model: references that turn null, deferred and immediate destruction,
 * activation, component lookups, type names, exceptions in messages and the limit of one engine at
 * a time. Small behaviours defined first act as probes, which count calls, throw, destroy
 * themselves or carry an interface. Tests build objects under a headless engine and step frames,
 * because Destroy and the per-frame messages take effect only there. Where the order of messages
 * matters, a Recorder writes them into a Journal that outlives the engine.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "EngineTestSupport.h"
#include "platform/engine/Log.h"
#include "platform/engine/Ref.h"
#include "platform/engine/TypeName.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

using engine::Behaviour;
using engine::Component;
using engine::GameObject;
using engine::Ref;
using enginetest::Journal;
using enginetest::Recorder;

namespace {

// Not derived from any engine class, so it shows that Ref and the lookups also work through a
// plain interface.
class IDropZone {
public:
    virtual ~IDropZone() = default;
    virtual int Slot() const = 0;
};

class DropZone : public Behaviour, public IDropZone {
public:
    explicit DropZone(int slot = 0) : slot_(slot) {}
    int Slot() const override { return slot_; }

private:
    int slot_;
};

class Needed : public Behaviour {};
// Adding this component alone must bring a Needed onto the same object.
class Needy : public Behaviour {
public:
    using RequiredComponents = engine::Requires<Needed>;
};

// Counts before it throws, so the counter shows how often Update was called and not how often it
// succeeded.
class Thrower : public Behaviour {
public:
    void Awake() override { throw std::runtime_error("awake failed"); }
    void Update() override {
        ++updates;
        throw std::invalid_argument("update failed");
    }
    int updates = 0;
};

class Counter : public Behaviour {
public:
    void Update() override { ++updates; }
    int updates = 0;
};

// Destroys its own object at once from inside Update, then keeps using its members.
class SelfDestroyer : public Behaviour {
public:
    void Update() override {
        engine::DestroyImmediate(gameObject());
        after = IsDestroyed() ? 1 : 2;  // still safe: memory stays until the end of the frame
    }
    int after = 0;
};

// Gives a nested type inside a template, whose full name holds "::" both inside and outside the
// angle brackets.
template <class T>
struct Outer {
    struct Inner : Behaviour {};
};

}  // namespace

TEST(Objects, RefsReadNullOnceDestroyedAndDestroyIsDeferredToTheEndOfTheFrame) {
    engine::testing::HeadlessEngine h;
    auto* parent = GameObject::Create("Parent");
    auto* child = GameObject::Create("Child", parent->transform());
    Ref<GameObject> parentRef = parent;
    Ref<DropZone> zone = child->AddComponent<DropZone>(3);
    // The interface reference is made from the component's pointer, but it must still turn null
    // when that component is destroyed.
    Ref<IDropZone> asInterface = zone.get();
    ASSERT_TRUE(asInterface);
    EXPECT_EQ(asInterface->Slot(), 3);

    engine::Destroy(parent);
    engine::Destroy(parent);  // a second call is ignored
    EXPECT_TRUE(parent->IsPendingDestroy());
    EXPECT_TRUE(parentRef) << "Destroy waits for the end of the frame";
    h.Step();
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(zone) << "children go with their parent";
    EXPECT_FALSE(asInterface);
    EXPECT_EQ(parentRef, nullptr);
    // Going through a dead reference throws, where a raw pointer would still point at the old
    // component.
    EXPECT_THROW(zone->Slot(), engine::MissingReferenceException);
    EXPECT_EQ(GameObject::Find("Child"), nullptr);
}

TEST(Objects, DestroyImmediateActsInsideTheCallAndStaysMemorySafe) {
    Journal j;
    engine::testing::HeadlessEngine h;
    auto* go = GameObject::Create("Now");
    Ref<Recorder> rec = go->AddComponent<Recorder>(&j, "r");
    h.Step();
    j.Clear();
    // Both messages are in the journal before the call returns, and the reference is null without
    // another frame.
    engine::DestroyImmediate(go);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"r.OnDisable", "r.OnDestroy"}));
    EXPECT_FALSE(rec);

    auto* self = GameObject::Create("Self")->AddComponent<SelfDestroyer>();
    Ref<SelfDestroyer> selfRef = self;
    h.Step();  // Update destroys and then writes a member: ASan watches
    EXPECT_FALSE(selfRef);
}

TEST(Objects, DestroyingAComponentLeavesTheObject) {
    Journal j;
    engine::testing::HeadlessEngine h;
    auto* go = GameObject::Create("Host");
    auto* rec = go->AddComponent<Recorder>(&j, "r");
    auto* counter = go->AddComponent<Counter>();
    // Takes effect at the end of the frame below. Only the recorder goes; its object and the
    // counter next to it remain.
    engine::Destroy(rec);
    h.Step();
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(go->GetComponent<Counter>(), counter);
    EXPECT_EQ(go->GetAllComponents().size(), 2u);  // transform and counter
    engine::LogCapture log;
    engine::Destroy(go->transform());  // refused: destroy the object instead
    h.Step();
    EXPECT_FALSE(go->IsDestroyed());
    EXPECT_TRUE(log.Contains("a transform cannot be destroyed"));
}

TEST(Objects, InactiveObjectsWakeOnFirstActivationAndDeactivationStopsRoutines) {
    Journal j;
    engine::testing::HeadlessEngine h;
    auto* go = GameObject::Create("Later");
    // Has to come before AddComponent, which would otherwise send Awake and OnEnable at once.
    go->SetActive(false);
    auto* rec = go->AddComponent<Recorder>(&j, "r");
    h.Step();
    EXPECT_TRUE(j.lines.empty()) << "nothing wakes while inactive";
    go->SetActive(true);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    h.Step();
    int steps = 0;
    // The counter is passed as a parameter because a coroutine copies its parameters into its own
    // frame. A capture would stay in the lambda object and could be gone when the routine resumes.
    auto routine = [](int* n) -> engine::Routine {
        for (;;) {
            ++*n;
            co_await engine::NextFrame{};
        }
    };
    // Runs up to the first co_await straight away, so steps is 1 before any frame.
    engine::Coroutine c = rec->StartCoroutine(routine(&steps));
    EXPECT_TRUE(c.IsRunning());
    j.Clear();
    // Deactivation stops the routine for good, so three more frames leave steps at 1.
    go->SetActive(false);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"r.OnDisable"}));
    EXPECT_FALSE(c.IsRunning());
    h.Step(3);
    EXPECT_EQ(steps, 1);
    engine::LogCapture log;
    // The refused routine does not run even its first part; the result tests as false and a line
    // is logged.
    EXPECT_FALSE(rec->StartCoroutine(routine(&steps))) << "no routine starts on an inactive host";
    EXPECT_TRUE(log.Contains("Coroutine couldn't be started because the game object 'Later' is inactive!"));
}

TEST(Objects, ParentActivationReachesChildren) {
    Journal j;
    engine::testing::HeadlessEngine h;
    auto* parent = GameObject::Create("P");
    auto* child = GameObject::Create("C", parent->transform());
    child->AddComponent<Recorder>(&j, "c");
    h.Step();
    j.Clear();
    // The child's own flag stays true, while activeInHierarchy also takes its parents into
    // account. Its component gets OnDisable and OnEnable just as if it had been switched itself.
    parent->SetActive(false);
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());
    parent->SetActive(true);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"c.OnDisable", "c.OnEnable"}));
    // A null parent makes the child a root object, so switching off P no longer reaches it.
    child->transform()->SetParent(nullptr);
    parent->SetActive(false);
    EXPECT_TRUE(child->activeInHierarchy()) << "no longer its child";
}

TEST(Objects, ComponentLookups) {
    engine::testing::HeadlessEngine h;
    auto* root = GameObject::Create("Root");
    auto* a = GameObject::Create("A", root->transform());
    auto* b = GameObject::Create("B", root->transform());
    auto* a1 = GameObject::Create("A1", a->transform());
    // The tree is Root with the children A, B and Hidden, and A1 below A. B's zone is added before
    // A1's, so the order of adding differs from the order of the tree.
    auto* zb = b->AddComponent<DropZone>(2);
    auto* za1 = a1->AddComponent<DropZone>(11);
    auto* hidden = GameObject::Create("Hidden", root->transform());
    auto* zh = hidden->AddComponent<DropZone>(9);
    hidden->SetActive(false);

    // A's whole branch is searched before B, which puts A1's zone first. Zones on inactive objects
    // are left out unless true is passed.
    EXPECT_EQ(root->GetComponentInChildren<IDropZone>(), za1) << "depth first, in child order";
    EXPECT_EQ(root->GetComponentsInChildren<DropZone>(), (std::vector<DropZone*>{za1, zb}));
    EXPECT_EQ(root->GetComponentsInChildren<DropZone>(true), (std::vector<DropZone*>{za1, zb, zh}));
    // The search upwards begins at the object itself, so A1 finds its own transform and its own
    // zone.
    EXPECT_EQ(a1->GetComponentInParent<engine::Transform>(), a1->transform());
    EXPECT_EQ(za1->GetComponentInParent<DropZone>(), za1);
    EXPECT_EQ(root->GetComponent<DropZone>(), nullptr);
    EXPECT_EQ(b->GetOrAddComponent<DropZone>(), zb);

    // Across the whole scene the age of the object decides, not the depth: B was created before
    // A1, so its zone comes first here.
    EXPECT_EQ(engine::FindObjectOfType<DropZone>(), zb) << "creation order of objects";
    EXPECT_EQ(engine::FindObjectsOfType<IDropZone>().size(), 2u);
    EXPECT_EQ(engine::FindObjectsOfType<IDropZone>(true).size(), 3u);
    engine::Destroy(b);
    h.Step();
    EXPECT_EQ(engine::FindObjectOfType<DropZone>(), za1);

    auto* needy = root->AddComponent<Needy>();
    EXPECT_NE(needy->GetComponent<Needed>(), nullptr) << "required components come first";
    engine::LogCapture log;
    // An object has exactly one transform, so the second is refused with null and a log line, not
    // an exception.
    EXPECT_EQ(root->AddComponent<engine::Transform>(), nullptr);
    EXPECT_TRUE(log.Contains("already has a transform"));
}

TEST(Objects, SimpleTypeNamesDropNamespacesAndTemplateArguments) {
    engine::testing::HeadlessEngine h;
    EXPECT_EQ(engine::TypeNameOf<engine::GameObject>(), "GameObject");
    // The argument has a "::" and brackets of its own, and none of that may end up in the result.
    EXPECT_EQ(engine::TypeNameOf<Outer<std::vector<int>>::Inner>(), "Inner");
    EXPECT_EQ(engine::TypeNameOf<std::vector<int>>(), "vector");
    // The pointer's static type is Behaviour, so "DropZone" can come only from the object's
    // run-time type.
    Behaviour* asBase = GameObject::Create("T")->AddComponent<DropZone>();
    EXPECT_EQ(asBase->TypeName(), "DropZone") << "the run-time type";
    EXPECT_EQ(engine::RuntimeTypeName(*asBase), "DropZone");
    EXPECT_EQ(asBase->name(), "T") << "a component's name is its object's";
}

TEST(Objects, AThrowingMessageIsLoggedAndEndsOnlyThatCall) {
    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
    auto* go = GameObject::Create("Mixed");
    auto* thrower = go->AddComponent<Thrower>();
    auto* counter = go->AddComponent<Counter>();
    EXPECT_TRUE(thrower->isActiveAndEnabled()) << "a failed Awake still enables";
    // A throw does not disable the component: three frames give three calls and three log lines.
    // The counter behind it on the same object is updated in each frame too.
    h.Step(3);
    EXPECT_EQ(thrower->updates, 3);
    EXPECT_EQ(counter->updates, 3);
    EXPECT_EQ(log.Count("[Thrower] exception in Awake: awake failed"), 1);
    EXPECT_EQ(log.Count("[Thrower] exception in Update: update failed"), 3);
}

TEST(Objects, OneEngineAtATimeAndANewOneAfterTheOld) {
    {
        engine::testing::HeadlessEngine first;
        GameObject::Create("Old");
        // The constructor throws while the first engine is alive, and the first stays the current
        // one until its scope ends.
        EXPECT_THROW(engine::Engine second, std::logic_error);
    }
    EXPECT_EQ(engine::Engine::Current(), nullptr);
    // Without a current engine there is nowhere to put an object, so creating one throws and does
    // not return null.
    EXPECT_THROW(GameObject::Create("Nowhere"), std::logic_error);
    // A new engine starts with none of the old one's objects, which is why "Old" is not found.
    engine::testing::HeadlessEngine again;
    EXPECT_EQ(GameObject::Find("Old"), nullptr);
    EXPECT_NE(GameObject::Create("New"), nullptr);
    EXPECT_TRUE(engine::Engine::IsMainThread());
}
