/*
 * Builds the switch-user screen in code: a canvas with a backdrop and panel, and three groups laid
 * over each other, one for each thing the screen can show. A separate object carries
 * SwitchUserGraphics, which receives the groups and from then on decides which is active. The two
 * buttons call back into that component.
 */
#include "game/login/SwitchUserScene.h"

#include "game/GameUi.h"
#include "game/login/SwitchUserGraphics.h"
#include "platform/engine/ui/RectTransform.h"

namespace game {

void SwitchUserScene::Build(const engine::SceneContext&) {
    engine::Canvas* canvas = ui::CreateScreenCanvas("SwitchUserCanvas", SORTING_ORDER);
    engine::Transform* t = canvas->transform();
    ui::Backdrop(t, {0, 0, 0, 0.6f});
    ui::Panel(t, "Panel", {920, 1120}, {0, 0}, {0.89f, 0.95f, 0.99f, 1},
              ui::BundleSprite(SwitchUserGraphics::BUNDLE, "switchuser_panel"));

    // Each group stretches over the whole canvas, so its children are placed from the same centre
    // and a single SetActive shows or hides them together.
    auto group = [t](const char* name) {
        engine::GameObject* go = engine::ui::CreateElement(name, t);
        engine::ui::RectOf(go)->Stretch();
        return go;
    };
    engine::GameObject* loading = group("Loading");
    ui::Label(loading->transform(), "Label", "Signing in...", {800, 140}, {0, 0}, 72, ui::INK, engine::FontStyle::Bold);
    engine::GameObject* error = group("Error");
    ui::Label(error->transform(), "Label", "Could not sign in.\nPlease try again later.", {820, 260}, {0, 0}, 60, ui::RED,
              engine::FontStyle::Bold);
    engine::GameObject* buttons = group("Buttons");
    ui::Label(buttons->transform(), "Question", "This account already has an album.\nWhich one do you want to play?", {840, 260},
              {0, 260}, 50, ui::INK);

    engine::GameObject* screen = engine::GameObject::Create("SwitchUser");
    auto* graphics = screen->AddComponent<SwitchUserGraphics>();
    // SwitchUserGraphics skips a reference that is not set, so a group left out here would never
    // be switched on or off.
    graphics->buttonsObject = buttons;
    graphics->loadingObject = loading;
    graphics->errorObject = error;
    // The buttons belong to the canvas and not to the screen object, so their handlers hold a
    // checked reference in place of a raw pointer.
    engine::Ref<SwitchUserGraphics> ref(graphics);
    ui::TextButton(
        buttons->transform(), "Facebook", "Log in with Facebook", {640, 144}, {0, -20}, ui::BLUE,
        [ref] {
            if (ref) ref->LoginFacebook();
        },
        ui::BundleSprite(SwitchUserGraphics::BUNDLE, "button_facebook"));
    // Centred 200 below the first button; at a height of 144 each, that leaves a gap of 56.
    ui::TextButton(
        buttons->transform(), "Guest", "Play as guest", {640, 144}, {0, -220}, ui::GREY,
        [ref] {
            if (ref) ref->LoginGuest();
        },
        ui::BundleSprite(SwitchUserGraphics::BUNDLE, "button_guest"));
}

}  // namespace game
