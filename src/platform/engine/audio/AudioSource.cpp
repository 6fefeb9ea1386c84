/*
 * Keeps one main voice and a list of one-shots per source, moves their positions on each frame and
 * reports them as voice states. Starting a play registers the source with the audio system, whose
 * frame step then calls Advance; Stop, or Settle once the last voice has ended, takes it off
 * again. All voices of a source share its state, volume and pitch, so pausing or stopping reaches
 * every one of them.
 */
#include "platform/engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"
#include "platform/engine/audio/AudioListener.h"
#include "platform/engine/audio/AudioSystem.h"

namespace engine {
namespace {

// Ids start at 1 and run across all sources, so an output can tell a restart from the voice it
// replaced.
std::uint64_t NextVoiceId() {
    static std::uint64_t next = 0;
    return ++next;
}

// Needed before std::clamp, which lets NaN through. Infinity takes the fallback too, so an
// infinite volume becomes 0, not 1.
float Finite(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    if (clip == clip_) return;
    // Stop also drops the one-shots, whatever clip they play.
    if (state_ != State::Stopped) Stop();
    clip_ = std::move(clip);
}

void AudioSource::SetLoop(bool loop) {
    loop_ = loop;
    // A voice carries its own loop flag, so the running play has to be told as well.
    if (main_) main_->loop = loop;
}

void AudioSource::SetVolume(float volume) { volume_ = std::clamp(Finite(volume, 0.f), 0.f, 1.f); }
void AudioSource::SetPitch(float pitch) { pitch_ = std::clamp(Finite(pitch, 1.f), 0.f, 3.f); }
void AudioSource::SetPanStereo(float pan) { pan_ = std::clamp(Finite(pan, 0.f), -1.f, 1.f); }
void AudioSource::SetSpatialBlend(float blend) { spatialBlend_ = std::clamp(Finite(blend, 0.f), 0.f, 1.f); }

// Keeps 0 < min <= max, which the division and the std::clamp in EffectiveVolume rely on.
// SetDistances(10, 5) gives 10 and 10.
void AudioSource::SetDistances(float minDistance, float maxDistance) {
    minDistance_ = std::max(0.01f, Finite(minDistance, 1.f));
    maxDistance_ = std::max(minDistance_, Finite(maxDistance, 500.f));
}

AudioSource::Voice AudioSource::NewVoice(std::shared_ptr<AudioClip> clip, bool loop, double delay, float volumeScale) {
    Voice v;
    v.id = NextVoiceId();
    v.clip = std::move(clip);
    v.loop = loop;
    v.delay = delay;
    v.volumeScale = volumeScale;
    v.startFrame = Time::frameCount();
    return v;
}

bool AudioSource::Playable(const char* operation) const {
    if (isActiveAndEnabled()) return true;
    Log::Warning(std::string("[AudioSource] ") + operation + " on a disabled audio source" +
                 (gameObject() ? " ('" + gameObject()->name() + "')" : std::string()) + " ignored");
    return false;
}

void AudioSource::Play() {
    // A disabled source falls through to PlayDelayed, which logs the refusal.
    if (state_ == State::Paused && isActiveAndEnabled()) {
        UnPause();
        return;
    }
    PlayDelayed(0);
}

void AudioSource::PlayDelayed(float seconds) {
    if (!Playable("Play")) return;
    if (!clip_) return;
    double delay = std::isfinite(seconds) ? std::max(0.f, seconds) : 0.0;
    // Replaces a running main voice under a new id; one-shots play on beside it.
    main_ = NewVoice(clip_, loop_, delay, 1.f);
    state_ = State::Playing;
    ended_ = false;
    detail::TrackPlayingSource(this);
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
    if (!Playable("PlayOneShot")) return;
    if (!clip) {
        Log::Warning("[AudioSource] PlayOneShot without a clip ignored");
        return;
    }
    oneShots_.push_back(NewVoice(std::move(clip), false, 0, std::clamp(Finite(volumeScale, 1.f), 0.f, 1.f)));
    // A paused source stays paused, so the new one-shot waits for UnPause.
    if (state_ == State::Stopped) state_ = State::Playing;
    detail::TrackPlayingSource(this);
}

void AudioSource::Stop() {
    main_.reset();
    oneShots_.clear();
    ended_ = false;
    state_ = State::Stopped;
    detail::UntrackPlayingSource(this);
}

void AudioSource::Pause() {
    // The voices and the registration stay, so the output still gets these voices, marked as
    // paused.
    if (state_ == State::Playing) state_ = State::Paused;
}

void AudioSource::UnPause() {
    if (state_ == State::Paused) state_ = State::Playing;
}

double AudioSource::time() const { return main_ ? main_->position : 0.0; }

void AudioSource::SetTime(double seconds) {
    if (!main_ || !std::isfinite(seconds)) return;
    double len = main_->clip->length();
    double t = std::max(0.0, seconds);
    // Seeking to 7 s in a 3 s clip gives 1 s when it loops, otherwise 3 s, and the next moving
    // step ends it. The length check avoids fmod by zero, which would give NaN.
    main_->position = main_->loop && len > 0 ? std::fmod(t, len) : std::min(t, len);
}

// Kept apart from the state so that isPlaying() stays true meanwhile. Ignoring the listener's
// pause does not exempt a source from application suspension.
bool AudioSource::held() const {
    return AudioSystem::applicationSuspended() || (AudioListener::pause() && !ignoreListenerPause_);
}

float AudioSource::EffectiveVolume() const {
    if (mute_) return 0.f;
    float v = volume_;
    if (group_) v *= group_->gain();
    if (!ignoreListenerVolume_) v *= AudioListener::volume();
    if (spatialBlend_ > 0 && gameObject() != nullptr) {
        if (AudioListener* listener = AudioListener::Current()) {
            float d = Vector3::Distance(transform()->position(), listener->transform()->position());
            // With distances 1 and 500, a listener 4 away gives 0.25, and a blend of 0.5 makes the
            // factor 0.5 + 0.5 * 0.25 = 0.625. Past the maximum distance the level stops falling.
            float attenuation = minDistance_ / std::clamp(d, minDistance_, maxDistance_);
            v *= (1.f - spatialBlend_) + spatialBlend_ * attenuation;
        }
    }
    // Mixer groups can amplify, so the product may exceed 1 before this.
    return std::clamp(v, 0.f, 1.f);
}

float AudioSource::EffectivePitch() const { return pitch_ * (group_ ? group_->effectivePitch() : 1.f); }

void AudioSource::Advance(double seconds) {
    if (state_ != State::Playing || held() || !std::isfinite(seconds) || seconds <= 0) return;
    const double rate = EffectivePitch();
    const int frame = Time::frameCount();
    // False once a voice that does not loop has played to its end.
    auto step = [&](Voice& v) {
        if (v.startFrame == frame) return true;
        double t = seconds;
        // Time left over from the delay goes into the clip: a delay of 0.1 s in a 0.25 s step
        // leaves 0.15 s to play. The delay itself is not scaled by pitch.
        if (v.delay > 0) {
            double d = std::min(v.delay, t);
            v.delay -= d;
            t -= d;
        }
        if (t <= 0) return true;
        v.position += t * rate;
        double len = v.clip->length();
        if (v.position < len) return true;
        if (v.loop && len > 0) {
            // Keeps the overshoot so loops do not drift: 3.2 s in a 3 s clip becomes 0.2 s.
            v.position = std::fmod(v.position, len);
            return true;
        }
        return false;
    };
    if (main_ && !step(*main_)) {
        main_.reset();
        // Set for the main voice only; a one-shot running out does not count as the end.
        ended_ = true;
    }
    std::erase_if(oneShots_, [&](Voice& v) { return !step(v); });
    Settle();
}

// Stops the source once no voice is left. It does not go through Stop(), which would clear the
// ended_ flag just set by Advance.
void AudioSource::Settle() {
    if (main_ || !oneShots_.empty()) return;
    state_ = State::Stopped;
    detail::UntrackPlayingSource(this);
}

void AudioSource::AppendVoices(std::vector<AudioVoiceState>& out) const {
    if (state_ == State::Stopped) return;
    const float gain = EffectiveVolume();
    const float rate = EffectivePitch();
    const bool paused = state_ == State::Paused || held();
    auto add = [&](const Voice& v) {
        if (v.delay > 0) return;  // not sounding yet
        AudioVoiceState s;
        s.id = v.id;
        s.sourceId = instanceId();
        s.clip = v.clip;
        s.position = v.position;
        s.loop = v.loop;
        s.gain = gain * v.volumeScale;
        // Stereo pan fades out as the source turns 3D: a pan of 0.5 at blend 0.5 gives 0.25, and
        // at blend 1 gives 0.
        s.pan = pan_ * (1.f - spatialBlend_);
        s.pitch = rate;
        s.paused = paused;
        out.push_back(std::move(s));
    };
    if (main_) add(*main_);
    for (const Voice& v : oneShots_) add(v);
}

void AudioSource::OnEnable() {
    if (playOnAwake_ && clip_) Play();
}

void AudioSource::OnDisable() {
    if (state_ != State::Stopped) Stop();
}

}  // namespace engine
