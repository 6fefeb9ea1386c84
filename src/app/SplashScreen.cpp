#include "app/SplashScreen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "app/SplashProgressBar.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Text.h"
#include "presentation/LoadingScreenTemplate.h"

namespace app {
namespace {

struct Rgba {
    float r, g, b, a;
};

constexpr Rgba AMBER{1.f, 0.792f, 0.157f, 1.f};
constexpr Rgba DEEP_AMBER{1.f, 0.627f, 0.f, 1.f};
constexpr Rgba WHITE{1.f, 1.f, 1.f, 1.f};
constexpr Rgba SHADOW{0.02f, 0.03f, 0.12f, 0.45f};

// Source over destination, straight alpha.
Rgba Over(Rgba dst, Rgba src, float coverage) {
    const float a = src.a * std::clamp(coverage, 0.f, 1.f);
    const float outA = a + dst.a * (1 - a);
    if (outA <= 0) return {0, 0, 0, 0};
    auto mix = [&](float s, float d) { return (s * a + d * dst.a * (1 - a)) / outA; };
    return {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), outA};
}

// Coverage of a shape from its signed distance (negative inside), one pixel of smoothing.
float Coverage(float distance, float softness = 1.f) { return std::clamp(0.5f - distance / softness, 0.f, 1.f); }

float RoundedSquare(float x, float y, float halfSize, float radius) {
    const float qx = std::fabs(x) - halfSize + radius;
    const float qy = std::fabs(y) - halfSize + radius;
    const float outside = std::hypot(std::max(qx, 0.f), std::max(qy, 0.f));
    return outside + std::min(std::max(qx, qy), 0.f) - radius;
}

using Star = std::array<std::array<float, 2>, 10>;

Star StarPoints(float outer, float inner) {
    Star points{};
    for (int i = 0; i < 10; ++i) {
        const float angle = std::numbers::pi_v<float> / 2 + static_cast<float>(i) * std::numbers::pi_v<float> / 5;
        const float radius = i % 2 == 0 ? outer : inner;
        points[static_cast<size_t>(i)] = {radius * std::cos(angle), radius * std::sin(angle)};
    }
    return points;
}

float StarDistance(const Star& star, float x, float y) {
    float best = 1e9f;
    bool inside = false;
    for (size_t i = 0, j = star.size() - 1; i < star.size(); j = i++) {
        const float ax = star[j][0], ay = star[j][1], bx = star[i][0], by = star[i][1];
        const float ex = bx - ax, ey = by - ay;
        const float t = std::clamp(((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey), 0.f, 1.f);
        best = std::min(best, std::hypot(x - ax - ex * t, y - ay - ey * t));
        if ((ay > y) != (by > y) && x < (bx - ax) * (y - ay) / (by - ay) + ax) inside = !inside;
    }
    return inside ? -best : best;
}

}  // namespace

std::shared_ptr<engine::Sprite> SplashScreen::LogoSprite(int size) {
    auto texture = std::make_shared<engine::Texture2D>(size, size, "splash_logo");
    const float unit = static_cast<float>(size) / 512.f;
    const float tilt = -8.f * std::numbers::pi_v<float> / 180.f;
    const Star star = StarPoints(140 * unit, 58 * unit);
    const Star starShadow = StarPoints(140 * unit, 58 * unit);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            const float x = static_cast<float>(px) + 0.5f - static_cast<float>(size) / 2;
            const float y = static_cast<float>(py) + 0.5f - static_cast<float>(size) / 2;
            // The sticker is turned a little, as if just glued.
            const float sx = x * std::cos(tilt) + y * std::sin(tilt);
            const float sy = -x * std::sin(tilt) + y * std::cos(tilt);
            Rgba c{0, 0, 0, 0};
            c = Over(c, SHADOW, Coverage(RoundedSquare(sx - 10 * unit, sy + 16 * unit, 200 * unit, 64 * unit), 22 * unit));
            c = Over(c, WHITE, Coverage(RoundedSquare(sx, sy, 200 * unit, 64 * unit)));
            const float face = RoundedSquare(sx, sy, 178 * unit, 46 * unit);
            const float shade = std::clamp(0.5f + sy / (420 * unit), 0.f, 1.f);
            const Rgba faceColour{AMBER.r, AMBER.g * (0.85f + 0.15f * shade), AMBER.b * shade, 1.f};
            c = Over(c, faceColour, Coverage(face));
            c = Over(c, Rgba{DEEP_AMBER.r, DEEP_AMBER.g, DEEP_AMBER.b, 0.55f},
                     Coverage(StarDistance(starShadow, sx - 6 * unit, sy + 10 * unit), 6 * unit));
            c = Over(c, WHITE, Coverage(StarDistance(star, sx, sy)));
            texture->SetPixel(px, py,
                              engine::Color32{static_cast<std::uint8_t>(std::lround(c.r * 255)),
                                              static_cast<std::uint8_t>(std::lround(c.g * 255)),
                                              static_cast<std::uint8_t>(std::lround(c.b * 255)),
                                              static_cast<std::uint8_t>(std::lround(c.a * 255))});
        }
    }
    texture->Apply();
    return engine::Sprite::Create(texture);
}

