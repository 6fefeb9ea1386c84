// Screen adaptation: the resize watcher and the hub's event, the safe-area panel, camera sizers,
// resolution variants, sorting, bounds and centring components.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hub/KLAppLifecycleManager.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/bundles/AssetBundle.h"
#include "platform/engine/bundles/Crc32.h"
#include "platform/engine/ui/Camera.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasScaler.h"
#include "platform/engine/ui/LayoutGroup.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Screen.h"
#include "platform/engine/ui/SortingLayer.h"
#include "platform/engine/ui/SpriteRenderer.h"
#include "platform/engine/ui/TextMesh.h"
#include "presentation/AdjustScaleByResolution.h"
#include "presentation/BoundsGeneratorFromMeshRenderer.h"
#include "presentation/BoundsGeneratorFromSprite.h"
#include "presentation/CameraResizer.h"
#include "presentation/CentralizeTextureMesh.h"
#include "presentation/ChangeSpriteByResolution.h"
#include "presentation/CorrectGridCellByResolution.h"
#include "presentation/ForceSortingLayer.h"
#include "presentation/ForceSpriteBehindFather.h"
#include "presentation/KLSafeArea.h"
#include "presentation/KLScreenResizeWatcher.h"
#include "presentation/PerfectPixel.h"
#include "presentation/ScreensTestSupport.h"
#include "presentation/SortSpriteByYDistance.h"
#include "presentation/SpriteManager.h"
#include "presentation/VariantLoader.h"

namespace {

using engine::Rect;
using engine::Screen;
using engine::Vector2;
using engine::Vector3;

// A sprite of width x height texels at pixelsPerUnit.
std::shared_ptr<engine::Sprite> Box(int width, int height, float pixelsPerUnit = 100) {
    auto texture = std::make_shared<engine::Texture2D>(width, height, "box");
    texture->Fill({255, 255, 255, 255});
    // The rectangle covers the whole texture and the pivot is its centre, so the world box is
    // centred on the object. At the default density a 200 x 100 box is 2 x 1 units.
    return engine::Sprite::Create(texture, Rect(0, 0, static_cast<float>(width), static_cast<float>(height)), {0.5f, 0.5f},
                                  pixelsPerUnit);
}

// Keeps a running count of the hub's size events, so that a test can ask how many were raised by
// the frames it ran.
class ScreenAdaptation : public screens_test::ScreensFixture {
protected:
    ScreenAdaptation() {
        // The hub's static set-up makes the watcher.
        kl::KLApp::LifecycleManager();
        events = kl::KLApp::ScreenSizeChangedEvent().Subscribe([this] { ++raised; });
    }
    // The event belongs to the application and not to this fixture. A handler left subscribed
    // would go on using a destroyed object.
    ~ScreenAdaptation() override { events.Unsubscribe(); }

    // Frames and the events they raised.
    int Frames(int n = 1) {
        int before = raised;
        h().Step(n);
        return raised - before;
    }

    int raised = 0;
    async::Subscription events;
};

// --- the watcher ----------------------------------------------------------------------------

TEST_F(ScreenAdaptation, TheHubsWatcherIsMadeOnceAndOutlivesAReset) {
    auto watchers = engine::FindObjectsOfType<kl::KLScreenResizeWatcher>(true);
    ASSERT_EQ(watchers.size(), 1u);
    EXPECT_EQ(watchers[0]->gameObject()->name(), "KLScreenResizeWatcher");
    // The reference follows this one watcher. Together with the final count of 1, it shows that
    // the old one was kept and not replaced by a new one.
    engine::Ref<kl::KLScreenResizeWatcher> watcher = watchers[0];
    engine::SceneManager::AddToBuild("Assets/Scenes/Boot.moxel", [] {});
    kl::KLApp::Shutdown();
    kl::KLApp::LaunchApp();
    h().Step(2);
    EXPECT_TRUE(watcher);
    EXPECT_EQ(engine::FindObjectsOfType<kl::KLScreenResizeWatcher>(true).size(), 1u);
}

TEST_F(ScreenAdaptation, TheEventIsRaisedOncePerFrameThatSeesAChange) {
    // There is no earlier size to compare with yet, so listeners get one event at the start even
    // if the screen never changes.
    EXPECT_EQ(Frames(), 1) << "the first check always raises";
    EXPECT_EQ(Frames(5), 0);

    Screen::SetResolution(1920, 1080);
    EXPECT_EQ(Frames(), 1) << "a rotation";
    EXPECT_EQ(Frames(3), 0);

    Screen::SetSafeArea(Rect(90, 0, 1740, 1080));
    EXPECT_EQ(Frames(), 1) << "a new safe area at the same size";

    Screen::SetResolution(1080, 1920);
    Screen::SetSafeArea(Rect(0, 80, 1080, 1760));
    // Size and safe area are compared together once a frame, so listeners see both new values in a
    // single event.
    EXPECT_EQ(Frames(), 1) << "two changes in one frame";

    kl::KLApp::ForceScreenResizeEvent();
    // The count is taken after the forcing call, so this event is raised by the next frame and not
    // by the call itself. The request is used up there, as the following frame raises none.
    EXPECT_EQ(Frames(), 1) << "forced without a change";
    EXPECT_EQ(Frames(), 0);

    auto* watcher = engine::FindObjectOfType<kl::KLScreenResizeWatcher>(true);
    EXPECT_EQ(watcher->currentScreenSize().x, 1080.f);
    EXPECT_EQ(watcher->currentScreenSize().y, 1920.f);
    EXPECT_EQ(watcher->currentSafeArea(), Rect(0, 80, 1080, 1760));
}

// --- the safe area --------------------------------------------------------------------------

struct SafeAreaScene {
    // Both pointers only observe. The engine owns the objects, and a test that builds several
    // scenes destroys the canvas object, which takes the panel with it.
    engine::Canvas* canvas = nullptr;
    engine::RectTransform* panel = nullptr;

