/*
 * Builds two widget trees in code, the download scene and the error popup, and wires the created
 * widgets into the components that drive them. Both builders read optional texts from the JSON
 * parameters of their context and fall back to the defaults in DownloadsSceneTexts. The scene
 * builder hands its slider, percent label and popup parent to a DownloadSceneGraphics. The popup
 * builder returns a root whose component knows its texts but shows no message and no countdown
 * until Init is called on it.
 */
#include "game/downloads/DownloadsScene.h"

#include <string>

#include "game/GameUi.h"
#include "game/downloads/DownloadSceneGraphics.h"
#include "game/downloads/HttpRequestErrorPopupGraphics.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Slider.h"

namespace game {
namespace {

constexpr const char* SCENE_BUNDLE = "downloads-scene";

// Parameters that are not an object, a missing key and a value that is not a string all give the
// fallback: {"title": 5} still shows the default title. The tests must come before the lookup,
// because operator[] on a const json requires the key to exist.
std::string Param(const nlohmann::json& params, const char* name, const char* fallback) {
    if (params.is_object() && params.contains(name) && params[name].is_string()) return params[name].get<std::string>();
    return fallback;
}

}  // namespace

void BuildDownloadsScene(const engine::SceneContext& context) {
    const nlohmann::json& params = context.params;
    engine::Canvas* canvas = ui::CreateScreenCanvas("DownloadsCanvas", 0);
    engine::Transform* root = canvas->transform();
    ui::Backdrop(root, ui::INK, ui::BundleSprite(SCENE_BUNDLE, "downloads_background"));
    ui::Panel(root, "Logo", {800, 360}, {0, 420}, ui::ACCENT, ui::BundleSprite(SCENE_BUNDLE, "logo"));
    ui::Label(root, "Title", Param(params, "title", DownloadsSceneTexts::TITLE), {1000, 110}, {0, 110}, 64, ui::PAPER,
              engine::FontStyle::Bold);
    ui::Label(root, "Subtitle", Param(params, "subtitle", DownloadsSceneTexts::SUBTITLE), {1000, 80}, {0, 20}, 42, ui::MUTED);

    // The bar: a track with a fill the slider stretches; the player cannot drag it.
    engine::Image* track =
        ui::Panel(root, "ProgressBar", {840, 64}, {0, -120}, ui::GREY, ui::BundleSprite(SCENE_BUNDLE, "progress_back"));
    engine::Image* fill =
        ui::Panel(track->transform(), "Fill", {0, 0}, {0, 0}, ui::ACCENT, ui::BundleSprite(SCENE_BUNDLE, "progress_fill"));
    engine::ui::RectOf(fill->gameObject())->Stretch();
    auto* slider = track->gameObject()->AddComponent<engine::Slider>();
    slider->SetTransition(engine::Selectable::Transition::None);
    slider->SetInteractable(false);
    slider->SetFillRect(engine::ui::RectOf(fill->gameObject()));
    // Set once the fill is attached, so the bar starts empty like the "0%" of the label below.
    slider->SetValue(0);
    engine::Text* percent = ui::Label(root, "Percent", "0%", {400, 70}, {0, -210}, 40, ui::PAPER, engine::FontStyle::Bold);

    // Popups go here, above everything else of the scene.
    engine::GameObject* errors = engine::ui::CreateElement("ErrorCanvas", root);
    engine::ui::RectOf(errors)->Stretch();

    auto* view = engine::GameObject::Create("DownloadSceneGraphics", root)->AddComponent<DownloadSceneGraphics>();
    view->errorCanvas = engine::ui::RectOf(errors);
    view->progressSlider = slider;
    view->progressLabel = percent;
    // Only a JSON number replaces the view's own rate; a text such as "10" is ignored and the
    // default stays.
    if (params.is_object() && params.contains("updatesPerSecond") && params["updatesPerSecond"].is_number()) {
        view->updatesPerSecond = params["updatesPerSecond"].get<float>();
    }
}

engine::GameObject* BuildErrorPopup(const engine::PrefabContext& context) {
    const nlohmann::json& params = context.params;
    const std::string bundle = DownloadSceneGraphics::TEMPLATES_BUNDLE;
    engine::GameObject* popup = engine::ui::CreateElement(DownloadSceneGraphics::POPUP_TEMPLATE);
    engine::ui::RectOf(popup)->Stretch();
    // A dim layer that takes every tap meant for the scene below.
    auto* dim = popup->AddComponent<engine::Image>();
    // At alpha 0.62 about 38% of the scene's colour still shows through.
    dim->SetColor({0, 0, 0, 0.62f});
    engine::Transform* root = popup->transform();

    ui::Panel(root, "Panel", {920, 1080}, {0, 0}, ui::PAPER, ui::BundleSprite(bundle, "popup_panel"));
    ui::Label(root, "Title", Param(params, "title", DownloadsSceneTexts::POPUP_TITLE), {820, 110}, {0, 390}, 60, ui::INK,
              engine::FontStyle::Bold);
    // Both texts start empty; Init writes the message, and the countdown it starts writes the
    // seconds.
    engine::Text* error = ui::Label(root, "ErrorText", "", {800, 300}, {0, 150}, 44, ui::INK);
    engine::Text* counter = ui::Label(root, "RetryCounterText", "", {800, 90}, {0, -80}, 42, ui::GREY, engine::FontStyle::Bold);

    auto* graphics = popup->AddComponent<HttpRequestErrorPopupGraphics>();
    graphics->clientErrorMessageFormat = Param(params, "clientError", DownloadsSceneTexts::CLIENT_ERROR);
    graphics->serverErrorMessageFormat = Param(params, "serverError", DownloadsSceneTexts::SERVER_ERROR);
    // An override has to keep "{0}", otherwise the countdown text shows no number.
    graphics->retryMessageFormat = Param(params, "retry", DownloadsSceneTexts::RETRY);
    graphics->errorText = error;
    graphics->retryCounterText = counter;
    // The art's retry button carries its own caption; without it the label is drawn.
    engine::Ref<HttpRequestErrorPopupGraphics> target(graphics);
    // The handler holds a Ref and tests it on each click, so a click after the component is gone
    // does nothing instead of using a dangling pointer.
    ui::TextButton(
        root, "TryAgainButton", Param(params, "button", DownloadsSceneTexts::BUTTON), {480, 150}, {0, -330}, ui::BLUE,
        [target] {
            if (target) target->OnTryAgainClicked();
        },
        ui::BundleSprite(bundle, "button_retry"));
    return popup;
}

}  // namespace game
