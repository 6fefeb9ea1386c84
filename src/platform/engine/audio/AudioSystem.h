#pragma once
// The audio model's frame work and its output. Once per frame, in phase 1 after the backend's
// events, running mixer transitions and playing sources move on by the frame's real time (a
// paused application holds them); in phase 8 the output, if any, is handed the voices. Tests
// read the model directly (AudioSource, AudioMixer, Voices()).

#include <memory>
#include <vector>

#include "platform/engine/audio/IAudioOutput.h"

namespace engine {

class AudioMixer;
class AudioSource;

class AudioSystem {
public:
    // nullptr: the model alone (headless). Main thread.
    static void SetOutput(std::shared_ptr<IAudioOutput> output);
    static std::shared_ptr<IAudioOutput> output();

    // Every voice of the model now, sources in the order they started playing.
    static std::vector<AudioVoiceState> Voices();

    // The application is paused: sources hold where they are and stay "playing".
    static bool applicationSuspended();

    // No output, the listener's volume 1 and pause off.
    static void ResetForTests();
};

namespace detail {
void TrackPlayingSource(AudioSource* source);
void UntrackPlayingSource(AudioSource* source);
void TrackMixerTransition(const std::weak_ptr<AudioMixer>& mixer);
}  // namespace detail

}  // namespace engine