    // A panel right under a root canvas, or under a nested canvas stretched inside it.
    explicit SafeAreaScene(bool nested, float scale = 1) {
        canvas = engine::ui::CreateCanvas("Canvas");
        // At scale 1 no scaler is added, so those cases also cover a canvas without one.
        if (scale != 1) canvas->gameObject()->AddComponent<engine::CanvasScaler>()->SetScaleFactor(scale);
        engine::Transform* parent = canvas->transform();
        if (nested) {
            engine::GameObject* inner = engine::ui::CreateElement("Nested", parent);
            // The nested canvas fills its parent and so has the same area as the root. The panel's
            // result should not depend on which of the two it sits under.
            engine::ui::RectOf(inner)->Stretch();
            inner->AddComponent<engine::Canvas>();
            parent = inner->transform();
        }
        engine::GameObject* go = engine::ui::CreateElement("SafePanel", parent);
        // Added only once the element has its parent, because the component looks for a canvas as
        // soon as it is added and logs an error if there is none.
        go->AddComponent<kl::KLSafeArea>();
        panel = engine::ui::RectOf(go);
    }

    // Screen pixels covered by the panel.
    Rect Covered() const {
        // Corner 0 is the lower left and corner 2 the upper right, which is enough to describe an
        // unrotated panel.
        auto corners = panel->GetWorldCorners();
        return Rect::MinMax(corners[0].x, corners[0].y, corners[2].x, corners[2].y);
    }
};

::testing::AssertionResult Covers(const Rect& got, const Rect& want) {
    // Positions go through anchors and the canvas scale, so they are compared to within a
    // hundredth of a pixel and not exactly.
    const float e = 0.01f;
    if (std::fabs(got.x - want.x) < e && std::fabs(got.y - want.y) < e && std::fabs(got.width - want.width) < e &&
        std::fabs(got.height - want.height) < e) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "covers (" << got.x << ", " << got.y << ", " << got.width << ", " << got.height
                                         << ") instead of (" << want.x << ", " << want.y << ", " << want.width << ", "
                                         << want.height << ")";
}

TEST_F(ScreenAdaptation, ThePanelCoversTheSafeAreaThroughARotation) {
    struct Case {
        bool nested;
        float scale;
    };
    // Layout sizes are in canvas units, so the scale has to be divided out. At 0.5 a safe area
    // 1080 pixels wide needs 2160 units, and at 2 it needs 540.
    for (const Case& c : {Case{false, 1}, Case{false, 0.5f}, Case{true, 1}, Case{true, 2}}) {
        Screen::SetResolution(1080, 1920);
        Screen::SetSafeArea(Rect(0, 80, 1080, 1760));
        SafeAreaScene scene(c.nested, c.scale);
        h().Step(2);
        EXPECT_TRUE(Covers(scene.Covered(), Rect(0, 80, 1080, 1760))) << c.nested << " " << c.scale;

        Screen::SetResolution(1920, 1080);
        Screen::SetSafeArea(Rect(90, 0, 1740, 1050));
        // The first layout was given two frames, but a rotation must be followed within one.
        h().Step();
        EXPECT_TRUE(Covers(scene.Covered(), Rect(90, 0, 1740, 1050))) << c.nested << " " << c.scale;
        // Destroyed at once, so that a panel from this case does not react to the screen changes
        // of the next.
        engine::DestroyImmediate(scene.canvas->gameObject());
    }
}

TEST_F(ScreenAdaptation, ThePanelKeepsItsLayoutWhileTheScreenHasNoSize) {
    SafeAreaScene scene(false);
    Screen::SetSafeArea(Rect(0, 80, 1080, 1760));
    h().Step(2);
    // Working out a layout from a screen of size 0 would divide by zero and put infinite or
    // undefined sizes into the panel.
    Screen::SetResolution(0, 0);
    h().Step(2);
    Vector2 size = scene.panel->sizeDelta();
    EXPECT_TRUE(std::isfinite(size.x) && std::isfinite(size.y));
    // The old height is still there, so the update was skipped and not replaced by zeros.
    EXPECT_FLOAT_EQ(size.y, 1760.f);
    Screen::SetResolution(1080, 1920);
    Screen::SetSafeArea(Rect(0, 100, 1080, 1700));
    h().Step();
    EXPECT_TRUE(Covers(scene.Covered(), Rect(0, 100, 1080, 1700)));
}

TEST_F(ScreenAdaptation, APanelNeedsACanvasParent) {
    struct Case {
        const char* what;
        bool parent;
        const char* error;
    };
    for (const Case& c : {Case{"no parent", false, "Parent transform is null"},
                          Case{"a parent without a canvas", true, "Must have Parent Canvas"}}) {
        // Both cases could leave messages behind. Clearing the log first means that a match
        // belongs to the current case.
        log_.Clear();
        engine::GameObject* holder = c.parent ? engine::ui::CreateElement("Plain") : nullptr;
        engine::GameObject* go = engine::ui::CreateElement("Panel", holder ? holder->transform() : nullptr);
        go->AddComponent<kl::KLSafeArea>();
        EXPECT_TRUE(log_.Contains(c.error)) << c.what;
    }
    // Moved away from its canvas.
    SafeAreaScene scene(false);
    log_.Clear();
    // No frame is run after the move: changing the parent is enough to trigger the check.
    scene.panel->SetParent(engine::ui::CreateElement("Elsewhere")->transform());
    EXPECT_TRUE(log_.Contains("Must have Parent Canvas"));
}

TEST_F(ScreenAdaptation, SafeAreaOffsetsAreWholePixelsFromEachEdge) {
    Screen::SetSafeArea(Rect(10.7f, 20.9f, 1000.5f, 1800.2f));
    SafeAreaScene scene(false);
    engine::RectOffset offsets = scene.panel->gameObject()->GetComponent<kl::KLSafeArea>()->GetSafeAreaOffsets();
    EXPECT_EQ(offsets.left, 10);
    EXPECT_EQ(offsets.bottom, 20);
    // The left offset is already cut to 10 when the right one is worked out: 69.5 becomes 69.
    // Subtracting the uncut 10.7 would give 68.8 and so 68. The top offset uses the cut bottom
    // offset in the same way.
    EXPECT_EQ(offsets.right, 69);  // 1080 - 1000.5 - 10
    EXPECT_EQ(offsets.top, 99);    // 1920 - 1800.2 - 20
}

// --- cameras --------------------------------------------------------------------------------

TEST_F(ScreenAdaptation, TheCameraResizerCapsTheVisibleWidth) {
    struct Case {
        int width;
        int height;
        float size;
    };
    int adjusted = 0;
    // The event is static while the counter is local, so the subscription must be ended before
    // this function returns.
    auto subscription = kl::CameraResizer::OnCameraAdjusted().Subscribe([&] { ++adjusted; });
    // Size times aspect ratio is half the visible width. For 1536 x 2048 that is 2.540 * 0.75 =
    // 1.905, and for 1920 x 1080 it is 1.072 * 1.778 = 1.905, so both end at the same width. The
    // narrow portrait screen stays below it, at 2.845 * 0.5625 = 1.600.
    for (const Case& c : {Case{1080, 1920, 2.844883f}, Case{1536, 2048, 2.540085f}, Case{1920, 1080, 1.071599f}}) {
        Screen::SetResolution(c.width, c.height);
        engine::GameObject* go = engine::GameObject::Create("Camera");
        auto* camera = go->AddComponent<engine::Camera>();
        auto* resizer = go->AddComponent<kl::CameraResizer>();
        int before = adjusted;
        h().Step();
        EXPECT_NEAR(camera->orthographicSize(), c.size, 1e-5) << c.width << "x" << c.height;
        EXPECT_EQ(adjusted, before + 1);
        EXPECT_EQ(kl::CameraResizer::instance(), resizer);
        // The resizer remembers the size from before its own adjustment, and its width is derived
        // from that: 5 * 0.5625 = 2.8125 in the first case. Neither value describes the camera as
        // it is now.
        EXPECT_FLOAT_EQ(resizer->cameraSize(), 5.f) << "the size it found";
        EXPECT_FLOAT_EQ(resizer->cameraWidth(), 5.f * resizer->aspectRatio());

        Screen::SetResolution(0, 0);
        // Without a usable aspect ratio the call returns early: the camera keeps its size and
        // listeners hear nothing.
        resizer->AdjustCameraSize();
        EXPECT_NEAR(camera->orthographicSize(), c.size, 1e-5) << "no screen: left alone";
        EXPECT_EQ(adjusted, before + 1);
        engine::DestroyImmediate(go);
    }
    subscription.Unsubscribe();
}

TEST_F(ScreenAdaptation, ThePixelPerfectSizerDividesByAWholeMultiple) {
    struct Case {
        int height;
        std::vector<kl::PerfectOverride> overrides;
        float size;
    };
    // The size is height / (2 * pixels per unit), divided by a whole number that brings it near
    // the reference of 1136 / 200 = 5.68. A height of 2272 gives 11.36, and divided by 2 that is
    // 5.68. A height of 1704 gives 8.52, which is 1.5 times the reference; this rounds to 2 and
    // gives 4.26.
    const std::vector<Case> cases = {
        {1136, {}, 5.68f},
        {2272, {}, 5.68f},
        {1704, {}, 4.26f},
        // 150 pixels per unit halfway between 1000 and 2000: size 5, one multiple.
        {1500, {kl::PerfectOverride{2000, 1000, 100, 200}}, 5.f},
        // A range of one height uses its minimum density.
        {1500, {kl::PerfectOverride{1400, 1400, 100, 200}, kl::PerfectOverride{1500, 1500, 120, 300}}, 6.25f},
    };
    for (const Case& c : cases) {
        engine::GameObject* go = engine::GameObject::Create("Camera");
        auto* camera = go->AddComponent<engine::Camera>();
        // Stands in for the screen height, so the cases need not change the resolution.
        auto* forced = go->AddComponent<kl::ForceHeightSimulation>();
        forced->height = c.height;
        auto* sizer = go->AddComponent<kl::PerfectPixel>();
        sizer->referenceOrthographicSize = 1136;
        sizer->referencePixelsPerUnit = 100;
        // The list alone has no effect unless this switch is on, so it is set just for the cases
        // that have entries.
        sizer->overrideOrthoSize = !c.overrides.empty();
        sizer->overrides = c.overrides;
        sizer->forceHeight = forced;
        h().Step();
        EXPECT_NEAR(camera->orthographicSize(), c.size, 1e-4) << c.height;
        // Despite its name this holds the height last used, not the orthographic size that came
        // out.
        EXPECT_FLOAT_EQ(sizer->lastSize(), static_cast<float>(c.height));
        engine::DestroyImmediate(go);
    }

    // Without a forced height the screen's counts; a new component with no reference leaves the
    // camera as it is.
    Screen::SetResolution(1080, 2272);
    engine::GameObject* go = engine::GameObject::Create("Camera");
    auto* camera = go->AddComponent<engine::Camera>();
    auto* sizer = go->AddComponent<kl::PerfectPixel>();
    EXPECT_FLOAT_EQ(sizer->GetCurrentHeight(), 2272.f);
    h().Step();
    // A reference of 0 gives nothing to compare with, so the camera stays at the size it was
    // created with.
    EXPECT_FLOAT_EQ(camera->orthographicSize(), 5.f);
}

// --- resolution variants ----------------------------------------------------------------------

TEST_F(ScreenAdaptation, TheSpriteVariantFollowsTheScreenHeight) {
    using R = kl::SpriteManager::ApplicationResolution;
    // Until a variant has been chosen the state is general, and paths come back without a variant
    // folder.
    EXPECT_EQ(kl::SpriteManager::currentResolution(), R::general);
    EXPECT_EQ(kl::SpriteManager::VariantPath("ui/icons/star", false), "ui/icons/star");
    struct Case {
        int height;
        R variant;
        float scale;
        float inverse;
        const char* path;
    };
    // The limits belong to the smaller variant: 1136 is still sd and 1137 is hd, 568 is ld and 569
    // is sd. The inverse factor is not one divided by the scale: the two multiply to 0.25 in each
    // row. The last row leaves sd selected, which the path checks after the loop depend on.
    for (const Case& c : {Case{1136, R::sd, 0.5f, 0.5f, "ui/icons/SD/star"}, Case{1137, R::hd, 1.f, 0.25f, "ui/icons/HD/star"},
                          Case{568, R::ld, 0.25f, 1.f, "ui/icons/LD/star"}, Case{569, R::sd, 0.5f, 0.5f, "ui/icons/SD/star"}}) {
        Screen::SetResolution(640, c.height);
        engine::GameObject::Create("Sprites")->AddComponent<kl::SpriteManager>();
        h().Step();
        EXPECT_EQ(kl::SpriteManager::currentResolution(), c.variant) << c.height;
        EXPECT_FLOAT_EQ(kl::SpriteManager::scaleFactor(), c.scale) << c.height;
        EXPECT_FLOAT_EQ(kl::SpriteManager::inverseScaleFactor(), c.inverse) << c.height;
        EXPECT_EQ(kl::SpriteManager::VariantPath("ui/icons/star", false), c.path) << c.height;
    }
    // Cleaning removes variant folders wherever they stand and in either letter case, then the
    // current one is put in front of the file name. Without it a path that already names a variant
    // would end up with two.
    EXPECT_EQ(kl::SpriteManager::VariantPath("ui/HD/icons/sd/star", true), "ui/icons/SD/star");
    EXPECT_EQ(kl::SpriteManager::VariantPath("Ld/star", true), "SD/star");
    EXPECT_EQ(kl::SpriteManager::VariantPath("ui/HD/star", false), "ui/HD/SD/star") << "only a dirty path is cleaned";
}

// A PNG of one opaque pixel, stored without compression.
std::string OnePixelPng() {
    // PNG stores its numbers with the highest byte first, so the bytes are written from the top
    // down whatever the machine's own order.
    auto u32 = [](std::string& out, std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
    };
    // The length field counts the data alone, while the checksum covers the type as well. This is
    // why the type and data are joined before the checksum is taken.
    auto chunk = [&](std::string& out, const std::string& type, const std::string& data) {
        u32(out, static_cast<std::uint32_t>(data.size()));
        std::string body = type + data;
        out += body;
        engine::Crc32 crc;
        crc.Update(body.data(), body.size());
        u32(out, crc.value());
    };
    std::string header;
    u32(header, 1);
    u32(header, 1);
    // The length is given explicitly because the literal contains zero bytes. Built from the
    // pointer alone, the string would stop at the first of them.
    header += std::string("\x08\x06\x00\x00\x00", 5);
    const std::string raw("\x00\xff\x80\x00\xff", 5);  // filter byte, then RGBA
    // Computes the Adler-32 checksum that ends a zlib stream. It is taken over the uncompressed
    // bytes, with both sums kept modulo 65521.
    std::uint32_t a = 1, b = 0;
    // Read as unsigned so that a byte of 0xff adds 255. Where plain char is signed it would add -1
    // and spoil the sum.
    for (unsigned char ch : raw) {
        a = (a + ch) % 65521;
        b = (b + a) % 65521;
    }
    std::string deflate("\x78\x01\x01", 3);
    // A stored block states the length of its data, so these header bytes have to change if the
    // size of raw does.
    deflate += std::string("\x05\x00\xfa\xff", 4) + raw;
    u32(deflate, (b << 16) | a);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", deflate);
    chunk(png, "IEND", "");
    return png;
}

TEST_F(ScreenAdaptation, LoadSpriteReadsTheVariantsFolder) {
    const std::filesystem::path root = h().dataFolder() / "Resources";
    // Opening a file for writing does not create missing folders, so they have to exist first.
    std::filesystem::create_directories(root / "ui/icons/HD");
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before it is loaded.
    std::ofstream(root / "ui/icons/HD/star.png", std::ios::binary) << OnePixelPng();
    engine::Resources::SetRootFolder(root);
    Screen::SetResolution(1080, 1920);
    // The variant is set directly here, without a component or a frame. A height of 1920 is above
    // 1136, so HD is chosen, which is the folder written above.
    kl::SpriteManager::SetResolutionVariant();
    auto sprite = kl::SpriteManager::LoadSprite("ui/icons/star", false);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->rect().width, 1.f);
    // The sd folder is removed from the path and HD is put in, so this finds the same file as the
    // clean path did.
    EXPECT_NE(kl::SpriteManager::LoadSprite("ui/sd/icons/star", true), nullptr);
    EXPECT_EQ(kl::SpriteManager::LoadSprite("ui/icons/moon", false), nullptr);
}

