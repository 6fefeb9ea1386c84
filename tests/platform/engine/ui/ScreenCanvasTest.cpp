/*
 * Checks the screen-facing side of the UI on a headless engine: canvas scaling, screen change
 * events, camera mapping, object bounds and sorting layers. Screen is global state that a new
 * engine resets, so each test, and each scaler case, builds its own engine before touching it.
 * Expected positions are worked out by hand from the resolution, mostly the default 1080 x 1920,
 * and compared with small tolerances. Changes to the screen are expected to reach canvases without
 * a frame step.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UiTestSupport.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/ui/BoxCollider2D.h"
#include "platform/engine/ui/Camera.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasScaler.h"
#include "platform/engine/ui/Screen.h"
#include "platform/engine/ui/SortingLayer.h"
#include "platform/engine/ui/SpriteRenderer.h"
#include "platform/engine/ui/TextMesh.h"

using engine::Rect;
using engine::Screen;
using engine::Vector2;
using engine::Vector3;

TEST(ScreenCanvas, RootCanvasCoversTheScreenThroughItsScaler) {
    using Scaler = engine::CanvasScaler;
    struct Case {
        const char* what;
        int w, h;
        Scaler::ScaleMode mode;
        Scaler::ScreenMatchMode match;
        float matchValue;
        float expectedScale;
    };
    // With the reference of 540 x 1280 the width ratio is 1080 / 540 = 2 and the height ratio 1920
    // / 1280 = 1.5. Halfway gives the geometric mean, sqrt(2 * 1.5), about 1.732, and not the
    // average of 1.75.
    const Case cases[] = {
        {"constant pixel size", 1080, 1920, Scaler::ScaleMode::ConstantPixelSize, Scaler::ScreenMatchMode::Expand, 0, 1},
        {"match width", 1080, 1920, Scaler::ScaleMode::ScaleWithScreenSize, Scaler::ScreenMatchMode::MatchWidthOrHeight, 0, 2},
        {"match height", 1080, 1920, Scaler::ScaleMode::ScaleWithScreenSize, Scaler::ScreenMatchMode::MatchWidthOrHeight, 1,
         1920.0f / 1280.0f},
        {"halfway, logarithmic", 1080, 1920, Scaler::ScaleMode::ScaleWithScreenSize, Scaler::ScreenMatchMode::MatchWidthOrHeight,
         0.5f, std::sqrt(2.0f * 1.5f)},
        {"expand takes the smaller ratio", 1080, 1920, Scaler::ScaleMode::ScaleWithScreenSize, Scaler::ScreenMatchMode::Expand, 0,
         1.5f},
        {"shrink takes the larger ratio", 1080, 1920, Scaler::ScaleMode::ScaleWithScreenSize, Scaler::ScreenMatchMode::Shrink, 0,
         2},
    };
    for (const auto& c : cases) {
        engine::testing::HeadlessEngine h;
        Screen::SetResolution(c.w, c.h);
        auto* canvas = engine::ui::CreateCanvas("Canvas");
        auto* scaler = canvas->gameObject()->AddComponent<Scaler>();
        scaler->SetReferenceResolution({540, 1280});
        scaler->SetScreenMatchMode(c.match);
        scaler->SetMatchWidthOrHeight(c.matchValue);
        scaler->SetUiScaleMode(c.mode);
        EXPECT_NEAR(canvas->scaleFactor(), c.expectedScale, 1e-4) << c.what;
        auto* rt = canvas->rectTransform();
        // The canvas is measured in scaled units: at scale 2 its width is 1080 / 2 = 540, which
        // the scale brings back to 1080 pixels in the world corners below.
        EXPECT_NEAR(rt->sizeDelta().x, c.w / c.expectedScale, 1e-2) << c.what;
        auto corners = rt->GetWorldCorners();
        EXPECT_TRUE(engine::Approximately(corners[0], Vector3(0, 0, 0), 1e-2f)) << c.what;
        // Corner 0 is the lower left and corner 2 the upper right, so these two pin the whole
        // rectangle to the screen.
        EXPECT_TRUE(engine::Approximately(corners[2], Vector3(static_cast<float>(c.w), static_cast<float>(c.h), 0), 1e-2f))
            << c.what;
    }
}

TEST(ScreenCanvas, ScreenChangesRefitCanvasesAtOnceAndAreAnnouncedOnce) {
    engine::testing::HeadlessEngine h;
    int raised = 0;
    auto sub = Screen::sizeChanged().Subscribe([&] { ++raised; });
    auto* canvas = engine::ui::CreateCanvas("Canvas");
    auto* bar = engine::ui::RectOf(engine::ui::CreateElement("TopBar", canvas->transform()));
    // The bar is anchored along the whole top edge with its pivot at the top. A width delta of 0
    // means exactly as wide as the canvas, so its upper right corner must be the screen's own
    // corner after every refit.
    bar->SetAnchors({0, 1}, {1, 1});
    bar->SetPivot({0.5f, 1});
    bar->SetSizeDelta({0, 100});
    EXPECT_EQ(Screen::orientation(), engine::ScreenOrientation::Portrait);

    Screen::SetResolution(1920, 1080);  // the device turned
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(Screen::orientation(), engine::ScreenOrientation::LandscapeLeft);
    // A new resolution also resets the safe area to the full screen.
    EXPECT_EQ(Screen::safeArea(), Rect(0, 0, 1920, 1080));
    EXPECT_TRUE(engine::Approximately(bar->GetWorldCorners()[2], Vector3(1920, 1080, 0), 1e-3f));

    Screen::SetResolution(1920, 1080);
    EXPECT_EQ(raised, 1) << "no change, no event";
    Screen::SetSafeArea(Rect(80, 0, 1760, 1080));
    EXPECT_EQ(raised, 2) << "a new safe area alone is a change";

    // A minimised window has no size: the layout stays as it was.
    Screen::SetResolution(0, 0);
    EXPECT_EQ(raised, 3);
    // The frame is stepped so that neither the change itself nor the following update may refit
    // the canvas to a zero size.
    h.Step();
    EXPECT_TRUE(engine::Approximately(bar->GetWorldCorners()[2], Vector3(1920, 1080, 0), 1e-3f));
    // The handler holds a reference to raised, which is destroyed before the engine, so the
    // subscription is ended first.
    sub.Unsubscribe();
}

TEST(ScreenCanvas, EachEngineStartsWithADefaultScreen) {
    {
        // The inner scope destroys the first engine before the second one is built; a changed
        // resolution or a listed canvas left over from it would show in the checks below.
        engine::testing::HeadlessEngine h;
        Screen::SetResolution(300, 200);
        engine::ui::CreateCanvas("Old");
        EXPECT_EQ(engine::ActiveCanvases().size(), 1u);
    }
    engine::testing::HeadlessEngine h;
    EXPECT_EQ(Screen::width(), Screen::DEFAULT_WIDTH);
    EXPECT_EQ(Screen::height(), Screen::DEFAULT_HEIGHT);
    EXPECT_TRUE(engine::ActiveCanvases().empty());
}

TEST(ScreenCanvas, OrthographicCameraMapsScreenAndWorld) {
    engine::testing::HeadlessEngine h;
    auto* go = engine::GameObject::Create("Camera");
    go->SetTag(engine::Camera::MAIN_CAMERA_TAG);
    auto* cam = go->AddComponent<engine::Camera>();
    cam->SetOrthographicSize(5);
    go->transform()->SetPosition({2, 3, -10});
    // A second camera without the tag must not take over as the main one.
    engine::GameObject::Create("Other")->AddComponent<engine::Camera>();
    EXPECT_EQ(engine::Camera::main(), cam) << "the tagged camera is the main one";

    struct Case {
        Vector2 screen;
        Vector2 world;
    };
    // 1080 x 1920: 5 units above and below the centre, 5 * 0.5625 to each side.
    const Case cases[] = {{{540, 960}, {2, 3}}, {{540, 1920}, {2, 8}}, {{0, 0}, {2 - 2.8125f, -2}}, {{1080, 960}, {4.8125f, 3}}};
    for (const auto& c : cases) {
        // The z given here is the distance from the camera. The camera stands at z = -10, so a
        // distance of 10 lands on the world plane z = 0.
        Vector3 w = cam->ScreenToWorldPoint({c.screen.x, c.screen.y, 10});
        EXPECT_NEAR(w.x, c.world.x, 1e-4);
        EXPECT_NEAR(w.y, c.world.y, 1e-4);
        EXPECT_NEAR(w.z, 0, 1e-4);
        Vector3 back = cam->WorldToScreenPoint(w);
        EXPECT_NEAR(back.x, c.screen.x, 1e-2);
        EXPECT_NEAR(back.y, c.screen.y, 1e-2);
    }
    // The aspect follows the default screen: 1080 / 1920 = 0.5625.
    EXPECT_NEAR(cam->aspect(), 0.5625f, 1e-6);
}

TEST(ScreenCanvas, WorldObjectsReportTheirBounds) {
    engine::testing::HeadlessEngine h;
    auto tex = std::make_shared<engine::Texture2D>(200, 100);
    // Pivot at the lower-left corner, 100 pixels per unit: 2 x 1 units from the position.
    auto sprite = engine::Sprite::Create(tex, Rect(0, 0, 200, 100), {0, 0});
    auto* go = engine::GameObject::Create("Card");
    auto* sr = go->AddComponent<engine::SpriteRenderer>(sprite);
    go->transform()->SetPosition({1, 1, 0});
    go->transform()->SetLocalScale({2, 2, 1});
    // The 2 x 1 unit sprite doubled by the scale is 4 x 2, so from its pivot at (1, 1) it reaches
    // (5, 3). Flipped, it runs the other way from the same pivot, from x = 1 - 4 = -3 to 1.
    engine::Bounds b = sr->bounds();
    EXPECT_TRUE(engine::Approximately(b.min(), Vector3(1, 1, 0)));
    EXPECT_TRUE(engine::Approximately(b.max(), Vector3(5, 3, 0)));
    sr->SetFlipX(true);
    EXPECT_TRUE(engine::Approximately(sr->bounds().min(), Vector3(-3, 1, 0))) << "a flip mirrors about the pivot";

    auto* col = go->AddComponent<engine::BoxCollider2D>();
    // Half the size as offset puts the box's lower left corner on the object's position. Scaled by
    // 2 it covers x 1 to 5 and y 1 to 3, whatever the sprite's flip.
    col->SetSize({2, 1});
    col->SetOffset({1, 0.5f});
    EXPECT_TRUE(col->OverlapPoint({4.9f, 2.9f}));
    EXPECT_FALSE(col->OverlapPoint({5.1f, 2}));
    // A quarter turn anticlockwise about (1, 1) moves the box to x -1 to 1 and y 1 to 5. The point
    // (0, 4) was outside before the turn and is inside now.
    go->transform()->SetLocalRotation(90);
    EXPECT_TRUE(col->OverlapPoint({0, 4})) << "the box turns with the object";

    auto* label = engine::GameObject::Create("Label")->AddComponent<engine::TextMesh>();
    label->SetText("<b>abcd</b>");
    label->SetAnchor(engine::TextAnchor::MiddleCenter);
    auto* mr = label->GetComponent<engine::MeshRenderer>();
    ASSERT_NE(mr, nullptr) << "a text mesh brings its renderer";
    engine::Bounds tb = mr->bounds();
    const float em = 1.3f;  // default size 13 at character size 1
    // Only the four letters count towards the width; measuring the tags too would make it almost
    // three times as wide.
    EXPECT_NEAR(tb.size().x, 4 * engine::TextMetrics::FONT_ADVANCE * em, 1e-4) << "markup is not measured";
    EXPECT_NEAR(tb.center.x, 0, 1e-5);
    EXPECT_NEAR(tb.center.y, 0, 1e-5);
}

TEST(ScreenCanvas, SortingLayersKeepTheirOrder) {
    engine::testing::HeadlessEngine h;
    int front = engine::SortingLayer::Add("Front");
    int back = engine::SortingLayer::AddBelowDefault("Background");
    // Adding a name that exists gives back its id and makes no second layer, which the list of
    // three names below confirms.
    EXPECT_EQ(engine::SortingLayer::Add("Front"), front);
    EXPECT_GT(engine::SortingLayer::GetLayerValueFromID(front), 0);
    // The order is held by the layer's value around Default at 0: layers added below it are
    // negative, the others positive. The id is only a key for looking that value up.
    EXPECT_LT(engine::SortingLayer::GetLayerValueFromID(back), 0);
    EXPECT_EQ(engine::SortingLayer::GetLayerValueFromName("Default"), 0);
    EXPECT_EQ(engine::SortingLayer::layers(), (std::vector<std::string>{"Background", "Default", "Front"}));
    auto* sr = engine::GameObject::Create("S")->AddComponent<engine::SpriteRenderer>();
    // An unknown layer name is ignored and the renderer stays on the default layer.
    sr->SetSortingLayerName("Nope");
    EXPECT_EQ(sr->sortingLayerName(), "Default");
}
