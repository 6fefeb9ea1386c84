/*
 * Renders small scenes into an offscreen SDL frame and compares single pixels with colours worked
 * out by hand. A test creates its engine first, builds objects with the helpers, calls Step to lay
 * out and draw one frame, and then reads the result with PixelAt, whose origin is the lower-left
 * corner with y upwards. Scene objects belong to the engine alive at that moment, so nothing may
 * be built before it exists. The expected positions follow from the frame size: an element's
 * offset is added to the centre of its parent.
 */
#if HAVE_SDL_BACKEND
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/engine/GameObject.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/input/EventSystem.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Camera.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Mask.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Screen.h"
#include "platform/engine/ui/Sprite.h"
#include "platform/engine/ui/SpriteRenderer.h"
#include "platform/engine/ui/Text.h"
#include "platform/engine/ui/TextMetrics.h"
#include "support/sdl/SdlTestEngine.h"

using engine::Color;
using engine::SdlBackend;
using sdltest::SdlTestEngine;

namespace {

::testing::AssertionResult Near(SdlBackend::Pixel p, int r, int g, int b, int tolerance = 6) {
    // Alpha is not compared. The tolerance is inclusive and applies to each channel alone, which
    // absorbs rounding such as 0.1 * 255 = 25.5 as well as small blending differences.
    if (std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    // The casts make the message show the channels as numbers, even where a channel is a byte type
    // that a stream would print as a character.
    return ::testing::AssertionFailure() << "pixel (" << int(p.r) << "," << int(p.g) << "," << int(p.b) << ") is not near (" << r
                                         << "," << g << "," << b << ")";
}

// Places an element by its centre. On a 300x400 canvas the offset {-70, 80} gives (150 - 70, 200 +
// 80) = (80, 280), and a size of 100x100 then covers x 30 to 130 and y 230 to 330.
engine::GameObject* Element(const char* name, engine::Transform* parent, engine::Vector2 centreOffset, engine::Vector2 size) {
    engine::GameObject* go = engine::ui::CreateElement(name, parent);
    auto* rt = engine::ui::RectOf(go);
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(centreOffset);
    return go;
}

// Four texels (lower-left red, lower-right green, upper-left blue, upper-right white) drawn
// without smoothing, so that each quarter of the image is one colour.
std::shared_ptr<engine::Sprite> QuarterSprite() {
    auto texture = std::make_shared<engine::Texture2D>(2, 2, "quarters");
    // Smoothing would mix neighbouring colours across the enlarged texels, and samples away from a
    // texel's middle would no longer match one pure colour.
    texture->SetFilterMode(engine::FilterMode::Point);
    texture->SetPixel(0, 0, {255, 0, 0, 255});
    texture->SetPixel(1, 0, {0, 255, 0, 255});
    texture->SetPixel(0, 1, {0, 0, 255, 255});
    texture->SetPixel(1, 1, {255, 255, 255, 255});
    return engine::Sprite::Create(texture);
}

// A 300x400 screen: a dark background, the four-colour picture centred at (80, 280), a label
// at (150, 180), a grey button at (150, 80) that turns green on a click, a half-transparent
// white square at (50, 80), an inactive red square at (250, 80), and on a canvas sorted above
// (made first) a yellow square over the picture's upper-right quarter.
struct TestScene {
    // Build fills both pointers. The objects they point to belong to the engine, so they are
    // usable only while it lives.
    engine::Image* button = nullptr;
    engine::Text* label = nullptr;
    int clicks = 0;

    // Call once, with an engine alive. The click listener captures this, so the TestScene must
    // stay at the same address for as long as clicks can arrive.
    void Build() {
        engine::EventSystem::Ensure();
        // The canvas with the higher sorting order is created first on purpose: if drawing
        // followed creation order, the picture would cover the yellow square and the test would
        // fail.
        engine::Canvas* front = engine::ui::CreateCanvas("Front", 5);
        engine::Canvas* back = engine::ui::CreateCanvas("Back", 0);

        auto* bg = engine::ui::CreateElement("Background", back->transform());
        // Anchors at opposite corners with a zero size delta make the rectangle equal to its
        // parent's, so the background follows the frame through a resize, unlike the centred
        // elements.
        engine::ui::RectOf(bg)->SetAnchors({0, 0}, {1, 1});
        engine::ui::RectOf(bg)->SetSizeDelta({0, 0});
        bg->AddComponent<engine::Image>()->SetColor(Color(0.1f, 0.1f, 0.3f));

        Element("Picture", back->transform(), {-70, 80}, {100, 100})->AddComponent<engine::Image>(QuarterSprite());

        auto* labelGo = Element("Label", back->transform(), {0, -20}, {240, 60});
        label = labelGo->AddComponent<engine::Text>("HELLO");
        label->SetFontSize(40);
        label->SetAlignment(engine::TextAnchor::MiddleCenter);
        label->SetColor(Color::white());
        // The label takes no part in pointer hits. Its box, y 150 to 210, also ends well above the
        // button's, y 50 to 110.
        label->SetRaycastTarget(false);

        auto* buttonGo = Element("Button", back->transform(), {0, -120}, {120, 60});
        button = buttonGo->AddComponent<engine::Image>();
        button->SetColor(Color(0.5f, 0.5f, 0.5f));
        auto* control = buttonGo->AddComponent<engine::Button>();
        // With no transition the control does not tint the image for its hover or pressed state,
        // so the sampled colour is exactly what this scene set.
        control->SetTransition(engine::Selectable::Transition::None);
        // One click leaves three traces the test can check: the counter, the button's colour and a
        // longer label text.
        control->onClick().AddListener([this] {
            ++clicks;
            button->SetColor(Color::green());
            label->SetText("CLICKED");
        });

        auto* faded = Element("Faded", back->transform(), {-100, -120}, {60, 60});
        faded->AddComponent<engine::Image>()->SetColor(Color::white());
        // The fade comes from the group and not from the image's colour, so the test also shows
        // that a group's alpha reaches the drawn graphic.
        faded->AddComponent<engine::CanvasGroup>()->SetAlpha(0.5f);

        auto* hidden = Element("Hidden", back->transform(), {100, -120}, {60, 60});
        hidden->AddComponent<engine::Image>()->SetColor(Color::red());
        hidden->SetActive(false);

        // Centred at (130, 300), the square covers x 100 to 160 and y 270 to 330. The samples
        // (105, 305) and (115, 325) lie both in it and in the picture's white quarter, so yellow
        // there proves the canvas order.
        Element("Cover", front->transform(), {-20, 100}, {60, 60})->AddComponent<engine::Image>()->SetColor(Color(1, 1, 0));
    }
};

// Bright pixels inside a screen rectangle: how much text there is.
int BrightPixels(const SdlBackend& sdl, int x0, int y0, int x1, int y1) {
    // The upper bounds x1 and y1 are excluded. All three channels must exceed 200, so the grey
    // button (128), the faded square (140, 140, 166) and the yellow square (blue 0) never count as
    // text, and neither do dim, smoothed glyph edges.
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            SdlBackend::Pixel p = sdl.PixelAt(x, y);
            if (p.r > 200 && p.g > 200 && p.b > 200) ++n;
        }
    }
    return n;
}