TEST_F(ScreenAdaptation, TheScaleFollowsTheScreenHeightInStepsOrLinearly) {
    struct Case {
        int height;
        bool linear;
        float scale;
    };
    // The two modes run in opposite directions. In steps, a taller screen gives a smaller scale,
    // with limits at 568 and 1136. Linearly the scale is the height divided by 2272, so 1136 gives
    // 0.5 and 2272 gives 1.
    for (const Case& c : {Case{1137, false, 0.25f}, Case{1136, false, 0.5f}, Case{569, false, 0.5f}, Case{568, false, 1.f},
                          Case{1136, true, 0.5f}, Case{2272, true, 1.f}}) {
        Screen::SetResolution(720, c.height);
        engine::GameObject* go = engine::GameObject::Create("Scaled");
        go->AddComponent<kl::AdjustScaleByResolution>()->linear = c.linear;
        h().Step();
        Vector3 scale = go->transform()->localScale();
        EXPECT_FLOAT_EQ(scale.x, c.scale) << c.height << c.linear;
        EXPECT_FLOAT_EQ(scale.y, c.scale) << c.height << c.linear;
        EXPECT_FLOAT_EQ(scale.z, c.scale) << c.height << c.linear;
    }
}

TEST_F(ScreenAdaptation, TheSpriteForTheResolutionIsPickedAmongWideEnoughEntries) {
    auto narrow = Box(4, 8, 4);  // 2 units high
    auto exact = Box(4, 16, 4);  // 4 units high
    // Same size as the narrow one, but a separate object: the checks compare pointers, so each
    // entry needs its own sprite to show which was picked.
    auto coarse = Box(4, 8, 4);
    auto wider = Box(4, 8, 4);
    engine::GameObject* cameraObject = engine::GameObject::Create("Camera");
    auto* camera = cameraObject->AddComponent<engine::Camera>();
    camera->SetOrthographicSize(5);
    struct Case {
        const char* what;
        std::vector<kl::ImageByResolution> images;
        std::shared_ptr<engine::Sprite> picked;
    };
    const float ratio = 1080.f / 1920.f;
    // An entry must first be at least as wide in ratio as the screen, here 0.5625, and the one
    // nearest to the screen height of 1920 then wins. In the second case the 1920 entry matches
    // the height exactly, but its ratio of 0.5 rules it out and the 1080 entry is taken.
    const std::vector<Case> cases = {
        {"nearest resolution", {{1080, coarse, ratio}, {1920, exact, ratio}}, exact},
        {"a narrower entry never qualifies", {{1920, narrow, 0.5f}, {1080, coarse, ratio}}, coarse},
        {"a wider entry does", {{1900, wider, 0.75f}}, wider},
        {"nothing qualifies", {{1920, narrow, 0.4f}}, nullptr},
    };
    for (const Case& c : cases) {
        engine::GameObject* go = engine::GameObject::Create("Backdrop");
        auto* renderer = go->AddComponent<engine::SpriteRenderer>();
        auto* chooser = go->AddComponent<kl::ChangeSpriteByResolution>();
        chooser->images = c.images;
        chooser->sceneCamera = camera;
        h().Step();
        EXPECT_EQ(renderer->sprite(), c.picked) << c.what;
        EXPECT_FLOAT_EQ(chooser->lastAspectRatio(), ratio);
        if (c.picked) {
            // A camera size of 5 shows 10 units of height, and the sprite is scaled to twice that.
            // One 2 units high gets 20 / 2 = 10, and one 4 units high gets 5. The scale on z is
            // set to 0.
            const float k = 2 * (2 * 5.f) / c.picked->bounds().size().y;
            EXPECT_EQ(go->transform()->localScale(), Vector3(k, k, 0)) << c.what;
        } else {
            EXPECT_EQ(go->transform()->localScale(), Vector3(1, 1, 1)) << c.what;
        }
    }
    // The order of the arguments matters: a second ratio wider than the first passes, a narrower
    // one does not.
    EXPECT_TRUE(kl::ChangeSpriteByResolution::CloseEnough(0.5f, 0.75f));
    EXPECT_FALSE(kl::ChangeSpriteByResolution::CloseEnough(0.75f, 0.5f));
}

