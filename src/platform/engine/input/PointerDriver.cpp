/*
 * Turns gestures into pointer events injected into the headless engine, and finds the screen point
 * to aim them at. The single-event calls only inject, so the caller must step a frame before
 * anything reacts. The compound gestures are built from those calls and step between events, which
 * spreads down, moves and up over separate frames.
 */
#include "platform/engine/input/PointerDriver.h"

#include "platform/engine/ui/Camera.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Renderer.h"

namespace engine::testing {
namespace {

BackendEvent Pointer(BackendEvent::Kind kind, Vector2 p, int id) { return BackendEvent::Pointer(kind, p, id); }

}  // namespace

void PointerDriver::Press(Vector2 position, int pointerId) {
    h_.InjectEvent(Pointer(BackendEvent::Kind::PointerDown, position, pointerId));
}
void PointerDriver::MoveTo(Vector2 position, int pointerId) {
    h_.InjectEvent(Pointer(BackendEvent::Kind::PointerMove, position, pointerId));
}
void PointerDriver::Release(Vector2 position, int pointerId) {
    h_.InjectEvent(Pointer(BackendEvent::Kind::PointerUp, position, pointerId));
}

void PointerDriver::Tap(Vector2 position, int pointerId) {
    Press(position, pointerId);
    h_.Step();
    Release(position, pointerId);
    h_.Step();
}

void PointerDriver::QuickTap(Vector2 position, int pointerId) {
    // Both events fall in one frame, so a poll through TouchInput sees this touch as Ended and
    // never as Began.
    Press(position, pointerId);
    Release(position, pointerId);
    h_.Step();
}

void PointerDriver::DragAndHold(Vector2 from, Vector2 to, int moves, int pointerId) {
    Press(from, pointerId);
    h_.Step();
    for (int i = 1; i <= moves; ++i) {
        // Counting from 1 makes the last move land exactly on the target: 4 moves give t = 0.25,
        // 0.5, 0.75 and 1. With 0 moves the loop and its division are skipped.
        float t = static_cast<float>(i) / static_cast<float>(moves);
        MoveTo(from + (to - from) * t, pointerId);
        h_.Step();
    }
}

void PointerDriver::Drag(Vector2 from, Vector2 to, int moves, int pointerId) {
    DragAndHold(from, to, moves, pointerId);
    Release(to, pointerId);
    h_.Step();
}

Vector2 ScreenPointOf(const GameObject* go) {
    if (go == nullptr) return {};
    if (auto* rt = ui::RectOf(go)) {
        Vector3 centre = rt->TransformPoint(Vector3(rt->rect().center().x, rt->rect().center().y, 0));
        // The nearest enabled canvas, starting at the object itself, decides how world space maps
        // to pixels.
        for (Transform* t = go->transform(); t != nullptr; t = t->parent()) {
            if (auto* canvas = t->gameObject()->GetComponent<Canvas>(); canvas && canvas->isActiveAndEnabled()) {
                return canvas->WorldToScreen(centre);
            }
        }
        return centre.xy();
    }
    Vector3 world = go->transform()->position();
    if (auto* r = go->GetComponent<Renderer>()) world = r->bounds().center;
    if (Camera* cam = Camera::main()) return cam->WorldToScreenPoint(world).xy();
    return world.xy();
}

}  // namespace engine::testing