std::shared_ptr<engine::Sprite> GeneratedSprite(const std::string& bundle, const std::string& name) {
    // Binary mode keeps the PNG's bytes unchanged on platforms that translate line ends. If the
    // file cannot be opened, the collected bytes stay empty, and it is the calling test that
    // asserts a sprite came back.
    std::ifstream in(std::filesystem::path(GENERATED_ASSETS_DIR) / "Bundles" / bundle / (name + ".png"), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return engine::Sprite::FromPng(bytes.str(), name);
}

// Null when the variable is not set. The string belongs to the environment and must not be freed.
const char* ShotDir() { return std::getenv("SDL_TEST_SHOT_DIR"); }

// Does nothing unless a directory for shots is set. The result of the save is ignored, so a failed
// write does not fail the test that asked for it.
void KeepShot(const SdlBackend& sdl, const char* name) {
    if (ShotDir() != nullptr) sdl.SaveScreenshot((std::filesystem::path(ShotDir()) / name).string());
}

}  // namespace

TEST(SdlSceneRender, DrawsCanvasesInOrderWithImagesTextAndAButtonThatChangesOnAClick) {
    SdlTestEngine t(sdltest::Offscreen(300, 400));
    TestScene scene;
    scene.Build();
    t.Step();
    ASSERT_EQ(engine::Screen::width(), 300) << "the frame's size is the screen's";
    ASSERT_EQ(engine::Screen::height(), 400);
    const SdlBackend& sdl = t.sdl();

    // The colour 0.1, 0.1, 0.3 scaled by 255 is 25.5, 25.5, 76.5, which rounds to 26, 26, 77.
    EXPECT_TRUE(Near(sdl.PixelAt(5, 395), 26, 26, 77)) << "background";
    // The picture keeps the texture's orientation: its first texel is the lower-left one.
    EXPECT_TRUE(Near(sdl.PixelAt(55, 255), 255, 0, 0)) << "lower-left quarter";
    // The picture spans x 30 to 130 and y 230 to 330, so the quarters' centres are at x 55 and 105
    // and y 255 and 305, 25 pixels from the nearest colour change.
    EXPECT_TRUE(Near(sdl.PixelAt(105, 255), 0, 255, 0)) << "lower-right quarter";
    EXPECT_TRUE(Near(sdl.PixelAt(55, 305), 0, 0, 255)) << "upper-left quarter";
    EXPECT_TRUE(Near(sdl.PixelAt(105, 305), 255, 255, 0)) << "the canvas sorted above covers the upper-right quarter";
    EXPECT_TRUE(Near(sdl.PixelAt(115, 325), 255, 255, 0));
    EXPECT_TRUE(Near(sdl.PixelAt(150, 80), 128, 128, 128)) << "button before the click";
    // Half of 255 plus half of the background: 127.5 + 12.75 is about 140 for red and green, and
    // 127.5 + 38.25 is about 166 for blue.
    EXPECT_TRUE(Near(sdl.PixelAt(50, 80), 140, 140, 166)) << "half of white over the background";
    EXPECT_TRUE(Near(sdl.PixelAt(250, 80), 26, 26, 77)) << "an inactive object is not drawn";

    // This rectangle is exactly the label's box, 240x60 around (150, 180). The count is kept from
    // before the click so that the longer text can be compared with it.
    const int hello = BrightPixels(sdl, 30, 150, 270, 210);
    EXPECT_GT(hello, 150) << "the label's text is drawn";
    EXPECT_EQ(BrightPixels(sdl, 0, 120, 30, 240), 0) << "and stays inside its box";

    // No Step follows, so the checks below rely on Click having run the frames that deliver the
    // event and redraw the scene.
    t.Click(150, 80);
    EXPECT_EQ(scene.clicks, 1);
    EXPECT_TRUE(Near(sdl.PixelAt(150, 80), 0, 255, 0)) << "button after the click";
    EXPECT_GT(BrightPixels(sdl, 30, 150, 270, 210), hello) << "the longer label";

    // The screenshot holds exactly the frame's pixels (PNG rows are top-down).
    const char* keep = std::getenv("SDL_TEST_SHOT_DIR");
    const auto file =
        std::filesystem::path(keep != nullptr ? keep : std::filesystem::temp_directory_path().string()) / "sdl-scene-render.png";
    ASSERT_TRUE(sdl.SaveScreenshot(file.string()));
    SDL_Surface* png = IMG_Load(file.string().c_str());
    ASSERT_NE(png, nullptr) << IMG_GetError();
    // A loaded PNG may come in various pixel layouts. RGBA32 fixes the bytes in memory to red,
    // green, blue, alpha, which the indexes q[0] to q[3] below depend on.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(png);
    ASSERT_NE(rgba, nullptr);
    ASSERT_EQ(rgba->w, 300);
    ASSERT_EQ(rgba->h, 400);
    // Differences are counted and checked once, so a broken screenshot gives one failure instead
    // of up to 120,000 messages.
    int differing = 0;
    for (int y = 0; y < 400; ++y) {
        // Row 0 of the surface is the top of the picture, while y = 0 is the bottom of the frame,
        // so y = 0 reads row 399. The pitch is in bytes and may be larger than 300 * 4.
        const auto* row = static_cast<const Uint8*>(rgba->pixels) + (399 - y) * rgba->pitch;
        for (int x = 0; x < 300; ++x) {
            const SdlBackend::Pixel p = sdl.PixelAt(x, y);
            const Uint8* q = row + x * 4;
            if (q[0] != p.r || q[1] != p.g || q[2] != p.b || q[3] != p.a) ++differing;
        }
    }
    SDL_FreeSurface(rgba);
    EXPECT_EQ(differing, 0);
    // The file is removed only when it went to the temporary directory; a shot in the requested
    // directory is kept.
    if (keep == nullptr) std::filesystem::remove(file);
}