TEST_F(ScreenAdaptation, GridCellsTakeFractionsOfTheViewport) {
    engine::Canvas* canvas = engine::ui::CreateCanvas("Canvas");
    engine::GameObject* viewport = engine::ui::CreateElement("Viewport", canvas->transform());
    engine::ui::RectOf(viewport)->SetSizeDelta({800, 600});
    struct Case {
        float x;
        float y;
        Vector2 cell;
    };
    // A fraction of 0 leaves that side of the cell at its existing 100. Otherwise the side is the
    // fraction of the 800 x 600 viewport: 0.5 * 800 = 400 across and 0.25 * 600 = 150 down.
    for (const Case& c : {Case{0.5f, 0, {400, 100}}, Case{0, 0.25f, {100, 150}}, Case{0.25f, 0.5f, {200, 300}}}) {
        engine::GameObject* go = engine::ui::CreateElement("Grid", viewport->transform());
        auto* grid = go->AddComponent<engine::GridLayoutGroup>();
        auto* corrector = go->AddComponent<kl::CorrectGridCellByResolution>();
        corrector->xViewPortPercentage = c.x;
        corrector->yViewPortPercentage = c.y;
        corrector->viewport = engine::ui::RectOf(viewport);
        h().Step();
        EXPECT_EQ(grid->cellSize(), c.cell) << c.x << " " << c.y;
    }
}

