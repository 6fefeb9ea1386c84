#pragma once
// The ears of the scene: 3D sources are heard from the first enabled listener's position. The
// listener's volume and pause are global, as engines have them.

#include "platform/engine/Component.h"

namespace engine {

class AudioListener : public Behaviour {
public:
    // Scales every source (except those that ignore it), 0..1.
    static float volume();
    static void SetVolume(float volume);
    // Holds every source (except those that ignore it) where it is; they stay "playing".
    static bool pause();
    static void SetPause(bool pause);

    // The first enabled listener of an active object, or nullptr.
    static AudioListener* Current();
};

}  // namespace engine