TEST(SdlSceneRender, AResizeLaysTheUiOutForTheNewScreen) {
    SdlTestEngine t(sdltest::Offscreen(300, 400));
    TestScene scene;
    scene.Build();
    t.Step();
    // The first Step has already laid everything out for 300x400, so correct positions after the
    // second one show that the layout was redone. The button's offset {0, -120} from the new
    // centre (200, 150) gives (200, 30).
    t.sdl().ResizeFrame(400, 300);
    t.Step();
    EXPECT_EQ(engine::Screen::width(), 400);
    EXPECT_EQ(engine::Screen::height(), 300);
    // Centred elements follow the centre: the button is now at (200, 30).
    EXPECT_TRUE(Near(t.sdl().PixelAt(200, 30), 128, 128, 128));
    // x = 395 lies beyond the old width of 300, so only a background that was stretched again can
    // reach it.
    EXPECT_TRUE(Near(t.sdl().PixelAt(395, 295), 26, 26, 77)) << "the stretched background fills the new frame";
}

// The frame's centre is (270, 200), so the offset {-122, 28} puts the sticker's centre at (148,
// 228) and its lower-left corner at (20, 100). Texel (x, y) must therefore appear at pixel (20 +
// x, 100 + y).
TEST(SdlSceneRender, ASpriteAtItsNativeSizeIsDrawnPixelForPixel) {
    SdlTestEngine t(sdltest::Offscreen(540, 400));
    auto sticker = GeneratedSprite("page-3", "sticker_12");
    ASSERT_NE(sticker, nullptr);
    engine::Canvas* canvas = engine::ui::CreateCanvas("Gallery");
    // Lower-left corner of the 256x256 picture at screen (20, 100).
    Element("Sticker", canvas->transform(), {-270 + 20 + 128, -200 + 100 + 128}, {256, 256})
        ->AddComponent<engine::Image>(sticker);
    // The same picture smaller and turned, for the eye (SDL_TEST_SHOT_DIR keeps the frame).
    auto* turned = Element("Turned", canvas->transform(), {130, 0}, {128, 128});
    turned->AddComponent<engine::Image>(sticker);
    // Turned by 30 degrees, the 128-pixel square reaches about 87 pixels to each side of x = 400.
    // It starts near x = 313, clear of the sticker, which ends at 276.
    turned->transform()->SetLocalRotation(30);
    t.Step();
    KeepShot(t.sdl(), "sdl-native-sprite.png");

    auto texture = sticker->texture();
    int compared = 0, differing = 0;
    // Every third texel in both directions gives 86 * 86 = 7396 samples, enough to notice a shift
    // or scaling without reading every pixel.
    for (int y = 0; y < 256; y += 3) {
        for (int x = 0; x < 256; x += 3) {
            const engine::Color32 texel = texture->GetPixel(x, y);
            if (texel.a != 255) continue;  // blended with the background at the rounded corners
            const SdlBackend::Pixel p = t.sdl().PixelAt(20 + x, 100 + y);
            ++compared;
            if (std::abs(p.r - texel.r) > 2 || std::abs(p.g - texel.g) > 2 || std::abs(p.b - texel.b) > 2) ++differing;
        }
    }
    // Guards against an empty success: if nearly all texels were skipped as not opaque, no
    // difference would be found either.
    EXPECT_GT(compared, 5000);
    EXPECT_EQ(differing, 0);
}