// --- sorting --------------------------------------------------------------------------------

TEST_F(ScreenAdaptation, LowerSpritesSortInFront) {
    struct Case {
        float y;
        float yOffsetRelative;
        bool ownReference;
        int order;
    };
    // The sprite is 2 units high: its extent on y is 1.
    for (const Case& c : {Case{1.25f, 0, true, -12}, Case{1.25f, 0.5f, true, -17}, Case{-3.f, 0, false, 30}}) {
        engine::GameObject* go = engine::GameObject::Create("Sprite");
        auto* renderer = go->AddComponent<engine::SpriteRenderer>(Box(200, 200));
        auto* sorter = go->AddComponent<kl::SortSpriteByYDistance>();
        sorter->yOffsetRelative = c.yOffsetRelative;
        if (c.ownReference) {
            go->transform()->SetPosition({0, c.y, 0});
        } else {
            // The sprite itself stays at the origin, so an order of 30 can come only from the
            // height of this separate reference.
            engine::GameObject* feet = engine::GameObject::Create("Feet");
            feet->transform()->SetPosition({0, c.y, 0});
            sorter->positionReference = feet->transform();
        }
        h().Step();
        // The order is -10 times the height, cut towards zero: 1.25 gives -12.5 and so -12. A
        // relative offset of 0.5 adds half the sprite's extent of 1, so 1.75 gives -17. Rounding
        // down would give -13 and -18.
        EXPECT_EQ(renderer->sortingOrder(), c.order) << c.y << " " << c.yOffsetRelative;
    }
}

