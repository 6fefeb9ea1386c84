/*
 * Builds a dialog as a tree of engine objects and finds its buttons again by path. Create makes
 * the canvas, backdrop, panel and two texts and returns the canvas object; AddButton then hangs
 * buttons under that object's "Panel" child, and ButtonAt looks them up. The object names are
 * therefore the link between these calls, and renaming one breaks the lookups.
 */
#include "engagement/EngagementDialog.h"

#include "platform/engine/Transform.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasScaler.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Text.h"

namespace kl {
namespace {

constexpr float TITLE_HEIGHT = 56;
constexpr float BODY_TOP = 76;
constexpr float BODY_HEIGHT = 150;
constexpr float MARGIN = 24;

engine::Text* Label(engine::GameObject* go, const std::string& text, int fontSize, engine::FontStyle style,
                    engine::TextAnchor alignment) {
    auto* label = go->AddComponent<engine::Text>(text);
    label->SetFontSize(fontSize);
    label->SetFontStyle(style);
    label->SetColor(engine::Color::white());
    label->SetAlignment(alignment);
    // Labels ignore touches, so a tap on a button's text reaches the button image behind it.
    label->SetRaycastTarget(false);
    return label;
}

// A strip across the panel, `top` units below its upper edge.
void TopStrip(engine::GameObject* go, float top, float height) {
    engine::RectTransform* rt = engine::ui::RectOf(go);
    // Anchored to both upper corners, the strip follows the panel's width, and its size delta is
    // relative to that width: -48 on a 480 panel leaves 432 units, a margin of 24 on each side.
    rt->SetAnchors({0, 1}, {1, 1});
    rt->SetPivot({0.5f, 1});
    rt->SetSizeDelta({-2 * MARGIN, height});
    rt->SetAnchoredPosition({0, -top});
}

}  // namespace

engine::GameObject* EngagementDialog::Create(const std::string& name, int sortingOrder, float panelHeight,
                                             const std::string& title, const std::string& body) {
    engine::Canvas* canvas = engine::ui::CreateCanvas(name, sortingOrder);
    engine::GameObject* root = canvas->gameObject();
    auto* scaler = root->AddComponent<engine::CanvasScaler>();
    scaler->SetUiScaleMode(engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({REFERENCE_WIDTH, REFERENCE_HEIGHT});
    // Expand enlarges the canvas area where the screen's shape differs and never makes it smaller
    // than the reference, so the panel's 480 units always fit across.
    scaler->SetScreenMatchMode(engine::CanvasScaler::ScreenMatchMode::Expand);

    // Created before the panel because later siblings are drawn on top; in the other order the
    // backdrop would dim the panel and take its touches.
    engine::GameObject* backdrop = engine::ui::CreateElement("Backdrop", root->transform());
    engine::ui::RectOf(backdrop)->Stretch();
    backdrop->AddComponent<engine::Image>()->SetColor({0, 0, 0, 0.6f});

    engine::GameObject* panel = engine::ui::CreateElement("Panel", root->transform());
    engine::ui::RectOf(panel)->SetSizeDelta({PANEL_WIDTH, panelHeight});
    panel->AddComponent<engine::Image>()->SetColor({0.09f, 0.12f, 0.16f, 0.97f});

    engine::GameObject* heading = engine::ui::CreateElement("Title", panel->transform());
    TopStrip(heading, MARGIN, TITLE_HEIGHT);
    Label(heading, title, 30, engine::FontStyle::Bold, engine::TextAnchor::MiddleCenter);

    engine::GameObject* text = engine::ui::CreateElement("Body", panel->transform());
    // The title covers 24 to 80 units below the panel's top and the body 100 to 250, so
    // panelHeight has to leave room for the buttons below that.
    TopStrip(text, BODY_TOP + MARGIN, BODY_HEIGHT);
    Label(text, body, 20, engine::FontStyle::Normal, engine::TextAnchor::UpperCenter);
    return root;
}

engine::Button* EngagementDialog::AddButton(engine::GameObject* dialog, const char* name, const std::string& label,
                                            engine::Vector2 position, engine::Vector2 size, engine::Color colour) {
    // The dialog must be one returned by Create, since the parent is found by the name "Panel".
    engine::Transform* panel = dialog->transform()->Find("Panel");
    engine::GameObject* go = engine::ui::CreateElement(name, panel);
    engine::RectTransform* rt = engine::ui::RectOf(go);
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(position);
    go->AddComponent<engine::Image>()->SetColor(colour);
    engine::GameObject* text = engine::ui::CreateElement("Label", go->transform());
    // The label fills the button, so its centred text stays in the middle at any size.
    engine::ui::RectOf(text)->Stretch();
    Label(text, label, 22, engine::FontStyle::Bold, engine::TextAnchor::MiddleCenter);
    return go->AddComponent<engine::Button>();
}

engine::Ref<engine::Button> EngagementDialog::ButtonAt(engine::GameObject* dialog, const char* path) {
    engine::Transform* found = dialog->transform()->Find(path);
    // The result is null both when the path leads nowhere and when the object found there has no
    // Button.
    return engine::Ref<engine::Button>(found ? found->gameObject()->GetComponent<engine::Button>() : nullptr);
}

}  // namespace kl