TEST(SdlSceneRender, TurnedElementsAreDrawnTurned) {
    SdlTestEngine t(sdltest::Offscreen(200, 200));
    engine::Canvas* canvas = engine::ui::CreateCanvas("Turned");
    // A 100x20 bar through the centre, turned a quarter: it now stands upright.
    auto* bar = Element("Bar", canvas->transform(), {0, 0}, {100, 20});
    bar->AddComponent<engine::Image>()->SetColor(Color::white());
    // The bar first covers x 50 to 150 and y 90 to 110, and after the turn x 90 to 110 and y 50 to
    // 150. The samples at (100, 140) and (140, 100) each lie in only one of the two shapes.
    bar->transform()->SetLocalRotation(90);
    auto* labelGo = Element("Label", canvas->transform(), {0, 60}, {180, 40});
    auto* label = labelGo->AddComponent<engine::Text>("TURN");
    label->SetFontSize(24);
    label->SetAlignment(engine::TextAnchor::MiddleCenter);
    labelGo->transform()->SetLocalRotation(180);
    t.Step();
    KeepShot(t.sdl(), "sdl-turned.png");
    EXPECT_TRUE(Near(t.sdl().PixelAt(100, 140), 255, 255, 255)) << "above the centre, inside the upright bar";
    EXPECT_TRUE(Near(t.sdl().PixelAt(100, 60), 255, 255, 255)) << "below it";
    EXPECT_TRUE(Near(t.sdl().PixelAt(140, 100), 0, 0, 0)) << "where the bar lay before turning";
    EXPECT_GT(BrightPixels(t.sdl(), 40, 140, 160, 180), 50) << "the turned label is drawn in its box";
}

