/*
 * Builds both overlays in code, each as a screen canvas with its backdrop added first and the
 * visible parts after it. Neither builder uses the context it is given.
 */
#include "game/boot/OverlayTemplates.h"

#include "game/GameUi.h"
#include "platform/engine/ui/RectTransform.h"

namespace game {

engine::GameObject* OverlayTemplates::BuildTouchLockCanvas(const engine::PrefabContext&) {
    engine::Canvas* canvas = ui::CreateScreenCanvas("TouchLockCanvas", TOUCH_LOCK_SORTING_ORDER);
    // Nearly clear: the screen stays readable while it takes the touches.
    ui::Backdrop(canvas->transform(), {0, 0, 0, 0.08f});
    return canvas->gameObject();
}

engine::GameObject* OverlayTemplates::BuildLoadingCanvas(const engine::PrefabContext&) {
    // One order above the touch lock, 20001 against 20000, so the spinner and text stay on top
    // when both overlays are on.
    engine::Canvas* canvas = ui::CreateScreenCanvas("LoadingCanvas", LOADING_SORTING_ORDER);
    // Far denser than the touch lock's backdrop, 0.72 against 0.08, so the screen below looks
    // dimmed.
    ui::Backdrop(canvas->transform(), {0.06f, 0.09f, 0.15f, 0.72f});
    ui::Panel(canvas->transform(), "Spinner", {256, 256}, {0, 120}, ui::ACCENT,
              ui::BundleSprite("loading-canvas", "loading_spinner"));
    ui::Label(canvas->transform(), "Label", "Loading...", {900, 120}, {-0, -100}, 64, ui::PAPER, engine::FontStyle::Bold);
    return canvas->gameObject();
}

}  // namespace game
