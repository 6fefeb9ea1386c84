#pragma once
// Where the audio model's sound goes: a backend that plays it (the SDL backend's SdlAudio), or
// nothing (headless). The model decides what plays, where and how loud; once per frame (phase
// 8) the output is handed every voice that should sound or be held, and makes its own sound
// follow: a voice it has not seen starts at its position, one that is gone stops.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace engine {

class AudioClip;

struct AudioVoiceState {
    std::uint64_t id = 0;  // one play of a clip; a restart is a new voice
    int sourceId = 0;      // instance id of the AudioSource
    std::shared_ptr<const AudioClip> clip;
    double position = 0;  // seconds into the clip
    bool loop = false;
    float gain = 1;       // 0..1: source volume, mixer groups, listener
    float pan = 0;        // -1 left .. 1 right
    float pitch = 1;      // playback rate (an output that cannot change it plays at 1)
    bool paused = false;  // paused, or the application is suspended
};

class IAudioOutput {
public:
    virtual ~IAudioOutput() = default;
    virtual std::string_view Name() const = 0;
    // Main thread, once per frame.
    virtual void Submit(const std::vector<AudioVoiceState>& voices) = 0;
};

}  // namespace engine
