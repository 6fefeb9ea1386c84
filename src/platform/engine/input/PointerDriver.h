#pragma once
// Pointer input for tests through the headless driver: taps, drags and drops injected frame by
// frame. Each Press/MoveTo/Release arrives in phase 1 of the next frame; the compound gestures
// step the frames themselves.
//
//   engine::testing::HeadlessEngine h;
//   engine::testing::PointerDriver pointer(h);
//   pointer.Tap(engine::testing::ScreenPointOf(button));          // 2 frames: down, then up
//   pointer.Drag({100, 200}, {500, 200}, 10);                      // down, 10 moves, up: 12 frames
//   pointer.Press({10, 10}); h.Step(); pointer.MoveTo({40, 10}); h.Step(); ...
//
// Positions are screen pixels with the origin at the lower-left corner.

#include "platform/engine/GameObject.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

namespace engine::testing {

class PointerDriver {
public:
    explicit PointerDriver(HeadlessEngine& h) : h_(h) {}

    // One event for the next frame (no frame is run).
    void Press(Vector2 position, int pointerId = 0);
    void MoveTo(Vector2 position, int pointerId = 0);
    void Release(Vector2 position, int pointerId = 0);

    // Down in one frame, up in the next (both frames are run).
    void Tap(Vector2 position, int pointerId = 0);
    // Down and up within one frame (one frame is run).
    void QuickTap(Vector2 position, int pointerId = 0);
    // Down at from (one frame), `moves` evenly spaced moves ending at to (one frame each),
    // then up at to (one frame): moves + 2 frames.
    void Drag(Vector2 from, Vector2 to, int moves = 10, int pointerId = 0);
    // The same without the release: the pointer stays down at to.
    void DragAndHold(Vector2 from, Vector2 to, int moves = 10, int pointerId = 0);

private:
    HeadlessEngine& h_;
};

// The screen position of the centre of an object's rectangle (UI element) or of its
// renderer's bounds (seen through its camera); else of its transform's position.
Vector2 ScreenPointOf(const GameObject* go);
inline Vector2 ScreenPointOf(const Component* c) { return ScreenPointOf(c ? c->gameObject() : nullptr); }

}  // namespace engine::testing