TEST(SdlSceneRender, TurnedAndMirroredSpritesKeepEachQuarterWhereTheTransformPutsIt) {
    struct Case {
        float degrees;
        engine::Vector3 scale;
    };
    // Besides quarter turns and mirroring on each axis, the list has slanted angles, and the last
    // case combines a turn with a mirrored axis, where the order of the two matters.
    const Case cases[] = {{0, {1, 1, 1}},   {90, {1, 1, 1}}, {180, {1, 1, 1}}, {270, {1, 1, 1}}, {30, {1, 1, 1}},
                          {-45, {1, 1, 1}}, {0, {-1, 1, 1}}, {0, {1, -1, 1}},  {0, {-1, -1, 1}}, {60, {-1, 1, 1}}};
    const engine::Color32 quarter[2][2] = {{{255, 0, 0, 255}, {0, 0, 255, 255}},
                                           {{0, 255, 0, 255}, {255, 255, 255, 255}}};  // [right][upper]
    for (const auto& c : cases) {
        // The engine lives inside the loop, so each case starts with an empty scene and the
        // previous engine is gone before the next is made.
        SdlTestEngine t(sdltest::Offscreen(200, 200));
        engine::Canvas* canvas = engine::ui::CreateCanvas("Turned");
        auto* go = Element("Picture", canvas->transform(), {0, 0}, {100, 100});
        go->AddComponent<engine::Image>(QuarterSprite());
        go->transform()->SetLocalRotation(c.degrees);
        go->transform()->SetLocalScale(c.scale);
        t.Step();
        for (int right = 0; right < 2; ++right) {
            for (int upper = 0; upper < 2; ++upper) {
                // The local points at 25 units from the middle are the quarters' centres. With
                // scale {-1, 1, 1}, the lower-left point (-25, -25) moves to (25, -25), so red is
                // expected at (125, 75). Cutting the position to whole pixels is harmless so far
                // from the edges.
                const engine::Vector3 at = go->transform()->TransformPoint({right ? 25.0f : -25.0f, upper ? 25.0f : -25.0f, 0});
                const engine::Color32 want = quarter[right][upper];
                EXPECT_TRUE(Near(t.sdl().PixelAt(static_cast<int>(at.x), static_cast<int>(at.y)), want.r, want.g, want.b))
                    << c.degrees << " degrees, scale " << c.scale.x << "," << c.scale.y << ", quarter " << right << upper;
            }
        }
    }
}

TEST(SdlSceneRender, MasksCutTheirChildrenAtTheirEdges) {
    SdlTestEngine t(sdltest::Offscreen(200, 200));
    engine::Canvas* canvas = engine::ui::CreateCanvas("Masked");
    auto* window = Element("Window", canvas->transform(), {0, 0}, {80, 80});
    // The mask covers x and y from 60 to 140 and the child 20 to 180, so the samples at 58 and 142
    // are two pixels outside the mask but deep inside the child.
    window->AddComponent<engine::RectMask2D>();
    Element("Big", window->transform(), {0, 0}, {160, 160})->AddComponent<engine::Image>()->SetColor(Color::white());
    t.Step();
    EXPECT_TRUE(Near(t.sdl().PixelAt(100, 100), 255, 255, 255));
    EXPECT_TRUE(Near(t.sdl().PixelAt(61, 139), 255, 255, 255)) << "just inside the mask";
    EXPECT_TRUE(Near(t.sdl().PixelAt(58, 100), 0, 0, 0)) << "outside it, though inside the child";
    EXPECT_TRUE(Near(t.sdl().PixelAt(100, 142), 0, 0, 0));
}