TEST_F(ScreenAdaptation, ForcedSortingLayersAndOrders) {
    engine::SortingLayer::Add("Back");
    engine::SortingLayer::Add("Front");

    engine::GameObject* label = engine::GameObject::Create("Label");
    kl::ForceSortingLayer* force = nullptr;
    {
        // Holds back waking until the block ends, so the component already has its layer and order
        // when it first applies them.
        engine::BuildScope scope;
        label->AddComponent<engine::TextMesh>();
        force = label->AddComponent<kl::ForceSortingLayer>();
        force->SortingLayerName = "Front";
        force->SortingOrder = 7;
    }
    // The renderer was not added explicitly: it came with the text mesh.
    auto* mesh = label->GetComponent<engine::MeshRenderer>();
    EXPECT_EQ(mesh->sortingLayerName(), "Front") << "on waking";
    EXPECT_EQ(mesh->sortingOrder(), 7);
    // Overwrites the value applied on waking, so that only a second application on starting can
    // bring back 7.
    mesh->SetSortingOrder(0);
    h().Step();
    EXPECT_EQ(mesh->sortingOrder(), 7) << "again on starting";

    engine::GameObject* parent = engine::GameObject::Create("Parent");
    auto* parentRenderer = parent->AddComponent<engine::SpriteRenderer>(Box(10, 10));
    parentRenderer->SetSortingLayerName("Back");
    parentRenderer->SetSortingOrder(4);
    engine::GameObject* child = engine::GameObject::Create("Child", parent->transform());
    auto* childRenderer = child->AddComponent<engine::SpriteRenderer>(Box(10, 10));
    auto* behind = child->AddComponent<kl::ForceSpriteBehindFather>();
    h().Step();
    // The component does nothing until its switch is turned on, so the child still has its default
    // layer and order.
    EXPECT_EQ(childRenderer->sortingLayerName(), "Default");
    EXPECT_EQ(childRenderer->sortingOrder(), 0);
    behind->forceBehindFather = true;
    h().Step();
    EXPECT_EQ(childRenderer->sortingLayerName(), "Back");
    // The child takes its parent's layer and an order one lower, 4 - 1 = 3, which draws it
    // directly behind.
    EXPECT_EQ(childRenderer->sortingOrder(), 3);
    parentRenderer->SetSortingOrder(10);
    // Nothing is set on the child again: the parent's order is read every frame while the switch
    // is on.
    h().Step();
    EXPECT_EQ(childRenderer->sortingOrder(), 9) << "it follows its parent";
}