std::shared_ptr<engine::Sprite> SplashScreen::BackdropSprite() {
    constexpr int HEIGHT = 64;
    auto texture = std::make_shared<engine::Texture2D>(2, HEIGHT, "splash_backdrop");
    const engine::Color top{0.192f, 0.247f, 0.647f, 1};
    const engine::Color bottom{0.059f, 0.075f, 0.259f, 1};
    for (int y = 0; y < HEIGHT; ++y) {
        const engine::Color c = engine::Color::Lerp(bottom, top, static_cast<float>(y) / (HEIGHT - 1));
        for (int x = 0; x < 2; ++x) texture->SetPixel(x, y, c.ToColor32());
    }
    texture->Apply();
    return engine::Sprite::Create(texture);
}

std::shared_ptr<engine::Prefab> SplashScreen::CreateTemplate() {
    kl::LoadingScreenLook look;
    look.backgroundImage = BackdropSprite();
    look.backgroundColor = engine::Color::white();
    look.image = LogoSprite();
    look.imageSize = {560, 560};
    look.imagePosition = {0, 260};
    look.label = TITLE;
    look.labelFontSize = 110;
    look.labelStyle = engine::FontStyle::Bold;
    look.labelSize = {1000, 160};
    look.labelPosition = {0, -140};
    look.decorate = [](engine::GameObject* root) {
        engine::GameObject* track = engine::ui::CreateElement("ProgressTrack", root->transform());
        engine::ui::RectOf(track)->SetSizeDelta({640, 24});
        engine::ui::RectOf(track)->SetAnchoredPosition({0, -380});
        auto* trackImage = track->AddComponent<engine::Image>();
        trackImage->SetColor({1, 1, 1, 0.18f});
        trackImage->SetRaycastTarget(false);

        engine::GameObject* bar = engine::ui::CreateElement("ProgressFill", track->transform());
        engine::ui::RectOf(bar)->Stretch();
        auto* fill = bar->AddComponent<engine::Image>();
        fill->SetColor({AMBER.r, AMBER.g, AMBER.b, 1});
        fill->SetType(engine::Image::Type::Filled);
        fill->SetFillMethod(engine::Image::FillMethod::Horizontal);
        fill->SetFillAmount(0);
        fill->SetRaycastTarget(false);
        track->AddComponent<SplashProgressBar>(fill);

        engine::GameObject* subtitle = engine::ui::CreateElement("Subtitle", root->transform());
        engine::ui::RectOf(subtitle)->SetSizeDelta({900, 80});
        engine::ui::RectOf(subtitle)->SetAnchoredPosition({0, -460});
        auto* text = subtitle->AddComponent<engine::Text>(SUBTITLE);
        text->SetFontSize(44);
        text->SetColor({0.773f, 0.792f, 0.914f, 1});
        text->SetAlignment(engine::TextAnchor::MiddleCenter);
        text->SetRaycastTarget(false);
    };
    return kl::LoadingScreenTemplate::Create(TEMPLATE_NAME, std::move(look));
}

std::shared_ptr<engine::Prefab> SplashScreen::CreateLoadingTemplate() {
    kl::LoadingScreenLook look;
    look.backgroundImage = BackdropSprite();
    look.backgroundColor = engine::Color::white();
    look.image = LogoSprite(256);
    look.imageSize = {280, 280};
    look.imagePosition = {0, 120};
    look.label = SUBTITLE;
    look.labelFontSize = 56;
    look.labelColor = {0.773f, 0.792f, 0.914f, 1};
    look.labelPosition = {0, -110};
    return kl::LoadingScreenTemplate::Create(LOADING_TEMPLATE_NAME, std::move(look));
}

}  // namespace app
