/*
 * Checks the flat list of DrawItems that DrawList::Collect makes from the scene: which objects get
 * an item, in what order, and with what geometry, colours, text runs and clip boxes. The tests
 * place boxes at known pixels, collect, and reduce the items to names, areas or bounds that can be
 * worked out by hand. World sprites come first, then canvases by sorting order, and within a
 * canvas a parent comes before its children. One test reuses a list over several frames, and the
 * last sends taps through a camera canvas to show that drawing and hit testing agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "UiTestSupport.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/input/PointerDriver.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/CanvasScaler.h"
#include "platform/engine/ui/DrawList.h"
#include "platform/engine/ui/Mask.h"
#include "platform/engine/ui/SpriteRenderer.h"
#include "platform/engine/ui/Text.h"

using engine::Color;
using engine::DrawItem;
using engine::GameObject;
using engine::Image;
using engine::Rect;
using engine::Vector2;
using uitest::Box;

namespace {

// Starts from an empty vector, so no item can inherit data from an earlier frame. The test of the
// kept list uses this as its reference.
std::vector<DrawItem> Collect() {
    std::vector<DrawItem> items;
    engine::DrawList::Collect(items);
    return items;
}

// Reduces items to their source objects' names in drawing order. An item without a source shows as
// "?" so that it still counts.
std::vector<std::string> Names(const std::vector<DrawItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.source ? i.source->name() : "?");
    return out;
}

// Screen area covered by the triangles of an item.
float Area(const DrawItem& item) {
    float sum = 0;
    // The vertices form a plain triangle list, three per triangle. Writing the bound as i + 2
    // keeps an empty list from wrapping below zero.
    for (std::size_t i = 0; i + 2 < item.vertices.size(); i += 3) {
        Vector2 a = item.vertices[i].position, b = item.vertices[i + 1].position, c = item.vertices[i + 2].position;
        // Half the absolute cross product, so the winding does not matter. A 300 by 100 quad gives
        // 15000 + 15000 = 30000. Overlapping triangles would count twice and so show up as too
        // much area.
        sum += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    }
    return sum;
}

Rect BoundsOf(const DrawItem& item) {
    // The limits start inverted, so the first vertex replaces them all. An item without vertices
    // would give a rect of negative size.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const auto& v : item.vertices) {
        x0 = std::min(x0, v.position.x);
        y0 = std::min(y0, v.position.y);
        x1 = std::max(x1, v.position.x);
        y1 = std::max(y1, v.position.y);
    }
    return Rect::MinMax(x0, y0, x1, y1);
}

// Makes a sprite that covers its whole texture, with the pivot in the centre. The border is what
// slicing keeps unstretched; by default there is none.
std::shared_ptr<engine::Sprite> SpriteOf(int w, int h, engine::SpriteBorder border = {}) {
    auto tex = std::make_shared<engine::Texture2D>(w, h);
    return engine::Sprite::Create(tex, Rect(0, 0, static_cast<float>(w), static_cast<float>(h)), {0.5f, 0.5f}, 100, border);
}

}  // namespace

TEST(DrawList, ItemsComeInDrawingOrderWithoutHiddenOnes) {
    engine::testing::HeadlessEngine h;
    auto* camGo = engine::GameObject::Create("Camera");
    camGo->AddComponent<engine::Camera>();
    camGo->transform()->SetPosition({0, 0, -10});
    auto* back = engine::GameObject::Create("WorldBack")->AddComponent<engine::SpriteRenderer>(SpriteOf(8, 8));
    auto* front = engine::GameObject::Create("WorldFront")->AddComponent<engine::SpriteRenderer>(SpriteOf(8, 8));
    front->SetSortingOrder(5);
    back->SetSortingOrder(1);

    // The HUD is created first but has the higher order, so its button has to come after all the
    // plain content of the other canvas.
    auto* hud = engine::ui::CreateCanvas("Hud", 10);
    auto* content = engine::ui::CreateCanvas("Content", 0);
    GameObject* panel = Box("Panel", content->transform(), {300, 300}, {200, 200});
    // PanelChild has to come before Sibling: a whole subtree is drawn before the next child of the
    // same parent.
    Box("PanelChild", panel->transform(), {50, 50}, {20, 20});
    Box("Sibling", content->transform(), {600, 300}, {100, 100});
    Box("HudButton", hud->transform(), {100, 100}, {50, 50});
    // Four separate ways to be hidden: inactive object, disabled image, fully transparent colour,
    // and a group with alpha 0. None of them may leave an item behind.
    Box("Inactive", content->transform(), {10, 10}, {5, 5})->SetActive(false);
    Box("Disabled", content->transform(), {10, 10}, {5, 5})->GetComponent<Image>()->SetEnabled(false);
    Box("Clear", content->transform(), {10, 10}, {5, 5})->GetComponent<Image>()->SetColor(Color::clear());
    Box("Faded", content->transform(), {10, 10}, {5, 5})->AddComponent<engine::CanvasGroup>()->SetAlpha(0);
    GameObject* mask = Box("MaskHidden", content->transform(), {800, 800}, {100, 100});
    // Hiding the mask's graphic drops only its own item; the child Masked is still listed.
    mask->AddComponent<engine::Mask>()->SetShowMaskGraphic(false);
    Box("Masked", mask->transform(), {50, 50}, {20, 20});
    // A nested canvas with its own order draws as a layer of its own.
    GameObject* popupGo = Box("Popup", content->transform(), {540, 960}, {300, 300}, false);
    auto* popup = popupGo->AddComponent<engine::Canvas>();
    // Without the override the popup would sort with its parent canvas. Order 20 puts it above the
    // HUD's 10, although it sits inside the canvas of order 0.
    popup->SetOverrideSorting(true);
    popup->SetSortingOrder(20);
    Box("PopupPanel", popupGo->transform(), {150, 150}, {300, 300});

    auto items = Collect();
    EXPECT_EQ(Names(items), (std::vector<std::string>{"WorldBack", "WorldFront", "Panel", "PanelChild", "Sibling", "Masked",
                                                      "HudButton", "PopupPanel"}));
}

TEST(DrawList, ImagesBecomeQuadsSlicesFillsAndTiles) {
    engine::testing::HeadlessEngine h;
    auto* canvas = engine::ui::CreateCanvas("Canvas");
    // Centred on (250, 150), the box covers x 100 to 400 and y 100 to 200. The bounds expected
    // below derive from this.
    auto* img = Box("Image", canvas->transform(), {250, 150}, {300, 100})->GetComponent<Image>();
    // Group alpha is multiplied into the vertex colours: 1 * 0.5 gives the 0.5 expected below.
    img->gameObject()->AddComponent<engine::CanvasGroup>()->SetAlpha(0.5f);
    img->SetColor(Color(1, 0, 0, 1));

    // Expects exactly one item. ASSERT cannot be used in a lambda that returns a value, so a wrong
    // count is recorded and an empty item stands in when there is nothing to return.
    auto one = [&] {
        auto items = Collect();
        EXPECT_EQ(items.size(), 1u);
        return items.empty() ? DrawItem{} : items.front();
    };

    DrawItem plain = one();
    EXPECT_EQ(plain.texture, nullptr) << "no sprite: a plain colour";
    EXPECT_EQ(plain.vertices.size(), 6u);
    EXPECT_EQ(BoundsOf(plain), Rect(100, 100, 300, 100));
    EXPECT_TRUE(engine::Approximately(plain.vertices[0].color, Color(1, 0, 0, 0.5f)));

    // Borders of 10 pixels cut the image into 3 by 3 cells, each a quad of 6 vertices.
    img->SetSprite(SpriteOf(100, 100, {10, 10, 10, 10}));
    img->SetType(Image::Type::Sliced);
    DrawItem sliced = one();
    EXPECT_EQ(sliced.vertices.size(), 9u * 6u);
    EXPECT_NEAR(Area(sliced), 300 * 100, 1e-1);
    std::vector<float> xs;
    for (const auto& v : sliced.vertices) xs.push_back(v.position.x);
    std::sort(xs.begin(), xs.end());
    // Neighbouring cells repeat the same x, so sorting and merging near-equal values leaves just
    // the column edges: 100, 100 + 10, 400 - 10 and 400.
    xs.erase(std::unique(xs.begin(), xs.end(), [](float a, float b) { return std::fabs(a - b) < 1e-3f; }), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{100, 110, 390, 400})) << "borders keep their size";
    // Dropping the middle cell leaves the 8 border cells.
    img->SetFillCenter(false);
    EXPECT_EQ(one().vertices.size(), 8u * 6u);

    // The 100-pixel sprite repeats 300 / 100 = 3 times across and once up. The centre fill is
    // still off here, yet the tiles cover the full box.
    img->SetType(Image::Type::Tiled);
    DrawItem tiled = one();
    EXPECT_EQ(tiled.vertices.size(), 3u * 6u) << "three tiles across, the last one cut";
    EXPECT_NEAR(Area(tiled), 300 * 100, 1e-1);

    struct FillCase {
        Image::FillMethod method;
        int origin;
        float amount;
        float areaFraction;
        Rect bounds;  // of the filled part, when it is a box
    };
    // Origin 0 starts at the left or bottom and origin 1 at the right or top. A quarter from the
    // right is 0.25 * 300 = 75 wide and so begins at 400 - 75 = 325.
    const FillCase fills[] = {
        {Image::FillMethod::Horizontal, 0, 0.5f, 0.5f, Rect(100, 100, 150, 100)},
        {Image::FillMethod::Horizontal, 1, 0.25f, 0.25f, Rect(325, 100, 75, 100)},
        {Image::FillMethod::Vertical, 1, 0.5f, 0.5f, Rect(100, 150, 300, 50)},
        {Image::FillMethod::Radial360, 0, 0.25f, 0.25f, Rect(100, 100, 150, 50)},  // clockwise from the bottom
        {Image::FillMethod::Radial360, 2, 0.75f, 0.75f, {}},
        {Image::FillMethod::Radial180, 0, 0.5f, 0.5f, {}},
        {Image::FillMethod::Radial90, 0, 0.5f, 0.5f, {}},
        {Image::FillMethod::Radial360, 0, 1, 1, Rect(100, 100, 300, 100)},
    };
    img->SetType(Image::Type::Filled);
    for (const auto& f : fills) {
        img->SetFillMethod(f.method);
        img->SetFillOrigin(f.origin);
        img->SetFillAmount(f.amount);
        DrawItem filled = one();
        // Radial90 at one half has to cover half the box, so its angle is stretched with the box.
        // A true 45 degree cut from a corner of 300 by 100 would cover only 5000 of 30000, a
        // sixth.
        EXPECT_NEAR(Area(filled) / (300 * 100), f.areaFraction, 1e-3) << static_cast<int>(f.method) << " " << f.amount;
        // Cases whose filled shape is not checked as a box leave the bounds empty and are tested
        // by area alone.
        if (f.bounds.width > 0) {
            EXPECT_EQ(BoundsOf(filled), f.bounds);
        }
    }
    img->SetFillAmount(0);
    EXPECT_TRUE(Collect().empty()) << "nothing filled, nothing drawn";
}

TEST(DrawList, UvsFollowTheSpriteRectAndMissingTexturesAreSkipped) {
    engine::testing::HeadlessEngine h;
    auto* canvas = engine::ui::CreateCanvas("Canvas");
    auto atlas = std::make_shared<engine::Texture2D>(200, 100);
    // The rect is in texture pixels. In a 200 by 100 atlas, x 100 and size 100 by 50 become u 0.5
    // and size 0.5 by 0.5.
    auto sprite = engine::Sprite::Create(atlas, Rect(100, 0, 100, 50), {0, 0});
    EXPECT_EQ(sprite->uvRect(), Rect(0.5f, 0, 0.5f, 0.5f));
    auto* img = Box("Image", canvas->transform(), {100, 100}, {100, 50})->GetComponent<Image>();
    img->SetSprite(sprite);
    auto items = Collect();
    ASSERT_EQ(items.size(), 1u);
    // The minimum starts at 1 and the maxima at 0, so the vertices have to pull them to the
    // sprite's edges.
    float u0 = 1, u1 = 0, v1 = 0;
    for (const auto& v : items[0].vertices) {
        u0 = std::min(u0, v.uv.x);
        u1 = std::max(u1, v.uv.x);
        v1 = std::max(v1, v.uv.y);
    }
    EXPECT_EQ(u0, 0.5f);
    EXPECT_EQ(u1, 1.0f);
    EXPECT_EQ(v1, 0.5f);
    EXPECT_EQ(items[0].texture, atlas);

    // A world sprite sees the same texture through the camera: 100 px per unit at size 5.
    auto* cam = engine::GameObject::Create("Camera")->AddComponent<engine::Camera>();
    cam->SetOrthographicSize(9.6f);  // 1920 px tall: one unit is 100 px
    auto* sr = engine::GameObject::Create("World")->AddComponent<engine::SpriteRenderer>(sprite);
    sr->transform()->SetPosition({1, 2, 0});
    items = Collect();
    ASSERT_EQ(items.size(), 2u);
    // The world sprite is item 0, ahead of the canvas. The camera looks at the centre of a 1080 by
    // 1920 screen, so (1, 2) lands at 540 + 100 = 640 and 960 + 200 = 1160. The sprite's pivot (0,
    // 0) makes that its lower-left corner.
    EXPECT_EQ(BoundsOf(items[0]), Rect(640, 1160, 100, 50));

    // Its texture unloaded with a bundle: nothing to draw.
    struct Unloadable : engine::Texture2D {
        using Texture2D::Texture2D;
        // Marks the texture as destroyed while the test still holds a pointer to it, so the memory
        // stays valid and only the mark differs.
        void Unload() { MarkDestroyed(); }
    };
    auto gone = std::make_shared<Unloadable>(4, 4);
    img->SetSprite(engine::Sprite::Create(gone));
    gone->Unload();
    EXPECT_EQ(img->activeSprite()->texture(), nullptr);
    // A sprite whose texture is gone drops the image entirely, unlike an image without a sprite,
    // which is drawn as a plain colour.
    EXPECT_EQ(Names(Collect()), std::vector<std::string>{"World"});
}

TEST(DrawList, TextsAndClippingCarryWhatTheBackendNeeds) {
    engine::testing::HeadlessEngine h;
    auto* canvas = engine::ui::CreateCanvas("Canvas");
    auto* scaler = canvas->gameObject()->AddComponent<engine::CanvasScaler>();
    scaler->SetScaleFactor(2);
    GameObject* view = Box("View", canvas->transform(), {100, 100}, {100, 50}, false);
    view->AddComponent<engine::RectMask2D>();
    view->AddComponent<engine::CanvasGroup>()->SetAlpha(0.5f);
    // The label is wider than the view and rotated, so it sticks out. Its item is not cut to fit;
    // it carries the view's box as a clip for the backend.
    auto* label = Box("Label", view->transform(), {50, 25}, {200, 40}, false)->AddComponent<engine::Text>("<b>#12</b> new");
    label->SetFontSize(30);
    label->SetAlignment(engine::TextAnchor::MiddleCenter);
    label->SetColor(Color(0, 0, 1, 1));
    label->rectTransform()->SetLocalRotation(90);

    auto items = Collect();
    ASSERT_EQ(items.size(), 1u);
    const DrawItem& t = items[0];
    EXPECT_EQ(t.kind, DrawItem::Kind::Text);
    // The tags split the text into a bold and a plain run and vanish from the output, while the
    // space after the closing tag is kept.
    ASSERT_EQ(t.runs.size(), 2u);
    EXPECT_EQ(t.runs[0].text, "#12");
    EXPECT_TRUE(t.runs[0].bold);
    EXPECT_EQ(t.runs[1].text, " new");
    // Font size 30 times canvas scale 2.
    EXPECT_NEAR(t.runs[0].size, 60, 1e-3) << "font size in screen pixels";
    EXPECT_TRUE(engine::Approximately(t.runs[0].color, Color(0, 0, 1, 0.5f)));
    EXPECT_NEAR(t.rotation, 90, 1e-3);
    EXPECT_EQ(t.alignment, engine::TextAnchor::MiddleCenter);
    EXPECT_TRUE(t.clipped);
    // The view spans 50 to 150 by 75 to 125 in canvas units. Doubled, that starts at (100, 150)
    // and measures 200 by 100.
    EXPECT_EQ(t.clip, Rect(100, 150, 200, 100)) << "the view's screen box (scale 2)";
}

// A list kept from frame to frame (as backends keep theirs) holds the same items as a new one,
// whatever its slots held before.
TEST(DrawList, AListKeptFromAnEarlierFrameGetsTheSameItemsAsANewOne) {
    engine::testing::HeadlessEngine h;
    auto* canvas = engine::ui::CreateCanvas("Canvas");
    GameObject* view = Box("View", canvas->transform(), {100, 100}, {100, 50}, false);
    view->AddComponent<engine::RectMask2D>();
    // This label sets a bold run, wrapping, font, rotation and clip, so whatever a reused slot
    // fails to reset will show on the item that takes its place.
    auto* clippedLabel =
        Box("Clipped", view->transform(), {50, 25}, {200, 40}, false)->AddComponent<engine::Text>("<b>in</b> view");
    clippedLabel->SetHorizontalOverflow(engine::Text::HorizontalWrapMode::Wrap);
    clippedLabel->SetFont("Serif");
    clippedLabel->rectTransform()->SetLocalRotation(30);
    GameObject* icon = Box("Icon", canvas->transform(), {300, 300}, {40, 40});
    auto* label =
        Box("Label", canvas->transform(), {300, 500}, {100, 40}, false)->AddComponent<engine::Text>("a much longer label");
    label->SetHorizontalOverflow(engine::Text::HorizontalWrapMode::Overflow);
    auto* bar = Box("Bar", canvas->transform(), {300, 700}, {100, 10})->GetComponent<Image>();

    auto same = [](const DrawItem& a, const DrawItem& b) {
        bool corners = true;
        for (int i = 0; i < 4; ++i) corners = corners && a.corners[i] == b.corners[i];
        bool vertices = a.vertices.size() == b.vertices.size();
        // Stops at the first difference and does not start when the sizes differ, so neither list
        // is read past its end.
        for (std::size_t i = 0; vertices && i < a.vertices.size(); ++i) {
            vertices = a.vertices[i].position == b.vertices[i].position && a.vertices[i].uv == b.vertices[i].uv &&
                       a.vertices[i].color == b.vertices[i].color;
        }
        // Corners are compared for non-mesh items only; a mesh item may differ there without
        // failing.
        return a.kind == b.kind && a.texture == b.texture && vertices && a.runs == b.runs &&
               (a.kind == DrawItem::Kind::Mesh || corners) && a.alignment == b.alignment && a.wrap == b.wrap &&
               a.lineSpacing == b.lineSpacing && a.font == b.font && a.rotation == b.rotation && a.clipped == b.clipped &&
               a.clip == b.clip && a.source == b.source;
    };
    // Never cleared here, so each Collect writes over the items of the frame before.
    std::vector<DrawItem> kept;
    // The changes build on one another. The item counts go 4, 3, 3, 1 and 2, so the kept list has
    // to shrink as well as grow, and slots change between text and mesh.
    const std::function<void()> changes[] = {
        [] {},
        [&] { clippedLabel->gameObject()->SetActive(false); },  // the text slots shift onto meshes
        [&] { clippedLabel->SetText(""); },                     // an empty label takes no slot
        [&] {
            clippedLabel->gameObject()->SetActive(true);
            icon->SetActive(false);
            bar->SetColor(Color(1, 1, 1, 0));
        },
        [&] {
            clippedLabel->SetText("back");
            label->SetText("");
            icon->SetActive(true);
        },
    };
    int step = 0;
    for (const auto& change : changes) {
        change();
        h.Step();
        engine::DrawList::Collect(kept);
        const std::vector<DrawItem> fresh = Collect();
        // Has to be an ASSERT: equal names also mean equal lengths, which the indexing of kept
        // below relies on.
        ASSERT_EQ(Names(kept), Names(fresh)) << "change " << step;
        for (std::size_t i = 0; i < fresh.size(); ++i) EXPECT_TRUE(same(kept[i], fresh[i])) << "change " << step << " item " << i;
        ++step;
    }
}

TEST(DrawList, CameraCanvasesAreDrawnAndHitThroughTheirCamera) {
    uitest::Journal j;
    engine::testing::HeadlessEngine h;
    engine::EventSystem::Ensure();
    auto* cam = engine::GameObject::Create("Camera")->AddComponent<engine::Camera>();
    // An off-centre camera shows that the canvas follows it: the button still appears centred at
    // (540, 960).
    cam->transform()->SetPosition({3, -2, -10});
    auto* canvas = engine::ui::CreateCanvas("CameraCanvas");
    canvas->SetRenderMode(engine::RenderMode::ScreenSpaceCamera);
    canvas->SetWorldCamera(cam);
    canvas->SetPlaneDistance(5);
    auto* button = Box("Button", canvas->transform(), {540, 960}, {200, 100})->AddComponent<engine::Button>();
    button->onClick().AddListener([&] { j.Add("click"); });
    h.Step();

    auto items = Collect();
    ASSERT_EQ(items.size(), 1u);
    Rect b = BoundsOf(items[0]);
    EXPECT_NEAR(b.x, 440, 1e-2);
    EXPECT_NEAR(b.y, 910, 1e-2);
    EXPECT_NEAR(b.width, 200, 1e-2);
    // The plane lies 5 in front of the camera at z -10, hence -5.
    EXPECT_NEAR(canvas->transform()->position().z, -5, 1e-4);
    engine::testing::PointerDriver pointer(h);
    // The button covers x 440 to 640. The first tap, at 630, is inside and the second, at 650, is
    // just outside, so a single click is expected.
    pointer.Tap({630, 955});
    pointer.Tap({650, 955});
    EXPECT_EQ(j.lines, std::vector<std::string>{"click"});
}
