#pragma once
// Real sound for the audio model, through SDL_mixer. The model (AudioSource, AudioMixer) stays
// the authority on what plays, where and how loud; once per frame this output makes SDL_mixer's
// channels follow it: a new voice starts on a free channel at the model's position, a voice
// that is gone halts, volume, pan and pause follow. Pitch is not applied (SDL_mixer has no
// rate change); the model still times a pitched clip by its pitch.
//
//   if (!engine::SdlAudio::Start()) { /* no sound device: the game runs silent */ }
//   ... frames ...
//   engine::SdlAudio::Stop();
//
// Clips are decoded by SDL_mixer from their WAV or Ogg bytes (generated clips as 16-bit PCM),
// once per clip, and freed when the clip is gone. Main thread only.

#include <cstdint>
#include <memory>

#include "platform/engine/audio/IAudioOutput.h"

namespace engine {

class SdlAudio {
public:
    // Opens the sound device (SDL's audio subsystem and SDL_mixer) and hands the model's voices
    // to it from the next frame on. False, with a warning, when no device can be opened.
    // Starting twice keeps the first.
    static bool Start();
    // Halts every sound, frees the decoded clips and closes the device; the model goes on alone.
    static void Stop();
    static bool running();

    // For tests: what SDL_mixer does with a voice (channel -1 when it has none), and how many
    // voices hold a channel.
    struct VoiceInfo {
        int channel = -1;
        int volume = 0;  // 0..128
        bool paused = false;
        bool playing = false;
    };
    static VoiceInfo Inspect(std::uint64_t voiceId);
    static int activeVoices();
};

}  // namespace engine
