/*
 * Loads the splash sprites from their bundle and builds two loading-screen prefabs with them. The
 * launch template reads its art when it is created, or takes sprites already loaded, and adds a
 * progress bar and a subtitle through the look's decorate callback. The later loading template
 * puts that work off until its first build and keeps the result. Both pick art by its position in
 * the list given to LoadArt, and both fall back to a plain colour when the backdrop is null.
 */
#include "app/SplashScreen.h"

#include <string>
#include <utility>

#include "app/SplashProgressBar.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/bundles/AssetBundle.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Text.h"
#include "presentation/LoadingScreenTemplate.h"

namespace app {
namespace {

constexpr engine::Color AMBER{1.f, 0.792f, 0.157f, 1.f};
// The backdrop's deeper blue, for a splash without its art.
constexpr engine::Color DEEP_BLUE{0.059f, 0.075f, 0.259f, 1.f};

}  // namespace

std::vector<std::shared_ptr<engine::Sprite>> SplashScreen::LoadArt(std::initializer_list<std::string_view> names) {
    // Sized before anything can fail, so callers may index the result by request position even
    // when the bundle or a sprite is missing.
    std::vector<std::shared_ptr<engine::Sprite>> sprites(names.size());
    std::shared_ptr<engine::AssetBundle> bundle = engine::AssetBundle::FindLoaded(ART_BUNDLE);
    // A bundle that was already loaded belongs to someone else and stays loaded; only one loaded
    // by this call is unloaded at the end.
    const bool loadedHere = bundle == nullptr;
    if (loadedHere) bundle = engine::AssetBundle::LoadFromFile(engine::AssetBundle::PackagedPath(ART_BUNDLE));
    if (bundle == nullptr) {
        engine::Log::Warning(std::string("[SplashScreen] the bundle \"") + ART_BUNDLE +
                             "\" is not in the packaged files: no splash art");
        return sprites;
    }
    std::size_t i = 0;
    for (std::string_view name : names) {
        sprites[i] = bundle->LoadAsset<engine::Sprite>(name);
        if (sprites[i] == nullptr) engine::Log::Warning("[SplashScreen] no sprite " + std::string(name) + " in the splash art");
        ++i;
    }
    // Nothing else needs the bundle: its sprites stay with the templates.
    if (loadedHere) bundle->Unload(false);
    return sprites;
}

namespace {

// The backdrop stretched and untinted, or its colour without art.
void SetBackdrop(kl::LoadingScreenLook& look, std::shared_ptr<engine::Sprite> backdrop) {
    // The colour is chosen before the move below, which empties the pointer it tests.
    look.backgroundColor = backdrop ? engine::Color::white() : DEEP_BLUE;
    look.backgroundImage = std::move(backdrop);
}

}  // namespace

std::shared_ptr<engine::Prefab> SplashScreen::CreateTemplate() {
    // The order of the names fixes the indexes: art[0] is the logo, art[1] the backdrop.
    auto art = LoadArt({LOGO, BACKDROP});
    return CreateTemplate(art[0], art[1]);
}

std::shared_ptr<engine::Prefab> SplashScreen::CreateTemplate(std::shared_ptr<engine::Sprite> logo,
                                                             std::shared_ptr<engine::Sprite> backdrop) {
    kl::LoadingScreenLook look;
    SetBackdrop(look, std::move(backdrop));
    look.image = std::move(logo);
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
        // The fill covers the whole track and is cut horizontally by its fill amount, so a
        // progress of 0.25 shows 160 of the track's 640 units.
        engine::ui::RectOf(bar)->Stretch();
        auto* fill = bar->AddComponent<engine::Image>();
        fill->SetColor({AMBER.r, AMBER.g, AMBER.b, 1});
        fill->SetType(engine::Image::Type::Filled);
        fill->SetFillMethod(engine::Image::FillMethod::Horizontal);
        // Empty until the first progress event arrives.
        fill->SetFillAmount(0);
        fill->SetRaycastTarget(false);
        // Added last because it needs the fill image; it sits on the track and drives the child.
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
    // Later loads show it, not the launch: its art is read the first time it is shown.
    auto made = std::make_shared<std::shared_ptr<engine::Prefab>>();
    // Copies of this callback share one slot through the outer pointer, so the template is made
    // once and later builds reuse it. A template made without its art is kept too: the bundle is
    // not tried again.
    return engine::Prefab::Create(LOADING_TEMPLATE_NAME, [made](const engine::PrefabContext&) {
        if (*made == nullptr) {
            auto art = LoadArt({SMALL_LOGO, BACKDROP});
            kl::LoadingScreenLook look;
            SetBackdrop(look, art[1]);
            look.image = art[0];
            look.imageSize = {280, 280};
            look.imagePosition = {0, 120};
            look.label = SUBTITLE;
            look.labelFontSize = 56;
            look.labelColor = {0.773f, 0.792f, 0.914f, 1};
            look.labelPosition = {0, -110};
            *made = kl::LoadingScreenTemplate::Create(LOADING_TEMPLATE_NAME, std::move(look));
        }
        return (*made)->Build();
    });
}

}  // namespace app
