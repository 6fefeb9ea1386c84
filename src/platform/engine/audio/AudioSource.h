#pragma once
// A sound source on a scene object: plays its clip into a mixer group (or straight to the
// output without one). The model runs in real time, whatever the time scale: a playing
// source's position moves on by each frame's real time times its pitch (phase 1).
//
//   auto* music = go->AddComponent<AudioSource>();
//   music->SetClip(Resources::Load<AudioClip>("Music/page1"));
//   music->SetLoop(true);
//   music->SetOutputAudioMixerGroup(mixer->FindMatchingGroups("Music").front());
//   music->Play();
//
// isPlaying() is true from Play() until Stop(), Pause() or the end of a clip that does not
// loop; it stays true while the application is suspended or the listener paused, which hold
// the sound where it is. ended() tells that the last play ran to the clip's end, apart from a
// stop. A source that is disabled, or whose object is deactivated, stops. With playOnAwake
// (the default) a source with a clip starts when it is enabled.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/audio/AudioMixer.h"
#include "platform/engine/audio/IAudioOutput.h"

namespace engine {

class AudioSource : public Behaviour {
public:
    enum class State { Stopped, Playing, Paused };

    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // A new clip stops what plays.
    void SetClip(std::shared_ptr<AudioClip> clip);
    const std::shared_ptr<AudioMixerGroup>& outputAudioMixerGroup() const { return group_; }
    void SetOutputAudioMixerGroup(std::shared_ptr<AudioMixerGroup> group) { group_ = std::move(group); }

    bool loop() const { return loop_; }
    void SetLoop(bool loop);
    float volume() const { return volume_; }
    void SetVolume(float volume);  // kept within 0..1
    float pitch() const { return pitch_; }
    void SetPitch(float pitch);  // kept within 0..3
    float panStereo() const { return pan_; }
    void SetPanStereo(float pan);  // -1..1
    float spatialBlend() const { return spatialBlend_; }
    void SetSpatialBlend(float blend);  // 0 = 2D .. 1 = 3D
    float minDistance() const { return minDistance_; }
    float maxDistance() const { return maxDistance_; }
    void SetDistances(float minDistance, float maxDistance);
    bool mute() const { return mute_; }
    void SetMute(bool mute) { mute_ = mute; }
    bool playOnAwake() const { return playOnAwake_; }
    void SetPlayOnAwake(bool value) { playOnAwake_ = value; }
    bool ignoreListenerPause() const { return ignoreListenerPause_; }
    void SetIgnoreListenerPause(bool value) { ignoreListenerPause_ = value; }
    bool ignoreListenerVolume() const { return ignoreListenerVolume_; }
    void SetIgnoreListenerVolume(bool value) { ignoreListenerVolume_ = value; }

    // Plays the clip from the start (restarting it when it plays); a paused source resumes
    // where it was. Without a clip nothing happens; a disabled source logs a warning and does
    // nothing.
    void Play();
    // The same after `seconds` of real time; the source counts as playing meanwhile.
    void PlayDelayed(float seconds);
    // One more play of a clip on this source, beside what plays; Stop and Pause reach it too.
    void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.f);
    void Stop();
    void Pause();
    void UnPause();

    State state() const { return state_; }
    bool isPlaying() const { return state_ == State::Playing; }
    bool isPaused() const { return state_ == State::Paused; }
    bool ended() const { return ended_; }
    // Seconds into the clip of the current play (0 when none); setting it moves the play.
    double time() const;
    void SetTime(double seconds);

    // 0..1: volume, mute, mixer groups, listener volume and 3D distance.
    float EffectiveVolume() const;
    float EffectivePitch() const;
    bool held() const;

    // The model's step (the frame does this in phase 1). A play asked for in this frame starts
    // moving in the next, wherever in the frame it was asked for.
    void Advance(double seconds);
    // The voices of this source, for the output and tests.
    void AppendVoices(std::vector<AudioVoiceState>& out) const;

    void OnEnable() override;
    void OnDisable() override;

private:
    struct Voice {
        std::uint64_t id = 0;
        std::shared_ptr<AudioClip> clip;
        double position = 0;
        double delay = 0;
        float volumeScale = 1;
        bool loop = false;
        int startFrame = 0;
    };

    Voice NewVoice(std::shared_ptr<AudioClip> clip, bool loop, double delay, float volumeScale);
    bool Playable(const char* operation) const;
    void Settle();

    std::shared_ptr<AudioClip> clip_;
    std::shared_ptr<AudioMixerGroup> group_;
    std::optional<Voice> main_;
    std::vector<Voice> oneShots_;
    State state_ = State::Stopped;
    bool ended_ = false;
    bool loop_ = false;
    float volume_ = 1;
    float pitch_ = 1;
    float pan_ = 0;
    float spatialBlend_ = 0;
    float minDistance_ = 1;
    float maxDistance_ = 500;
    bool mute_ = false;
    bool playOnAwake_ = true;
    bool ignoreListenerPause_ = false;
    bool ignoreListenerVolume_ = false;
};

}  // namespace engine
