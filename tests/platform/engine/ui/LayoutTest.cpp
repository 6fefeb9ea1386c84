/*
 * Checks where layout groups put their children, how large they make them, and how much work a
 * change causes. Every test builds a canvas with panels, groups and child boxes in a headless
 * engine, then runs layout by stepping a frame or by an immediate rebuild. Only after that are the
 * rectangles read back, through Corners and Sizes or directly. Coordinates run upwards, so the
 * first child of a column has the largest y.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "UiTestSupport.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/ui/LayoutGroup.h"
#include "platform/engine/ui/Screen.h"
#include "platform/engine/ui/Text.h"

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using uitest::Box;

namespace {

// Lower-left corners of the children, relative to the parent's lower-left corner.
std::vector<Vector2> Corners(RectTransform* parent) {
    std::vector<Vector2> out;
    Vector2 origin = parent->GetWorldCorners()[0].xy();
    for (engine::Transform* t : parent->children()) {
        auto* rt = engine::ui::RectOf(t->gameObject());
        if (rt && t->gameObject()->activeSelf()) out.push_back(rt->GetWorldCorners()[0].xy() - origin);
    }
    return out;
}

// Takes each child that has a rectangle, active or not, while Corners drops the inactive ones. The
// two lists match index by index only when no child is hidden.
std::vector<Vector2> Sizes(RectTransform* parent) {
    std::vector<Vector2> out;
    for (engine::Transform* t : parent->children()) {
        if (auto* rt = engine::ui::RectOf(t->gameObject())) out.push_back(rt->rect().size());
    }
    return out;
}

// The position is the panel's centre on the canvas; it does not affect the expected corners, which
// are measured from the panel itself.
RectTransform* Panel(engine::Canvas* canvas, Vector2 size) {
    return engine::ui::RectOf(Box("Panel", canvas->transform(), {540, 960}, size, false));
}

}  // namespace

TEST(Layout, RowsAndColumnsPlaceTheirChildren) {
    using Setup = std::function<void(engine::HorizontalOrVerticalLayoutGroup*)>;
    struct Case {
        const char* what;
        bool vertical;
        Setup setup;
        std::vector<Vector2> corners, sizes;
    };
    // Switches off whatever would resize the children, so they keep the sizes given to Box. The
    // settings start switched on, which the case that shares the width relies on.
    auto fixed = [](engine::HorizontalOrVerticalLayoutGroup* g) {
        g->SetChildControlWidth(false);
        g->SetChildControlHeight(false);
        g->SetChildForceExpandWidth(false);
        g->SetChildForceExpandHeight(false);
    };
    // A 400 x 200 panel; children of 50 x 40, 100 x 40 and 60 x 80.
    const Case cases[] = {
        {"row of fixed sizes, upper left",
         false,
         [&](auto* g) {
             // Padding 5 at the left and top and spacing 10 give x 5, 5 + 50 + 10 = 65 and 65 +
             // 100 + 10 = 175. Children hang from the top, so the tall one has y 200 - 5 - 80 =
             // 115.
             fixed(g);
             g->SetSpacing(10);
             g->SetPadding({5, 0, 5, 0});
         },
         {{5, 155}, {65, 155}, {175, 115}},
         {{50, 40}, {100, 40}, {60, 80}}},
        {"row centred",
         false,
         [&](auto* g) {
             // The children are 210 wide together, so the row starts at (400 - 210) / 2 = 95. Each
             // child is centred by its own height, as in (200 - 80) / 2 = 60.
             fixed(g);
             g->SetChildAlignment(engine::TextAnchor::MiddleCenter);
         },
         {{95, 80}, {145, 80}, {245, 60}},
         {{50, 40}, {100, 40}, {60, 80}}},
        {"row reversed",
         false,
         [&](auto* g) {
             // C now comes first at x 0, then B at 60 and A at 160. The corners are still listed
             // as A, B, C, because the hierarchy is not reversed.
             fixed(g);
             g->SetReverseArrangement(true);
         },
         {{160, 160}, {60, 160}, {0, 120}},
         {{50, 40}, {100, 40}, {60, 80}}},
        {"row sharing the width",
         false,
         [&](auto* g) {
             // Width control and expansion stay at their defaults, so each child gets 400 / 3 =
             // 133.333 whatever its own width.
             g->SetChildControlHeight(false);
             g->SetChildForceExpandHeight(false);
         },
         {{0, 160}, {133.333f, 160}, {266.667f, 120}},
         {{133.333f, 40}, {133.333f, 40}, {133.333f, 80}}},
        {"column of fixed sizes, spacing 20",
         true,
         [&](auto* g) {
             fixed(g);
             g->SetSpacing(20);
         },
         {{0, 160}, {0, 100}, {0, 0}},
         {{50, 40}, {100, 40}, {60, 80}}},
        {"column stretched across",
         true,
         [&](auto* g) {
             // The width settings must come after fixed, which would turn them off again.
             fixed(g);
             g->SetChildControlWidth(true);
             g->SetChildForceExpandWidth(true);
         },
         {{0, 160}, {0, 120}, {0, 40}},
         {{400, 40}, {400, 40}, {400, 80}}},
    };
    for (const auto& c : cases) {
        engine::testing::HeadlessEngine h;
        auto* canvas = engine::ui::CreateCanvas("Canvas");
        RectTransform* panel = Panel(canvas, {400, 200});
        engine::HorizontalOrVerticalLayoutGroup* group = nullptr;
        if (c.vertical) {
            group = panel->gameObject()->AddComponent<engine::VerticalLayoutGroup>();
        } else {
            group = panel->gameObject()->AddComponent<engine::HorizontalLayoutGroup>();
        }
        c.setup(group);
        Box("A", panel, {0, 0}, {50, 40}, false);
        Box("B", panel, {0, 0}, {100, 40}, false);
        Box("C", panel, {0, 0}, {60, 80}, false);
        h.Step();  // laid out in the frame's layout phase
        auto corners = Corners(panel);
        auto sizes = Sizes(panel);
        // Stops the test on a mismatch, because the loop below indexes the expected lists by the
        // actual count.
        ASSERT_EQ(corners.size(), c.corners.size()) << c.what;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            EXPECT_NEAR(corners[i].x, c.corners[i].x, 1e-2) << c.what << " child " << i;
            EXPECT_NEAR(corners[i].y, c.corners[i].y, 1e-2) << c.what << " child " << i;
            EXPECT_NEAR(sizes[i].x, c.sizes[i].x, 1e-2) << c.what << " child " << i;
            EXPECT_NEAR(sizes[i].y, c.sizes[i].y, 1e-2) << c.what << " child " << i;
        }
    }
}

TEST(Layout, LayoutElementsAndIgnoredChildren) {
    engine::testing::HeadlessEngine h;
    auto* canvas = engine::ui::CreateCanvas("Canvas");
    RectTransform* panel = Panel(canvas, {400, 100});
    auto* row = panel->gameObject()->AddComponent<engine::HorizontalLayoutGroup>();
    // With expansion on, A would take a share of the spare width too and not stay at 100.
    row->SetChildForceExpandWidth(false);
    auto* a = Box("A", panel, {0, 0}, {10, 10}, false)->AddComponent<engine::LayoutElement>();
    a->SetPreferredWidth(100);
    auto* b = Box("B", panel, {0, 0}, {10, 10}, false)->AddComponent<engine::LayoutElement>();
    // B is the only flexible child, so on top of its minimum it gets the remaining 400 - 100 - 50
    // = 250.
    b->SetMinWidth(50);
    b->SetFlexibleWidth(1);
    GameObject* floating = Box("Floating", panel, {300, 50}, {20, 20}, false);
    floating->AddComponent<engine::LayoutElement>()->SetIgnoreLayout(true);
    GameObject* hidden = Box("Hidden", panel, {0, 0}, {10, 10}, false);
    hidden->SetActive(false);
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(panel);

    EXPECT_NEAR(engine::ui::RectOf(a)->rect().width, 100, 1e-3);
    EXPECT_NEAR(engine::ui::RectOf(b)->rect().width, 300, 1e-3) << "the flexible child takes what is left";
    EXPECT_NEAR(engine::ui::RectOf(b)->GetWorldCorners()[0].x - panel->GetWorldCorners()[0].x, 100, 1e-3);
    EXPECT_EQ(engine::ui::RectOf(floating)->anchoredPosition(), Vector2(300, 50)) << "ignored by the layout";
    // Axis 0 is the width. B has no preferred width set, so its minimum counts: 100 + 50 = 150,
    // with nothing added for the ignored and inactive children.
    EXPECT_NEAR(engine::LayoutUtility::GetPreferredSize(panel, 0), 150, 1e-3);
}

TEST(Layout, GridsFillCellsInOrderAndFittersSizeTheContent) {
    struct Case {
        const char* what;
        engine::GridLayoutGroup::Corner corner;
        engine::GridLayoutGroup::Axis axis;
        engine::GridLayoutGroup::Constraint constraint;
        int count;
        std::vector<Vector2> corners;  // of the first four children
    };
    using G = engine::GridLayoutGroup;
    // A 350 wide panel of 100 x 100 cells with 10 spacing: three columns fit.
    const Case cases[] = {
        {"rows from the upper left",
         G::Corner::UpperLeft,
         G::Axis::Horizontal,
         G::Constraint::Flexible,
         0,
         {{0, 300}, {110, 300}, {220, 300}, {0, 190}}},
        {"rows from the upper right",
         G::Corner::UpperRight,
         G::Axis::Horizontal,
         G::Constraint::Flexible,
         0,
         {{220, 300}, {110, 300}, {0, 300}, {220, 190}}},
        {"columns from the lower left",
         G::Corner::LowerLeft,
         G::Axis::Vertical,
         G::Constraint::Flexible,
         0,
         {{0, 80}, {0, 190}, {0, 300}, {110, 80}}},
        {"two fixed columns",
         G::Corner::UpperLeft,
         G::Axis::Horizontal,
         G::Constraint::FixedColumnCount,
         2,
         {{0, 300}, {110, 300}, {0, 190}, {110, 190}}},
    };
    // Three cells need 3 * 100 + 2 * 10 = 320 and a fourth would need 430, so three fit each way.
    // The block stays at the panel's upper left whatever the start corner: from the upper right
    // the first cell has x 320 - 100 = 220, from the lower left it has y 400 - 320 = 80.
    for (const auto& c : cases) {
        engine::testing::HeadlessEngine h;
        auto* canvas = engine::ui::CreateCanvas("Canvas");
        RectTransform* panel = Panel(canvas, {350, 400});
        auto* grid = panel->gameObject()->AddComponent<G>();
        grid->SetCellSize({100, 100});
        grid->SetSpacing({10, 10});
        grid->SetStartCorner(c.corner);
        grid->SetStartAxis(c.axis);
        grid->SetConstraint(c.constraint);
        if (c.count > 0) grid->SetConstraintCount(c.count);
        // Boxes of 7 by 7 differ from the cell size, so the size check below shows that the grid
        // resizes its children.
        for (int i = 0; i < 5; ++i) Box("Cell" + std::to_string(i), panel, {0, 0}, {7, 7}, false);
        h.Step();
        auto corners = Corners(panel);
        for (std::size_t i = 0; i < c.corners.size(); ++i) {
            EXPECT_NEAR(corners[i].x, c.corners[i].x, 1e-2) << c.what << " cell " << i;
            EXPECT_NEAR(corners[i].y, c.corners[i].y, 1e-2) << c.what << " cell " << i;
        }
        EXPECT_EQ(Sizes(panel)[4], Vector2(100, 100)) << c.what;
    }

    // A list that grows with its items: the fitter sizes it to the column's preferred height.
    engine::testing::HeadlessEngine h;
    auto* canvas = engine::ui::CreateCanvas("Canvas");
    RectTransform* list = Panel(canvas, {300, 10});
    auto* column = list->gameObject()->AddComponent<engine::VerticalLayoutGroup>();
    column->SetSpacing(5);
    column->SetPadding({0, 0, 10, 10});
    list->gameObject()->AddComponent<engine::ContentSizeFitter>()->SetVerticalFit(
        engine::ContentSizeFitter::FitMode::PreferredSize);
    for (int i = 0; i < 4; ++i) {
        Box("Item" + std::to_string(i), list, {0, 0}, {10, 10}, false)
            ->AddComponent<engine::LayoutElement>()
            ->SetPreferredHeight(50);
    }
    h.Step();
    // Two paddings, four items and three gaps make 235, far from the initial 10. The fifth item
    // brings its height and one more gap, which makes 290.
    EXPECT_NEAR(list->rect().height, 10 + 4 * 50 + 3 * 5 + 10, 1e-3);
    Box("Item4", list, {0, 0}, {10, 10}, false)->AddComponent<engine::LayoutElement>()->SetPreferredHeight(50);
    h.Step();
    EXPECT_NEAR(list->rect().height, 10 + 5 * 50 + 4 * 5 + 10, 1e-3) << "a new item counts in the next frame";
}

TEST(Layout, TextsAndImagesGiveTheirPreferredSizes) {
    engine::testing::HeadlessEngine h;
    auto* canvas = engine::ui::CreateCanvas("Canvas");
    RectTransform* panel = Panel(canvas, {1000, 200});
    auto* row = panel->gameObject()->AddComponent<engine::HorizontalLayoutGroup>();
    row->SetChildForceExpandWidth(false);
    auto* text = engine::ui::CreateElement("Label", panel)->AddComponent<engine::Text>("<color=red>Hello</color>");
    text->SetFontSize(20);
    auto* img = Box("Icon", panel, {0, 0}, {10, 10})->GetComponent<engine::Image>();
    img->SetSprite(engine::Sprite::Create(std::make_shared<engine::Texture2D>(64, 32)));
    h.Step();
    EXPECT_NEAR(text->rectTransform()->rect().width, 5 * 20 * engine::TextMetrics::FONT_ADVANCE, 1e-3)
        << "measured without markup";
    EXPECT_NEAR(img->rectTransform()->rect().width, 64, 1e-3);

    // One font size per character gives 5 * 20 = 100 for the visible letters. The tags must be
    // gone before the measurer is called, or they would count too.
    engine::TextMetrics::SetMeasurer(
        [](std::string_view t, float size, engine::FontStyle) { return Vector2(static_cast<float>(t.size()) * size, size); });
    h.Step();
    EXPECT_NEAR(text->rectTransform()->rect().width, 100, 1e-3) << "a backend's measurer is used";
}

// Layout runs only for what changed: steady frames lay nothing out, and a change lays out the
// chain of layout groups it reaches, with the same result as laying out everything.
TEST(Layout, OnlyWhatChangedIsLaidOutAgain) {
    // The scene has three separate parts: a row with three labels, a column with three cells, and
    // a plain box with one child and no layout group.
    engine::testing::HeadlessEngine h;
    auto* canvas = engine::ui::CreateCanvas("Canvas");
    RectTransform* rowPanel = engine::ui::RectOf(Box("Row", canvas->transform(), {270, 800}, {500, 60}, false));
    auto* row = rowPanel->gameObject()->AddComponent<engine::HorizontalLayoutGroup>();
    row->SetChildForceExpandWidth(false);
    row->SetChildForceExpandHeight(false);
    std::vector<engine::Text*> labels;
    for (const char* name : {"A", "B", "C"}) {
        labels.push_back(engine::ui::CreateElement(name, rowPanel)->AddComponent<engine::Text>("ab"));
    }
    RectTransform* columnPanel = engine::ui::RectOf(Box("Column", canvas->transform(), {270, 400}, {200, 300}, false));
    auto* column = columnPanel->gameObject()->AddComponent<engine::VerticalLayoutGroup>();
    column->SetChildControlHeight(false);
    column->SetChildForceExpandHeight(false);
    std::vector<GameObject*> cells;
    for (const char* name : {"X", "Y", "Z"}) cells.push_back(Box(name, columnPanel, {0, 0}, {200, 40}, false));
    RectTransform* free = engine::ui::RectOf(Box("Free", canvas->transform(), {100, 100}, {80, 80}, false));
    GameObject* loose = Box("Loose", free, {40, 40}, {20, 20}, false);
    h.Step();

    std::uint64_t seen = engine::LayoutRebuilder::ElementsLaidOut();
    // Returns the elements laid out since its last call and moves the baseline forward. Each call
    // uses up the count, so a skipped check would add its elements to the next one.
    auto laidOut = [&] {
        const std::uint64_t now = engine::LayoutRebuilder::ElementsLaidOut();
        return static_cast<int>(now - std::exchange(seen, now));
    };
    auto x = [](engine::Component* c) { return engine::ui::RectOf(c->gameObject())->GetWorldCorners()[0].x; };
    auto y = [](GameObject* go) { return engine::ui::RectOf(go)->GetWorldCorners()[0].y; };
    h.Step(3);
    EXPECT_EQ(laidOut(), 0) << "a steady frame lays nothing out";

    const float cBefore = x(labels[2]);
    // The second call sets the text the label already has, and the row is still laid out just
    // once.
    labels[1]->SetText("abcd");
    labels[1]->SetText("abcd");
    h.Step();
    EXPECT_EQ(laidOut(), 4) << "the row and its three labels";
    EXPECT_NEAR(x(labels[2]) - cBefore, 2 * engine::Text::DEFAULT_FONT_SIZE * engine::TextMetrics::FONT_ADVANCE, 1e-3);

    const float zBefore = y(cells[2]);
    cells[0]->SetActive(false);
    h.Step();
    // No spacing is set, so hiding X lifts Z by exactly X's height of 40.
    EXPECT_EQ(laidOut(), 3) << "the column and the two cells left in it";
    EXPECT_NEAR(y(cells[2]) - zBefore, 40, 1e-3) << "the last cell moved up";

    // The row owns its labels' positions, so moving one lays out the whole row again and puts A
    // back at the left edge. Loose has no layout group above it and keeps its new place.
    engine::ui::RectOf(labels[0])->SetAnchoredPosition({999, 999});
    engine::ui::RectOf(loose)->SetAnchoredPosition({10, 10});
    h.Step();
    EXPECT_EQ(laidOut(), 4) << "a moved label goes back; a moved loose element is not the layout's";
    EXPECT_NEAR(x(labels[0]), rowPanel->GetWorldCorners()[0].x, 1e-3);
    EXPECT_EQ(engine::ui::RectOf(loose)->anchoredPosition(), Vector2(10, 10));

    // Only the resize may show up in the count; writing back the current spacing must not mark the
    // column.
    free->SetSizeDelta({90, 90});
    column->SetSpacing(column->spacing());
    h.Step();
    EXPECT_EQ(laidOut(), 2) << "the resized element and its child; an unchanged setting changes nothing";

    // Marking one label reaches up to the row that places it, so its siblings are laid out too.
    engine::LayoutRebuilder::MarkLayoutForRebuild(labels[2]->rectTransform());
    h.Step();
    EXPECT_EQ(laidOut(), 4) << "asked for by hand";

    // A new resolution reaches all three parts in one frame, and the frame after it must be quiet
    // again.
    engine::Screen::SetResolution(600, 1000);
    h.Step();
    EXPECT_EQ(laidOut(), 10) << "a new screen size: everything under the canvas";
    h.Step();
    EXPECT_EQ(laidOut(), 0);
}