// --- bounds and centring --------------------------------------------------------------------

TEST_F(ScreenAdaptation, BoundsGeneratorsReportTheWorldBox) {
    engine::GameObject* sprite = engine::GameObject::Create("Sprite");
    sprite->transform()->SetPosition({1, 2, 0});
    auto* fromSprite = sprite->AddComponent<kl::BoundsGeneratorFromSprite>();
    fromSprite->spriteRenderer = sprite->AddComponent<engine::SpriteRenderer>(Box(200, 100));
    engine::Bounds box = fromSprite->GetBoundBox();
    EXPECT_EQ(box.center, Vector3(1, 2, 0));
    // At 100 pixels per unit, 200 x 100 texels are 2 x 1 units, and extents are half of that.
    EXPECT_EQ(box.extents, Vector3(1, 0.5f, 0));
    EXPECT_TRUE(log_.Contains("Center: (1.00, 2.00, 0.00), Extents: (1.00, 0.50, 0.00)"));

    engine::GameObject* label = engine::GameObject::Create("Label");
    auto* text = label->AddComponent<engine::TextMesh>();
    text->SetText("Hello");
    auto* fromMesh = label->AddComponent<kl::BoundsGeneratorFromMeshRenderer>();
    fromMesh->meshRenderer = label->GetComponent<engine::MeshRenderer>();
    EXPECT_EQ(fromMesh->GetBoundBox(), fromMesh->meshRenderer->bounds());
    // Each call for a box writes one entry, so the sprite's and the mesh's make two.
    EXPECT_EQ(log_.Count("Center: ("), 2);
}

