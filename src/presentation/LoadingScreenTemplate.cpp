/*
 * Turns a LoadingScreenLook into a prefab whose builder assembles a canvas, a backdrop, an
 * optional image and a label in code. Sizes and positions are in reference units, which the canvas
 * scaler maps to the real screen. The builder returns the root, and that is where the
 * LoadingScreenBase sits that the loading-screen manager asks for.
 */
#include "presentation/LoadingScreenTemplate.h"

#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasScaler.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Text.h"
#include "presentation/LoadingScreenBase.h"

namespace kl {
namespace {

engine::RectTransform* Place(engine::GameObject* go, engine::Vector2 size, engine::Vector2 position) {
    engine::RectTransform* rt = engine::ui::RectOf(go);
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(position);
    return rt;
}

}  // namespace

std::shared_ptr<engine::Prefab> LoadingScreenTemplate::Create(std::string name, LoadingScreenLook look) {
    // Captured by value, since the builder may run after Create has returned and its parameters
    // are gone.
    return engine::Prefab::Create(name, [name, look](const engine::PrefabContext&) {
        engine::Canvas* canvas = engine::ui::CreateCanvas(name, look.sortingOrder);
        engine::GameObject* root = canvas->gameObject();
        auto* scaler = root->AddComponent<engine::CanvasScaler>();
        scaler->SetUiScaleMode(engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
        scaler->SetReferenceResolution(look.referenceResolution);
        // Expand takes the smaller of the two ratios, so the whole reference area fits: for
        // 1080x1920 on a 2160x2400 screen, min(2, 1.25) scales by 1.25.
        scaler->SetScreenMatchMode(engine::CanvasScaler::ScreenMatchMode::Expand);
        root->AddComponent<LoadingScreenBase>();

        engine::GameObject* background = engine::ui::CreateElement("Background", root->transform());
        engine::ui::RectOf(background)->Stretch();
        // A raycast target over the whole screen: nothing below takes a touch while loading.
        auto* backdrop = background->AddComponent<engine::Image>(look.backgroundImage);
        backdrop->SetColor(look.backgroundColor);

        if (look.image) {
            engine::GameObject* image = engine::ui::CreateElement("Image", root->transform());
            Place(image, look.imageSize, look.imagePosition);
            auto* graphic = image->AddComponent<engine::Image>(look.image);
            graphic->SetPreserveAspect(true);
            // The backdrop already catches the touches, so the image and the label stay out of
            // raycasts.
            graphic->SetRaycastTarget(false);
        }

        // Created after the background and image, so the label draws over them.
        engine::GameObject* label = engine::ui::CreateElement("Label", root->transform());
        Place(label, look.labelSize, look.labelPosition);
        auto* text = label->AddComponent<engine::Text>(look.label);
        text->SetFontSize(look.labelFontSize);
        text->SetFontStyle(look.labelStyle);
        text->SetColor(look.labelColor);
        text->SetAlignment(engine::TextAnchor::MiddleCenter);
        text->SetRaycastTarget(false);

        if (look.decorate) look.decorate(root);
        return root;
    });
}

}  // namespace kl