TEST(SdlSceneRender, WorldSpritesAreSeenThroughTheCameraBehindTheOverlay) {
    SdlTestEngine t(sdltest::Offscreen(200, 200));
    auto* cameraGo = engine::GameObject::Create("Main Camera");
    cameraGo->SetTag(engine::Camera::MAIN_CAMERA_TAG);
    auto* camera = cameraGo->AddComponent<engine::Camera>();
    camera->SetOrthographicSize(1);  // 2 world units over the 200 pixels: 100 pixels per unit
    camera->SetBackgroundColor(Color(0, 0, 0.5f));
    auto texture = std::make_shared<engine::Texture2D>(50, 50, "square");
    texture->Fill({255, 0, 0, 255});
    auto* sprite = engine::GameObject::Create("Square")->AddComponent<engine::SpriteRenderer>();
    // 50 texels at 100 pixels per unit make half a world unit, which is 50 screen pixels here.
    // With the pivot in the middle, the sprite covers x 125 to 175 and y 75 to 125.
    sprite->SetSprite(engine::Sprite::Create(texture, engine::Rect(0, 0, 50, 50), {0.5f, 0.5f}, 100));
    sprite->transform()->SetPosition({0.5f, 0, 0});  // half a unit right of the centre
    engine::Canvas* canvas = engine::ui::CreateCanvas("Overlay");
    Element("Over", canvas->transform(), {50, 0}, {10, 10})->AddComponent<engine::Image>()->SetColor(Color::green());
    t.Step();
    EXPECT_TRUE(Near(t.sdl().PixelAt(5, 5), 0, 0, 128)) << "the camera's background";
    EXPECT_TRUE(Near(t.sdl().PixelAt(140, 110), 255, 0, 0)) << "the sprite: 50 pixels wide at (150, 100)";
    EXPECT_TRUE(Near(t.sdl().PixelAt(150, 100), 0, 255, 0)) << "the overlay canvas above it";
    // Five pixels left of the sprite's edge: a sprite drawn too wide would show red here.
    EXPECT_TRUE(Near(t.sdl().PixelAt(120, 100), 0, 0, 128));
}

TEST(SdlSceneRender, LayoutsMeasureTextWithTheRealFontWhileTheBackendLives) {
    // Measured before this test creates any engine, to be compared again at the end.
    const engine::Vector2 estimate = engine::TextMetrics::Measure("iiiiiiii", 20);
    {
        SdlTestEngine t(sdltest::Offscreen(100, 100));
        t.Step();
        const engine::Vector2 narrow = engine::TextMetrics::Measure("iiiiiiii", 20);
        const engine::Vector2 wide = engine::TextMetrics::Measure("WWWWWWWW", 20);
        EXPECT_LT(narrow.x, wide.x / 2) << "a proportional font, not the fixed estimate";
        // The height must grow by exactly one line height per line, with no extra space between or
        // around the lines.
        EXPECT_EQ(engine::TextMetrics::Measure("a\nb\nc", 20).y, 3 * engine::TextMetrics::Measure("a", 20).y);
    }
    engine::testing::HeadlessEngine h;
    // The SDL engine ended with the block above. An exact match with the first value shows that
    // its font measurement went with it.
    EXPECT_EQ(engine::TextMetrics::Measure("iiiiiiii", 20), estimate) << "an engine without the backend estimates";
}

TEST(SdlSceneRender, ChangedOrResizedTexturesAreShownInTheNextFrame) {
    SdlTestEngine t(sdltest::Offscreen(100, 100));
    auto texture = std::make_shared<engine::Texture2D>(8, 8, "picture");
    texture->Fill({255, 0, 0, 255});
    engine::Canvas* canvas = engine::ui::CreateCanvas("Pictures");
    auto* image =
        Element("Picture", canvas->transform(), {0, 0}, {40, 40})->AddComponent<engine::Image>(engine::Sprite::Create(texture));
    t.Step();
    EXPECT_TRUE(Near(t.sdl().PixelAt(50, 50), 255, 0, 0));
    // The sprite shares this texture, so refilling it is enough. The backend must notice the
    // change itself, since the texture object is the same one it drew a frame ago.
    texture->Fill({0, 0, 255, 255});
    t.Step();
    EXPECT_TRUE(Near(t.sdl().PixelAt(50, 50), 0, 0, 255)) << "new pixels of the same texture";
    // A picture arriving later (a download) replaces size and pixels.
    auto arrived = std::make_shared<engine::Texture2D>(16, 4, "arrived");
    arrived->Fill({0, 255, 0, 255});
    image->SetSprite(engine::Sprite::Create(arrived));
    t.Step();
    EXPECT_TRUE(Near(t.sdl().PixelAt(50, 50), 0, 255, 0));
}

#endif  // HAVE_SDL_BACKEND