TEST_F(ScreenAdaptation, ATextMeshIsKeptCentredOnItsParent) {
    engine::GameObject* parent = engine::GameObject::Create("Holder");
    // A scale other than 1 shows whether world extents are converted to the parent's space.
    // Without the division by 2 the label would land twice as far out.
    parent->transform()->SetLocalScale({2, 2, 1});
    engine::GameObject* label = engine::GameObject::Create("Label", parent->transform());
    auto* text = label->AddComponent<engine::TextMesh>();
    text->SetText("Centred");
    label->AddComponent<kl::CentralizeTextureMesh>();
    h().Step();
    auto* mesh = label->GetComponent<engine::MeshRenderer>();
    Vector3 extents = mesh->bounds().extents;
    // With an empty box the position checks below would pass without any centring having taken
    // place.
    ASSERT_GT(extents.x, 0.f);
    EXPECT_NEAR(label->transform()->localPosition().x, -extents.x / 2, 1e-4);
    EXPECT_NEAR(label->transform()->localPosition().y, extents.y / 2, 1e-4);
    // The box is centred on the holder: an upper-left anchored text moved by half its size.
    EXPECT_NEAR(mesh->bounds().center.x, 0, 1e-3);

    // The width changes without the component being told, so the next frame has to measure the
    // text again.
    text->SetText("A longer text");
    h().Step();
    EXPECT_NEAR(label->transform()->localPosition().x, -mesh->bounds().extents.x / 2, 1e-4) << "every frame";

    // The offset is divided by the parent's scale, so a scale of 0 on x would give an infinite
    // position. The old one is kept instead.
    parent->transform()->SetLocalScale({0, 2, 1});
    Vector3 before = label->transform()->localPosition();
    h().Step();
    EXPECT_EQ(label->transform()->localPosition(), before) << "a flat scale is skipped";
}

// --- the bundle-variant demo ------------------------------------------------------------------

#if KL_HAS_VARIANT_LOADER
TEST(VariantLoaderThreads, ItReportsMissingBundlesAndStillGoesToTheDemoScene) {
    // Declared outside the engine's block, so it is still capturing while the engine shuts down.
    engine::LogCapture log;
    {
        engine::testing::HeadlessEngine h;
        const std::string base = kl::VariantLoader::basePath();
        EXPECT_TRUE(base.starts_with("file://"));
        EXPECT_TRUE(base.ends_with("/Assets/AllMyBundles/"));
        EXPECT_NE(base.find(std::filesystem::current_path().string()), std::string::npos);
        // The larger sprites are used only for a middle band of heights. A screen of 1920 gets the
        // same bundle as one of 720, so taller does not mean finer here.
        for (int height : {900, 1080, 1200}) EXPECT_EQ(kl::VariantLoader::SpriteBundleFor(height), "sprites.hd");
        for (int height : {720, 1920}) EXPECT_EQ(kl::VariantLoader::SpriteBundleFor(height), "sprites.sd");

        bool demo = false;
        engine::SceneManager::AddToBuild("Assets/Scenes/Demo.moxel", [&demo] { demo = true; });
        engine::GameObject::Create("Variants")->AddComponent<kl::VariantLoader>();
        for (int i = 0; i < 100 && !demo; ++i) {
            // The loads finish on background threads. Waiting for them before each frame keeps the
            // result from depending on how fast those threads run, and the limit on frames ends
            // the loop if the scene never comes.
            engine::AssetBundle::WaitForBackgroundWork(std::chrono::seconds(10));
            h.Step();
        }
        EXPECT_TRUE(demo);
        // Both bundle loads fail and are logged, yet the demo scene was reached, so a failure does
        // not stop the sequence.
        EXPECT_TRUE(log.Contains("load sd failed"));
        EXPECT_TRUE(log.Contains("load scene failed"));
    }
}
#endif

}  // namespace
