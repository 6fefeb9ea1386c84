/*
 * Drives scroll views and page snapping with simulated pointer drags on a headless engine. A
 * shared scene puts a 1800 wide content into a 600 wide view, so the content's x tells the whole
 * scroll state: 0 at the start, -1200 at the end, -600 per page. The tests drag, step frames and
 * then compare that x with the limits, the pages and the events reported. Listeners are added
 * before the first step, because the starting page is reported during it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UiTestSupport.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/input/PointerDriver.h"
#include "platform/engine/ui/LayoutGroup.h"
#include "platform/engine/ui/Mask.h"
#include "platform/engine/ui/ScrollRect.h"
#include "platform/engine/ui/ScrollSnap.h"

using engine::GameObject;
using engine::ScrollRect;
using engine::Vector2;
using uitest::Box;

namespace {

// A 600 x 600 view at the screen's centre over a 1800 x 600 content, scrolling sideways.
struct ScrollScene {
    engine::Canvas* canvas = nullptr;
    ScrollRect* scroll = nullptr;
    engine::RectTransform* content = nullptr;

    explicit ScrollScene(ScrollRect::MovementType movement, bool inertia) {
        engine::EventSystem::Ensure();
        canvas = engine::ui::CreateCanvas("Canvas");
        GameObject* view = Box("View", canvas->transform(), {540, 960}, {600, 600});
        view->AddComponent<engine::RectMask2D>();
        scroll = view->AddComponent<ScrollRect>();
        content = engine::ui::RectOf(engine::ui::CreateElement("Content", view->transform()));
        // Anchor and pivot both sit on the left edge, so x is 0 when the content's left edge meets
        // the view's. The far limit is 600 - 1800 = -1200.
        content->SetAnchors({0, 0.5f}, {0, 0.5f});
        content->SetPivot({0, 0.5f});
        content->SetSizeDelta({1800, 600});
        scroll->SetContent(content);
        scroll->SetVertical(false);
        scroll->SetMovementType(movement);
        scroll->SetInertia(inertia);
    }
    float x() const { return content->anchoredPosition().x; }
};

}  // namespace

TEST(ScrollAndSnap, ScrollViewsStopAtTheirEdgesOrSpringBack) {
    engine::testing::HeadlessEngine h;
    ScrollScene clamped(ScrollRect::MovementType::Clamped, false);
    h.Step();
    engine::testing::PointerDriver pointer(h);

    pointer.Drag({540, 960}, {740, 960}, 4);  // pulls the content's left edge into the view
    EXPECT_EQ(clamped.x(), 0) << "clamped at the start";
    // The finger travels 1540 pixels to the left, more than the 1200 the content can move, so the
    // clamp has to act.
    pointer.Drag({540, 960}, {-1000, 960}, 8);
    EXPECT_NEAR(clamped.x(), -1200, 1e-3) << "clamped at the end";
    EXPECT_NEAR(clamped.scroll->normalizedPosition().x, 1, 1e-4);
    // The normalised position runs from 0 to 1 over the hidden 1200 units, so a half is -600.
    clamped.scroll->SetHorizontalNormalizedPosition(0.5f);
    EXPECT_NEAR(clamped.x(), -600, 1e-3);
}

TEST(ScrollAndSnap, ElasticViewsSpringBackAndInertiaGlidesToAStop) {
    engine::testing::HeadlessEngine h;
    ScrollScene s(ScrollRect::MovementType::Elastic, true);
    std::vector<float> reported;
    s.scroll->onValueChanged().AddListener([&](Vector2 v) { reported.push_back(v.x); });
    h.Step();
    engine::testing::PointerDriver pointer(h);

    // The pointer stays down after the drag, so the overshoot can be read before the spring
    // starts. Without resistance the content would have followed the full 300 pixels.
    pointer.DragAndHold({540, 960}, {840, 960}, 3);
    float pulled = s.x();
    EXPECT_GT(pulled, 0) << "pulled past the start";
    EXPECT_LT(pulled, 300) << "with resistance";
    pointer.Release({840, 960});
    h.Step(120);
    EXPECT_NEAR(s.x(), 0, 0.5) << "sprung back after release";
    EXPECT_FALSE(reported.empty());

    // A flick: the content goes on after the finger, slower each frame, and stops.
    s.scroll->SetMovementType(ScrollRect::MovementType::Unrestricted);
    pointer.Drag({800, 960}, {500, 960}, 3);
    float atRelease = s.x();
    h.Step();
    // The content moves left, so x falls. With a release at -300 and frames at -320 and -335,
    // first is 20 and second is -15; the sign of second is therefore turned before the two are
    // compared.
    float first = atRelease - s.x();
    h.Step();
    float second = s.x() - (atRelease - first);
    EXPECT_GT(first, 0);
    EXPECT_LT(-second, first) << "slowing down";
    h.Step(600);
    // The speed must reach exactly zero and not just shrink, otherwise the content would creep on
    // in the five frames that follow.
    EXPECT_EQ(s.scroll->velocity(), Vector2(0, 0));
    float rest = s.x();
    h.Step(5);
    EXPECT_EQ(s.x(), rest);
}

TEST(ScrollAndSnap, PagesSnapToTheSwipeAndReportEachChange) {
    struct Case {
        const char* what;
        Vector2 from, to;
        int moves;
        int expectedPage;
    };
    // Both short drags end far nearer to page 0 than to page 1: 60 pixels in six moves and 80 in
    // one. What separates them is speed, which carries the second one to the next page.
    const Case cases[] = {
        {"a long swipe left goes to the next page", {800, 960}, {500, 960}, 6, 1},
        {"a short drag comes back", {540, 960}, {480, 960}, 6, 0},
        {"a short, fast flick goes on", {600, 960}, {520, 960}, 1, 1},
        {"a swipe right on the first page stays", {300, 960}, {800, 960}, 6, 0},
    };
    for (const auto& c : cases) {
        engine::testing::HeadlessEngine h;
        ScrollScene s(ScrollRect::MovementType::Elastic, true);
        auto* layout = s.content->gameObject()->AddComponent<engine::HorizontalLayoutGroup>();
        // The layout leaves the children's widths alone, so the pages stay 600 wide and stand side
        // by side, page n at x = -600 * n. Their positions of (0, 0) are replaced by the layout.
        layout->SetChildControlWidth(false);
        layout->SetChildForceExpandWidth(false);
        for (int i = 0; i < 3; ++i) {
            engine::ui::RectOf(Box("Page" + std::to_string(i), s.content, {0, 0}, {600, 600}, false));
        }
        auto* snap = s.scroll->gameObject()->AddComponent<engine::ScrollSnap>();
        std::vector<int> pages;
        snap->onPageChanged().AddListener([&](int p) { pages.push_back(p); });
        h.Step();
        EXPECT_EQ(pages, std::vector<int>{0}) << c.what << ": the first page is reported at start";
        EXPECT_EQ(snap->pageCount(), 3);

        engine::testing::PointerDriver(h).Drag(c.from, c.to, c.moves);
        // The target page is known as soon as the finger lifts; the slide towards it takes the
        // frames stepped afterwards.
        EXPECT_EQ(snap->currentPage(), c.expectedPage) << c.what;
        h.Step(60);
        EXPECT_FALSE(snap->isSnapping()) << c.what;
        EXPECT_NEAR(s.x(), -600.0f * c.expectedPage, 0.5) << c.what;
        std::vector<int> expectedReports{0};
        // Page 0 was already reported at the start, so coming back to it adds no second report.
        if (c.expectedPage != 0) expectedReports.push_back(c.expectedPage);
        EXPECT_EQ(pages, expectedReports) << c.what;
    }
}

TEST(ScrollAndSnap, GoingToAPageIsClampedAndCanBeImmediate) {
    engine::testing::HeadlessEngine h;
    ScrollScene s(ScrollRect::MovementType::Elastic, true);
    auto* grid = s.content->gameObject()->AddComponent<engine::GridLayoutGroup>();
    // The grid's cell size replaces the 10 x 10 of the boxes, and a single row gives the same
    // three pages of 600 as a horizontal layout.
    grid->SetCellSize({600, 600});
    grid->SetConstraint(engine::GridLayoutGroup::Constraint::FixedRowCount);
    grid->SetConstraintCount(1);
    for (int i = 0; i < 3; ++i) Box("Page" + std::to_string(i), s.content, {0, 0}, {10, 10}, false);
    auto* snap = s.scroll->gameObject()->AddComponent<engine::ScrollSnap>();
    snap->SetStartingPage(1);
    std::vector<int> pages;
    snap->onPageChanged().AddListener([&](int p) { pages.push_back(p); });
    h.Step();
    EXPECT_EQ(pages, std::vector<int>{1});
    EXPECT_NEAR(s.x(), -600, 1e-3);

    // There are three pages, so 7 is clamped to index 2. The move is immediate, and x is right
    // without a frame step.
    snap->GoToPage(7, false);
    EXPECT_EQ(snap->currentPage(), 2);
    EXPECT_NEAR(s.x(), -1200, 1e-3);
    snap->PreviousPage();
    EXPECT_TRUE(snap->isSnapping());
    h.Step(30);
    EXPECT_NEAR(s.x(), -600, 1e-3);
    // The clamped jump is reported with the page really reached, 2, and not with the 7 asked for.
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(snap->NearestPage(), 1);
}
