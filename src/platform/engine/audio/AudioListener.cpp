/*
 * Keeps the global volume and pause outside any listener, so they hold even with no listener in
 * the scene, and searches the scene anew whenever the current listener is asked for.
 */
#include "platform/engine/audio/AudioListener.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"

namespace engine {
namespace {

float g_volume = 1.f;
bool g_pause = false;

}  // namespace

float AudioListener::volume() { return g_volume; }

// NaN would pass through std::clamp, so non-finite volumes become 0.
void AudioListener::SetVolume(float volume) { g_volume = std::isfinite(volume) ? std::clamp(volume, 0.f, 1.f) : 0.f; }

bool AudioListener::pause() { return g_pause; }

void AudioListener::SetPause(bool pause) { g_pause = pause; }

AudioListener* AudioListener::Current() {
    for (AudioListener* l : FindObjectsOfType<AudioListener>()) {
        if (l->isActiveAndEnabled()) return l;
    }
    return nullptr;
}

}  // namespace engine
