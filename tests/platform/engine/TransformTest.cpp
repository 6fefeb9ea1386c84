/*
 * Exercises the transform hierarchy on a headless engine: how a child's world pose is built from
 * its parent's and inverted again, what reparenting keeps, how siblings are ordered and which
 * parents are refused. Each test builds its own small tree of game objects, changes it through the
 * transforms and reads the poses, names or log lines back. Stepping frames is not needed, because
 * the changes show at once.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

using engine::GameObject;
using engine::Transform;
using engine::Vector3;

namespace {
// One parent pose and one child offset with the world position they must give. The parent's scale
// applies first, then its rotation in degrees, then its position. In the last row {1, 0} scales to
// {2, 0}, turns by 180 to {-2, 0} and moves by {5, 5} to {3, 5}.
struct PoseCase {
    const char* what;
    Vector3 parentPosition;
    float parentRotation;
    Vector3 parentScale;
    Vector3 childLocal;
    Vector3 expectedWorld;
};
}  // namespace

TEST(Transforms, WorldPositionsComposeParentPoses) {
    engine::testing::HeadlessEngine h;
    const PoseCase cases[] = {
        {"translation", {10, 20, 1}, 0, {1, 1, 1}, {1, 2, 3}, {11, 22, 4}},
        {"rotation", {0, 0}, 90, {1, 1, 1}, {1, 0}, {0, 1}},
        {"scale", {0, 0}, 0, {2, 3, 1}, {1, 1}, {2, 3}},
        {"all", {5, 5}, 180, {2, 2, 1}, {1, 0}, {3, 5}},
    };
    for (const auto& c : cases) {
        auto* parent = GameObject::Create("P");
        parent->transform()->SetPosition(c.parentPosition);
        parent->transform()->SetRotation(c.parentRotation);
        parent->transform()->SetLocalScale(c.parentScale);
        auto* child = GameObject::Create("C", parent->transform());
        child->transform()->SetLocalPosition(c.childLocal);
        EXPECT_TRUE(engine::Approximately(child->transform()->position(), c.expectedWorld)) << c.what;
        // Writing the world position has to run the same steps backwards and land on the local
        // offset the row began with.
        child->transform()->SetPosition(c.expectedWorld);
        EXPECT_TRUE(engine::Approximately(child->transform()->localPosition(), c.childLocal)) << c.what << " (inverse)";
    }
}

TEST(Transforms, SetParentKeepsWorldOrLocalPose) {
    engine::testing::HeadlessEngine h;
    auto* a = GameObject::Create("A");
    a->transform()->SetPosition({10, 0});
    a->transform()->SetRotation(45);
    a->transform()->SetLocalScale({2, 2, 1});
    auto* b = GameObject::Create("B");
    b->transform()->SetPosition({12, 3});
    b->transform()->SetRotation(50);

    // Keeping the world pose means rewriting the local one: the rotation becomes 50 - 45 = 5, and
    // the scale 1 / 2 = 0.5 to cancel the parent's doubling.
    b->transform()->SetParent(a->transform(), true);
    EXPECT_TRUE(engine::Approximately(b->transform()->position(), {12, 3}));
    EXPECT_NEAR(b->transform()->rotation(), 50, 1e-3);
    EXPECT_NEAR(b->transform()->localRotation(), 5, 1e-3);
    EXPECT_TRUE(engine::Approximately(b->transform()->lossyScale(), {1, 1, 1}));
    EXPECT_TRUE(engine::Approximately(b->transform()->localScale(), {0.5f, 0.5f, 1}));

    auto* c = GameObject::Create("C");
    c->transform()->SetLocalPosition({1, 0});
    // With false the local values stay as they are, so the object moves in the world.
    c->transform()->SetParent(a->transform(), false);
    EXPECT_TRUE(engine::Approximately(c->transform()->localPosition(), {1, 0}));
    EXPECT_FLOAT_EQ(a->transform()->localRotation(), 45);
    a->transform()->SetRotation(-90);
    EXPECT_FLOAT_EQ(a->transform()->rotation(), 270) << "angles read in [0, 360)";
}

TEST(Transforms, ChildrenAreOrderedAndCyclesAreRefused) {
    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
    auto* root = GameObject::Create("Root");
    auto* a = GameObject::Create("A", root->transform());
    auto* b = GameObject::Create("B", root->transform());
    auto* c = GameObject::Create("C", root->transform());
    auto names = [root] {
        std::string s;
        for (Transform* t : root->transform()->children()) s += t->gameObject()->name();
        return s;
    };
    EXPECT_EQ(names(), "ABC");
    c->transform()->SetAsFirstSibling();
    EXPECT_EQ(names(), "CAB");
    c->transform()->SetAsLastSibling();
    // The order before this call is A, B, C. The index counts after A has been taken out, so A
    // lands between B and C.
    a->transform()->SetSiblingIndex(1);
    EXPECT_EQ(names(), "BAC");
    EXPECT_EQ(c->transform()->GetSiblingIndex(), 2);
    EXPECT_EQ(root->transform()->GetChild(0), b->transform());
    EXPECT_EQ(root->transform()->GetChild(5), nullptr);
    GameObject::Create("Deep", b->transform());
    EXPECT_EQ(root->transform()->Find("B/Deep")->gameObject()->name(), "Deep");
    EXPECT_EQ(root->transform()->Find("B/None"), nullptr);

    // B is a child of Root, so this would close a loop. The call leaves Root without a parent and
    // logs the refusal.
    root->transform()->SetParent(b->transform());
    EXPECT_EQ(root->transform()->parent(), nullptr);
    EXPECT_TRUE(log.Contains("its own descendant"));

    // Roots are ordered within their scene too.
    auto* r2 = GameObject::Create("R2");
    r2->transform()->SetAsFirstSibling();
    EXPECT_EQ(engine::SceneManager::GetActiveScene().GetRootGameObjects().front(), r2);
    root->transform()->DetachChildren();
    EXPECT_EQ(root->transform()->childCount(), 0);
    EXPECT_EQ(a->transform()->parent(), nullptr);
}

TEST(Transforms, ReparentingTellsTheSubtree) {
    // The journal is declared before the engine so that it outlives the recorders that hold its
    // address.
    enginetest::Journal j;
    engine::testing::HeadlessEngine h;
    auto* a = GameObject::Create("A");
    auto* b = GameObject::Create("B");
    auto* child = GameObject::Create("Child", b->transform());
    b->AddComponent<enginetest::Recorder>(&j, "b");
    child->AddComponent<enginetest::Recorder>(&j, "child");
    // Drops whatever the recorders wrote while being added, leaving only the lines caused by the
    // reparenting. The moved object is told before its child.
    j.Clear();
    b->transform()->SetParent(a->transform());
    EXPECT_EQ(j.lines, (std::vector<std::string>{"b.ParentChanged", "child.ParentChanged"}));
}
