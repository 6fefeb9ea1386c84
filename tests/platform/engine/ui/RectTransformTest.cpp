/*
 * Checks how a RectTransform turns anchors, pivot, offsets and size into a place on the screen,
 * and how those values react to moves, resizes and new parents. The tests put elements under a
 * panel of known position and compare world corners with numbers worked out by hand. No frame is
 * stepped, so each setter must take effect by the next read. World corners run from the lower left
 * through upper left and upper right to lower right.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/RectTransform.h"

using engine::Rect;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

namespace {

void ExpectNear(Vector2 a, Vector2 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-3) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3) << what;
}

// A 400 x 200 panel with its lower-left corner at (100, 50) on the screen.
RectTransform* Panel(engine::Canvas* canvas) {
    return engine::ui::RectOf(uitest::Box("Panel", canvas->transform(), {300, 150}, {400, 200}, false));
}

}  // namespace

TEST(RectTransform, PlacesByAnchorsPivotAndSizeDelta) {
    struct Case {
        const char* what;
        Vector2 anchorMin, anchorMax, pivot, anchored, sizeDelta;
        Vector2 lowerLeft, size;  // expected, on the screen
    };
    // The size is the anchors' span of the parent plus sizeDelta: stretched with -40 gives 400 -
    // 40 = 360 by 200 - 40 = 160. The pivot lands at the anchor point plus the anchored position:
    // the upper-right case has it at (500 - 10, 250 - 20) = (490, 230), and its lower-left corner
    // 50 below and left of that.
    const Case cases[] = {
        {"centred point anchors", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 40}, {250, 130}, {100, 40}},
        {"lower-left corner, pivot lower-left", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {50, 50}, {110, 70}, {50, 50}},
        {"upper-right corner, pivot upper-right", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {50, 50}, {440, 180}, {50, 50}},
        {"stretched, inset 20", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -40}, {120, 70}, {360, 160}},
        {"stretched across, fixed height at the top", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 30}, {100, 220}, {400, 30}},
        {"half of the parent's width", {0, 0}, {0.5f, 1}, {0, 0}, {0, 0}, {0, 0}, {100, 50}, {200, 200}},
    };
    for (const auto& c : cases) {
        engine::testing::HeadlessEngine h;
        auto* canvas = engine::ui::CreateCanvas("Canvas");
        RectTransform* panel = Panel(canvas);
        RectTransform* rt = engine::ui::RectOf(engine::ui::CreateElement("Child", panel));
        // Sets all four values, so no case depends on the defaults of a new element.
        rt->SetAnchors(c.anchorMin, c.anchorMax);
        rt->SetPivot(c.pivot);
        rt->SetSizeDelta(c.sizeDelta);
        rt->SetAnchoredPosition(c.anchored);
        auto corners = rt->GetWorldCorners();
        ExpectNear(corners[0].xy(), c.lowerLeft, c.what);
        ExpectNear(rt->rect().size(), c.size, c.what);
        ExpectNear((corners[2] - corners[0]).xy(), c.size, c.what);
    }
}

TEST(RectTransform, ChildrenFollowWhenTheParentRectangleChanges) {
    engine::testing::HeadlessEngine h;
    auto* canvas = engine::ui::CreateCanvas("Canvas");
    RectTransform* panel = Panel(canvas);
    RectTransform* fill = engine::ui::RectOf(engine::ui::CreateElement("Fill", panel));
    fill->Stretch();
    RectTransform* corner = engine::ui::RectOf(engine::ui::CreateElement("Corner", panel));
    corner->SetAnchors({1, 1}, {1, 1});
    corner->SetPivot({1, 1});
    corner->SetSizeDelta({20, 20});
    corner->SetAnchoredPosition({-5, -5});
    // A grandchild of the stretched child follows it too.
    RectTransform* inner = engine::ui::RectOf(engine::ui::CreateElement("Inner", fill));
    inner->SetAnchors({1, 0}, {1, 0});
    inner->SetPivot({1, 0});
    inner->SetSizeDelta({10, 10});

    // The panel now spans 0 to 600 and 0 to 300, so the inset corner ends at (600 - 5, 300 - 5).
    panel->SetSizeDelta({600, 300});  // grows about its centre (300, 150)

    ExpectNear(fill->GetWorldCorners()[0].xy(), {0, 0}, "fill lower-left");
    ExpectNear(fill->rect().size(), {600, 300}, "fill size");
    ExpectNear(corner->GetWorldCorners()[2].xy(), {595, 295}, "corner keeps its inset");
    ExpectNear(inner->GetWorldCorners()[3].xy(), {600, 0}, "grandchild at the new lower-right");
    EXPECT_EQ(corner->anchoredPosition(), Vector2(-5, -5));
}

TEST(RectTransform, TransformPositionsAndLayoutValuesStayInStep) {
    engine::testing::HeadlessEngine h;
    auto* canvas = engine::ui::CreateCanvas("Canvas");
    RectTransform* panel = Panel(canvas);
    RectTransform* rt = engine::ui::RectOf(engine::ui::CreateElement("Child", panel));
    // Anchored positions now count from the panel's lower-left corner at (100, 50), so the world
    // position (150, 90) reads as (50, 40).
    rt->SetAnchors({0, 0}, {0, 0});

    rt->SetPosition({150, 90, 0});  // world = screen on an overlay canvas
    ExpectNear(rt->anchoredPosition(), {50, 40}, "world position moves the anchored position");
    rt->SetLocalPosition({0, 0, 0});  // the panel's pivot, its centre
    ExpectNear(rt->anchoredPosition(), {200, 100}, "local position moves the anchored position");

    // Offsets count from the anchors, which puts the corners at (100 + 10, 50 + 10) and (100 +
    // 110, 50 + 60).
    rt->SetOffsetMin({10, 10});
    rt->SetOffsetMax({110, 60});
    ExpectNear(rt->GetWorldCorners()[0].xy(), {110, 60}, "offsets place the lower-left corner");
    ExpectNear(rt->GetWorldCorners()[2].xy(), {210, 110}, "and the upper-right one");
    rt->SetOffsetMin({0, 0});
    ExpectNear(rt->GetWorldCorners()[2].xy(), {210, 110}, "moving one corner keeps the other");

    struct EdgeCase {
        RectTransform::Edge edge;
        float inset, size;
        Vector2 lowerLeft;
    };
    // Only the axis of the named edge changes; the other keeps its offset of 10. From the right, x
    // is 500 - 10 - 30 = 460; from the top, y is 250 - 5 - 40 = 205.
    const EdgeCase edges[] = {
        {RectTransform::Edge::Left, 10, 30, {110, 60}},
        {RectTransform::Edge::Right, 10, 30, {460, 60}},
        {RectTransform::Edge::Bottom, 5, 40, {110, 55}},
        {RectTransform::Edge::Top, 5, 40, {110, 205}},
    };
    for (const auto& e : edges) {
        // Resets the placement, so no case starts from what the previous one left behind.
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetOffsetMin({10, 10});
        rt->SetOffsetMax({110, 60});
        rt->SetInsetAndSizeFromParentEdge(e.edge, e.inset, e.size);
        ExpectNear(rt->GetWorldCorners()[0].xy(), e.lowerLeft, "inset from an edge");
    }
}

TEST(RectTransform, ReparentKeepsTheScreenPlaceOrTheLayoutValues) {
    engine::testing::HeadlessEngine h;
    auto* canvas = engine::ui::CreateCanvas("Canvas");
    RectTransform* a = Panel(canvas);
    RectTransform* b = engine::ui::RectOf(uitest::Box("Other", canvas->transform(), {800, 1500}, {200, 200}, false));
    RectTransform* rt = engine::ui::RectOf(uitest::Box("Item", a, {50, 50}, {20, 20}, false));
    Vector3 before = rt->position();

    // Keeping the world pose forces a new anchored position: the item stays at (150, 100), now
    // measured from the other panel's lower-left corner at (700, 1400).
    rt->SetParent(b, true);
    EXPECT_TRUE(engine::Approximately(rt->position(), before, 1e-3f)) << "world pose kept";
    ExpectNear(rt->anchoredPosition(), {150 - 700, 100 - 1400}, "anchored position follows");

    // Here the anchored position stays and the item moves: x becomes 100 - 550 = -450 and y
    // becomes 50 - 1300 = -1250.
    rt->SetParent(a, false);
    ExpectNear(rt->anchoredPosition(), {150 - 700, 100 - 1400}, "layout values kept");
    EXPECT_TRUE(engine::Approximately(rt->position(), Vector3(100 + 150 - 700, 50 + 100 - 1400, 0), 1e-3f));

    // A template instantiated under a parent lays out against that parent.
    auto prefab = engine::Prefab::Create("Badge", [](const engine::PrefabContext&) {
        auto* go = engine::ui::CreateElement("Badge");
        auto* r = engine::ui::RectOf(go);
        r->SetAnchors({1, 1}, {1, 1});
        r->SetPivot({1, 1});
        r->SetSizeDelta({30, 30});
        return go;
    });
    // The template is built without a parent, so its corner anchors only get their meaning from
    // this one, whose upper-right corner is (900, 1600).
    auto* copy = engine::Instantiate(*prefab, b);
    ExpectNear(engine::ui::RectOf(copy)->GetWorldCorners()[2].xy(), {900, 1600}, "template in the parent's corner");
}
