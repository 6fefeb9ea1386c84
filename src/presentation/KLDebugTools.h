#pragma once
// Puts the debug overlay over the game. The hub calls InstantiateKLCanvas at the end of start-up
// when the build configuration enables debug tools; only the first call after each reset of the
// hub makes an overlay (the instance manager keeps it across scene loads and a reset destroys
// it). The overlay's template is built from the resource "KLDebugCanvas" (KLDebugCanvasLayout);
// without that resource nothing is made and an error is logged.
//
// The overlay needs an input event system: when none exists, an "EventSystem" object is made,
// kept across scene loads through the instance manager as well. Main thread only.

#include "platform/engine/GameObject.h"

namespace kl {

class IInstanceManager;

class KLDebugTools {
public:
    static void InstantiateKLCanvas(IInstanceManager& instanceManager);
    // The overlay's scene object once made (inactive after a dismissal); null before, or once
    // destroyed.
    static engine::GameObject* Canvas();
};

}  // namespace kl
