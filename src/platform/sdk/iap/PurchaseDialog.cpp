/*
 * Builds the purchase question out of UI elements and reports the player's choice through a
 * callback. Show removes an earlier dialog, then creates an overlay with a backdrop, a panel, the
 * labels and two buttons; both buttons share one answer, which the first press takes out. The
 * handle g_dialog is the only state kept between calls: Show sets it, Current reads it, and
 * Dismiss destroys the object behind it and clears it.
 */
#include "platform/sdk/iap/PurchaseDialog.h"

#include <memory>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"
#include "platform/engine/input/EventSystem.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasScaler.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Text.h"
#include "platform/sdk/SdkOverlay.h"

namespace sdk::iap {
namespace {

engine::Ref<engine::GameObject> g_dialog;

engine::Text* AddLabel(engine::Transform* parent, const char* name, const std::string& text, engine::Vector2 position,
                       int fontSize) {
    engine::GameObject* label = engine::ui::CreateElement(name, parent);
    engine::ui::RectOf(label)->SetSizeDelta({760, 90});
    engine::ui::RectOf(label)->SetAnchoredPosition(position);
    auto* component = label->AddComponent<engine::Text>(text);
    component->SetFontSize(fontSize);
    component->SetColor({0.1f, 0.1f, 0.12f, 1});
    component->SetAlignment(engine::TextAnchor::MiddleCenter);
    // The text takes no touches, so it cannot catch one meant for what lies behind it.
    component->SetRaycastTarget(false);
    return component;
}

// The image is the button's coloured face and the caption a child stretched over it; the caller
// adds the click listener.
engine::Button* AddButton(engine::Transform* parent, const char* name, const char* caption, engine::Vector2 position,
                          engine::Color colour) {
    engine::GameObject* object = engine::ui::CreateElement(name, parent);
    engine::ui::RectOf(object)->SetSizeDelta({320, 120});
    engine::ui::RectOf(object)->SetAnchoredPosition(position);
    object->AddComponent<engine::Image>()->SetColor(colour);
    auto* button = object->AddComponent<engine::Button>();
    engine::GameObject* text = engine::ui::CreateElement("Label", object->transform());
    engine::ui::RectOf(text)->Stretch();
    auto* label = text->AddComponent<engine::Text>(caption);
    label->SetFontSize(52);
    label->SetColor(engine::Color::white());
    label->SetAlignment(engine::TextAnchor::MiddleCenter);
    label->SetRaycastTarget(false);
    return button;
}

}  // namespace

void PurchaseDialog::Show(const std::string& title, const std::string& price, std::function<void(bool)> answer) {
    // An earlier dialog goes away unanswered: its callback is dropped, not called with false.
    Dismiss();
    engine::GameObject* root = CreateSdkOverlay(OBJECT_NAME, SORTING_ORDER);
    g_dialog = engine::Ref<engine::GameObject>(root);

    // The backdrop takes every touch, as a system dialog does.
    engine::GameObject* backdrop = engine::ui::CreateElement("Backdrop", root->transform());
    engine::ui::RectOf(backdrop)->Stretch();
    backdrop->AddComponent<engine::Image>()->SetColor({0, 0, 0, 0.55f});

    engine::GameObject* panel = engine::ui::CreateElement("Panel", root->transform());
    engine::ui::RectOf(panel)->SetSizeDelta({840, 560});
    panel->AddComponent<engine::Image>()->SetColor({0.96f, 0.96f, 0.97f, 1});
    AddLabel(panel->transform(), "Heading", "Confirm your purchase", {0, 190}, 54);
    AddLabel(panel->transform(), "Title", title, {0, 80}, 46);
    AddLabel(panel->transform(), "Price", price, {0, -10}, 60);

    // Each listener holds its own copy of respond, so the callback sits behind a shared pointer.
    // With a copy each, emptying one would leave the other able to answer.
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(answer));
    auto respond = [shared](bool bought) {
        // Emptying the shared callback first makes a second press answer nothing. Dismiss comes
        // before the call, so a dialog that the answer itself opens is not taken away again.
        auto call = std::exchange(*shared, nullptr);
        Dismiss();
        if (call) call(bought);
    };
    // The two button positions are 380 apart and each button is 320 wide, which leaves a gap of
    // 60.
    AddButton(panel->transform(), BUY_BUTTON, "Buy", {190, -170}, {0.12f, 0.55f, 0.25f, 1})->onClick().AddListener([respond] {
        respond(true);
    });
    AddButton(panel->transform(), CANCEL_BUTTON, "Cancel", {-190, -170}, {0.45f, 0.45f, 0.5f, 1})
        ->onClick()
        .AddListener([respond] { respond(false); });
}

engine::GameObject* PurchaseDialog::Current() { return g_dialog.get(); }

void PurchaseDialog::Dismiss() {
    if (engine::GameObject* dialog = g_dialog.get()) engine::Destroy(dialog);
    g_dialog = {};
}

}  // namespace sdk::iap

namespace {
// The engine that held a dialog is gone with its objects by then; only the handle is forgotten.
const base::ResetRegistration RESET_PURCHASE_DIALOG{"PurchaseDialog", [] { sdk::iap::g_dialog = {}; }};
}  // namespace
