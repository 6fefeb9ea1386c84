/*
 * Builds the canvases, images, labels and buttons of the game's screens from code. Panel, Label
 * and TextButton start from Element, which makes a named child with a size and position, and then
 * add their own component. CaptionButton is a TextButton without a label plus a Label of its own.
 * Sprites are optional throughout: a null from BundleSprite can be passed straight on, and the
 * element falls back to its colour.
 */
#include "game/GameUi.h"

#include "platform/engine/bundles/AssetBundle.h"
#include "platform/engine/ui/CanvasScaler.h"
#include "platform/engine/ui/RectTransform.h"

namespace game::ui {
namespace {

engine::GameObject* Element(engine::Transform* parent, std::string name, engine::Vector2 size, engine::Vector2 position) {
    engine::GameObject* go = engine::ui::CreateElement(std::move(name), parent);
    engine::RectTransform* rt = engine::ui::RectOf(go);
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(position);
    return go;
}

}  // namespace

// Gives each canvas the same reference resolution, so sizes and positions are in reference units:
// in a 540x960 window a label 1000 units wide covers 500 pixels.
engine::Canvas* CreateScreenCanvas(std::string name, int sortingOrder, engine::Transform* parent) {
    engine::Canvas* canvas = engine::ui::CreateCanvas(std::move(name), sortingOrder);
    if (parent != nullptr) canvas->transform()->SetParent(parent, false);
    auto* scaler = canvas->gameObject()->AddComponent<engine::CanvasScaler>();
    scaler->SetUiScaleMode(engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution(REFERENCE_RESOLUTION);
    scaler->SetScreenMatchMode(engine::CanvasScaler::ScreenMatchMode::Expand);
    return canvas;
}

// Looks only among bundles already loaded and starts no load, so call it once the screen's bundle
// is there. A bundle that is not loaded gives null.
std::shared_ptr<engine::Sprite> BundleSprite(std::string_view bundle, std::string_view name) {
    std::shared_ptr<engine::AssetBundle> loaded = engine::AssetBundle::FindLoaded(bundle);
    return loaded ? loaded->LoadAsset<engine::Sprite>(name) : nullptr;
}

engine::Image* Backdrop(engine::Transform* parent, engine::Color color, std::shared_ptr<engine::Sprite> sprite) {
    engine::GameObject* go = engine::ui::CreateElement("Background", parent);
    engine::ui::RectOf(go)->Stretch();
    auto* image = go->AddComponent<engine::Image>(std::move(sprite));
    // Asks the image, not the parameter, which is empty after the move. White leaves the sprite's
    // own colours untinted.
    image->SetColor(image->sprite() ? engine::Color::white() : color);
    return image;
}

engine::Image* Panel(engine::Transform* parent, std::string name, engine::Vector2 size, engine::Vector2 position,
                     engine::Color color, std::shared_ptr<engine::Sprite> sprite) {
    auto* image = Element(parent, std::move(name), size, position)->AddComponent<engine::Image>(std::move(sprite));
    image->SetColor(image->sprite() ? engine::Color::white() : color);
    // Panels and labels take no touches, so one laid over a button does not block it.
    image->SetRaycastTarget(false);
    return image;
}

engine::Text* Label(engine::Transform* parent, std::string name, std::string text, engine::Vector2 size, engine::Vector2 position,
                    int fontSize, engine::Color color, engine::FontStyle style) {
    auto* label = Element(parent, std::move(name), size, position)->AddComponent<engine::Text>(std::move(text));
    label->SetFontSize(fontSize);
    label->SetFontStyle(style);
    label->SetColor(color);
    label->SetAlignment(engine::TextAnchor::MiddleCenter);
    label->SetRaycastTarget(false);
    return label;
}

engine::Button* TextButton(engine::Transform* parent, std::string name, std::string label, engine::Vector2 size,
                           engine::Vector2 position, engine::Color color, std::function<void()> onClick,
                           std::shared_ptr<engine::Sprite> sprite) {
    engine::GameObject* go = Element(parent, std::move(name), size, position);
    // Noted before the move below empties the pointer; both the colour and the label depend on it.
    const bool hasSprite = sprite != nullptr;
    auto* image = go->AddComponent<engine::Image>(std::move(sprite));
    image->SetColor(hasSprite ? engine::Color::white() : color);
    auto* button = go->AddComponent<engine::Button>();
    button->SetTargetGraphic(image);
    // An empty function is not registered, since calling one would throw.
    if (onClick) button->onClick().AddListener(std::move(onClick));
    // A sprite drawn by the art generator carries its own caption.
    if (!hasSprite && !label.empty()) {
        // The font follows the button's height: 120 units high gives 50.4, cut to 50 points.
        Label(go->transform(), "Label", std::move(label), size, {0, 0}, static_cast<int>(size.y * 0.42f), PAPER,
              engine::FontStyle::Bold);
    }
    return button;
}

engine::Button* CaptionButton(engine::Transform* parent, std::string name, std::string caption, engine::Vector2 size,
                              engine::Vector2 position, engine::Color color, std::function<void()> onClick,
                              std::shared_ptr<engine::Sprite> sprite, int fontSize) {
    // The empty label keeps TextButton from adding its own, which would double the caption on a
    // button without a sprite.
    engine::Button* button =
        TextButton(parent, std::move(name), "", size, position, color, std::move(onClick), std::move(sprite));
    // A fontSize of 0 or less means 0.4 of the height. A 400x120 button gets 48 points, a caption
    // 360 wide (20 free on each side) and a lift of 3.6 units.
    const int points = fontSize > 0 ? fontSize : static_cast<int>(size.y * 0.4f);
    // Lifted a little: the art's lower edge is its shadow.
    Label(button->transform(), "Label", std::move(caption), {size.x - 40, size.y}, {0, size.y * 0.03f}, points, PAPER,
          engine::FontStyle::Bold);
    return button;
}

void SetIcon(engine::Image* icon, std::shared_ptr<engine::Sprite> sprite) {
    // The colour is chosen first, while the pointer still tells whether there is a sprite. The
    // call can be repeated to change or clear the icon.
    icon->SetColor(sprite ? engine::Color::white() : engine::Color::clear());
    icon->SetSprite(std::move(sprite));
}

}  // namespace game::ui
