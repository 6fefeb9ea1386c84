/*
 * Holds the process-wide lists of playing sources and running mixer transitions, together with the
 * output. Sources and mixers enter themselves through the Track functions, which also install the
 * frame hooks on first use. One hook then steps the model and drops finished entries, and a later
 * one in the same frame hands the resulting voices to the output.
 */
#include "platform/engine/audio/AudioSystem.h"

#include <algorithm>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameHooks.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/Time.h"
#include "platform/engine/audio/AudioListener.h"
#include "platform/engine/audio/AudioMixer.h"
#include "platform/engine/audio/AudioSource.h"

namespace engine {
namespace {

// The model owns neither sources nor mixers; only the output is kept alive here.
struct Model {
    std::vector<Ref<AudioSource>> playing;  // in the order they started
    std::vector<std::weak_ptr<AudioMixer>> transitions;
    std::shared_ptr<IAudioOutput> output;
};

Model& TheModel() {
    static Model model;
    return model;
}

void StepModel() {
    Model& m = TheModel();
    const double scaled = Time::deltaTime();
    const double unscaled = Time::unscaledDeltaTime();
    std::vector<std::weak_ptr<AudioMixer>> mixers = m.transitions;
    // Mixers move before sources, so a source's step uses the group pitch of this frame.
    for (const auto& weak : mixers) {
        if (auto mixer = weak.lock()) SafeCall("AudioMixer", "a snapshot transition", [&] { mixer->Advance(scaled, unscaled); });
    }
    std::erase_if(m.transitions, [](const std::weak_ptr<AudioMixer>& w) {
        auto mixer = w.lock();
        return !mixer || !mixer->isTransitioning();
    });
    // A copy, because a source whose last voice ends takes itself out of m.playing during its own
    // Advance.
    std::vector<Ref<AudioSource>> sources = m.playing;
    for (const Ref<AudioSource>& ref : sources) {
        if (AudioSource* s = ref.get()) SafeCall("AudioSource", "the audio step", [&] { s->Advance(unscaled); });
    }
    std::erase_if(m.playing, [](const Ref<AudioSource>& r) { return !r; });
}

void SubmitVoices() {
    Model& m = TheModel();
    if (!m.output) return;
    // This second reference keeps the output alive through Submit even if SetOutput replaces it
    // meanwhile.
    auto output = m.output;
    auto voices = AudioSystem::Voices();
    SafeCall("AudioSystem", "the audio output", [&] { output->Submit(voices); });
}

void EnsureFrameHooks() {
    // The static initialiser runs once, so repeated calls do not add the hooks again and step the
    // model twice per frame.
    static const bool added = [] {
        AddFrameHook(FramePhase::BackendEvents, StepModel);
        AddFrameHook(FramePhase::Render, SubmitVoices);
        return true;
    }();
    (void)added;
}

}  // namespace

void AudioSystem::SetOutput(std::shared_ptr<IAudioOutput> output) {
    // With an output set, Submit runs each frame even when nothing plays, with an empty list.
    EnsureFrameHooks();
    TheModel().output = std::move(output);
}

std::shared_ptr<IAudioOutput> AudioSystem::output() { return TheModel().output; }

std::vector<AudioVoiceState> AudioSystem::Voices() {
    std::vector<AudioVoiceState> out;
    for (const Ref<AudioSource>& ref : TheModel().playing) {
        if (const AudioSource* s = ref.get()) s->AppendVoices(out);
    }
    return out;
}

bool AudioSystem::applicationSuspended() {
    Engine* e = Engine::Current();
    // Without a current engine nothing counts as suspended.
    return e != nullptr && e->isPaused();
}

void AudioSystem::ResetForTests() {
    TheModel().output.reset();
    AudioListener::SetVolume(1.f);
    AudioListener::SetPause(false);
}

namespace detail {

void TrackPlayingSource(AudioSource* source) {
    EnsureFrameHooks();
    auto& playing = TheModel().playing;
    // A source listed twice would advance twice per frame. One already listed keeps its place when
    // it restarts.
    if (std::none_of(playing.begin(), playing.end(), [source](const Ref<AudioSource>& r) { return r.get() == source; })) {
        playing.emplace_back(source);
    }
}

void UntrackPlayingSource(AudioSource* source) {
    // Also sweeps out entries whose source is gone.
    std::erase_if(TheModel().playing, [source](const Ref<AudioSource>& r) { return !r || r.get() == source; });
}

void TrackMixerTransition(const std::weak_ptr<AudioMixer>& mixer) {
    EnsureFrameHooks();
    auto& list = TheModel().transitions;
    auto target = mixer.lock();
    if (!target) return;
    // Compares the locked mixers, so a transition begun while another runs does not make the mixer
    // advance twice per frame.
    if (std::none_of(list.begin(), list.end(), [&](const std::weak_ptr<AudioMixer>& w) { return w.lock() == target; })) {
        list.push_back(mixer);
    }
}

}  // namespace detail
}  // namespace engine

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_AUDIOSYSTEM{"AudioSystem", [] { engine::AudioSystem::ResetForTests(); }};
}  // namespace
