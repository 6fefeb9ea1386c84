/*
 * Checks the model of playing sounds without a sound device. Sources are started, paused and
 * stopped, the headless engine is stepped by chosen amounts of real time, and the tests read each
 * source's state and play position and the list of voices that AudioSystem offers to an output.
 * The position moves by frame time * source pitch * group pitch, and a clip that reaches its end
 * stops before that frame's Update. The loudness of a voice joins source, groups, listener and
 * distance. Most frame times are fractions such as 0.125, which add up exactly in binary, so
 * positions can be compared closely.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "AudioTestSupport.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"
#include "platform/engine/audio/AudioListener.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

using engine::AudioClip;
using engine::AudioListener;
using engine::AudioMixer;
using engine::AudioSource;
using engine::AudioSystem;
using engine::GameObject;
using State = engine::AudioSource::State;

namespace {

// Half a second of silence.
std::shared_ptr<AudioClip> HalfSecond(const char* name = "Beep") { return AudioClip::Create(name, 22050, 1, 44100); }

// Outside a BuildScope the source wakes inside AddComponent, before it has a clip, so play on
// awake starts nothing and the tests call Play themselves. Inside a BuildScope waking waits until
// the scope closes, and by then clip and loop are set.
AudioSource* MakeSource(std::shared_ptr<AudioClip> clip, bool loop = false, const char* name = "Speaker") {
    auto* s = GameObject::Create(name)->AddComponent<AudioSource>();
    s->SetClip(std::move(clip));
    s->SetLoop(loop);
    return s;
}

}  // namespace

TEST(AudioSource, PlaysForItsClipsLengthInRealTimeAndEndsBeforeTheFramesUpdate) {
    // The framework's audio player checks in Update whether its source still plays.
    struct Watcher : engine::Behaviour {
        // Must be set before the first frame, since Update uses it unchecked.
        AudioSource* source = nullptr;
        std::vector<bool> playingInUpdate;
        void Update() override { playingInUpdate.push_back(source->isPlaying()); }
    };
    audiotest::AudioModelGuard guard;
    engine::testing::HeadlessEngine h;
    AudioSource* s = MakeSource(HalfSecond());
    auto* watcher = s->gameObject()->AddComponent<Watcher>();
    watcher->source = s;
    engine::Time::SetTimeScale(0);  // the game's time stands still; sound does not
    h.Step();
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(s->time(), 0.0);
    // Three frames reach 0.375 s of the 0.5 s clip; the fourth reaches 0.5 and ends it. The
    // position then returns to 0, so ended() is what tells a finished clip from one that was not
    // played.
    h.Step(3, 0.125);
    EXPECT_DOUBLE_EQ(s->time(), 0.375);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_FALSE(s->ended());
    h.Step(1, 0.125);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(s->ended());
    EXPECT_EQ(s->time(), 0.0);
    // One entry per frame: the first frame ran before Play, the next three saw the clip playing,
    // and the frame in which it ended already reads false.
    EXPECT_EQ(watcher->playingInUpdate, (std::vector<bool>{false, true, true, true, false}));
    EXPECT_TRUE(AudioSystem::Voices().empty());
}

// The steps share one source, so each starts from the state the one before left, and their order
// matters. An action takes effect first and then a frame of 0.25 s passes: a restart goes back to
// 0 and reads 0.25, and a move to 5.0 reads 5.25.
TEST(AudioSource, PlayPauseUnpauseAndStop) {
    audiotest::AudioModelGuard guard;
    engine::testing::HeadlessEngine h;
    // Long enough that no step reaches the end, which would stop the source and upset the states
    // expected after it.
    AudioSource* s = MakeSource(AudioClip::Create("Long", 441000, 1, 44100));  // 10 s
    h.Step();
    struct Step {
        const char* what;
        std::function<void()> act;
        State state;
        double time;  // after one more frame of 0.25 s
    } steps[] = {
        {"play", [&] { s->Play(); }, State::Playing, 0.25},
        {"pause", [&] { s->Pause(); }, State::Paused, 0.25},
        {"stay paused", [] {}, State::Paused, 0.25},
        {"unpause", [&] { s->UnPause(); }, State::Playing, 0.5},
        {"unpause when playing does nothing", [&] { s->UnPause(); }, State::Playing, 0.75},
        {"pause again", [&] { s->Pause(); }, State::Paused, 0.75},
        {"play when paused resumes", [&] { s->Play(); }, State::Playing, 1.0},
        {"play when playing restarts", [&] { s->Play(); }, State::Playing, 0.25},
        {"move the play", [&] { s->SetTime(5.0); }, State::Playing, 5.25},
        {"stop", [&] { s->Stop(); }, State::Stopped, 0.0},
        {"pause when stopped does nothing", [&] { s->Pause(); }, State::Stopped, 0.0},
    };
    for (const auto& st : steps) {
        st.act();
        h.Step(1, 0.25);
        EXPECT_EQ(s->state(), st.state) << st.what;
        EXPECT_DOUBLE_EQ(s->time(), st.time) << st.what;
        EXPECT_EQ(s->isPlaying(), st.state == State::Playing) << st.what;
        // Neither pausing nor Stop counts as an end; that is kept for a clip that ran out.
        EXPECT_FALSE(s->ended()) << st.what;
    }
}

// Source pitch and group pitch multiply. A pitch of 2 covers 0.25 s of clip in a frame of 0.125 s,
// while 2 through a group at 0.5 is back to normal speed.
TEST(AudioSource, LoopingWrapsAndPitchScalesTheRate) {
    audiotest::AudioModelGuard guard;
    engine::testing::HeadlessEngine h;
    auto mixer = AudioMixer::Create();
    auto slow = mixer->AddGroup("Slow", nullptr, 0.f, 0.5f);
    AudioSource* looped = MakeSource(HalfSecond(), true, "Music");
    AudioSource* fast = MakeSource(HalfSecond(), false, "Fast");
    fast->SetPitch(2.f);
    AudioSource* both = MakeSource(HalfSecond(), false, "Both");
    both->SetPitch(2.f);
    both->SetOutputAudioMixerGroup(slow);
    h.Step();
    for (AudioSource* s : {looped, fast, both}) s->Play();
    h.Step(1, 0.125);
    EXPECT_DOUBLE_EQ(fast->time(), 0.25);
    EXPECT_DOUBLE_EQ(both->time(), 0.125);
    h.Step(1, 0.125);
    EXPECT_FALSE(fast->isPlaying());
    EXPECT_TRUE(fast->ended());
    // Ten frames in all make 1.25 s, which is two whole passes of 0.5 s and 0.25 s into the third.
    // The source called Both ran at normal speed without a loop, so it ended long before.
    h.Step(8, 0.125);  // 1.25 s
    EXPECT_TRUE(looped->isPlaying());
    EXPECT_DOUBLE_EQ(looped->time(), 0.25);
    EXPECT_FALSE(both->isPlaying());
    // The current pass stands at 0.25 s; one more frame takes it to 0.375 and the next to 0.5,
    // where it now ends instead of wrapping.
    looped->SetLoop(false);  // ends at the end of this pass
    h.Step(1, 0.125);
    EXPECT_TRUE(looped->isPlaying());
    h.Step(1, 0.125);
    EXPECT_FALSE(looped->isPlaying());
    EXPECT_TRUE(looped->ended());
}

TEST(AudioSource, SuspensionHoldsTheSoundWhileItStillCountsAsPlaying) {
    struct Case {
        const char* what;
        // Takes the engine because the application's pause goes through it, while the listener's
        // pause is static and needs no engine.
        std::function<void(engine::testing::HeadlessEngine&, bool)> suspend;
    } cases[] = {
        {"application paused", [](engine::testing::HeadlessEngine& h, bool on) { h.InjectPause(on); }},
        {"listener paused", [](engine::testing::HeadlessEngine&, bool on) { AudioListener::SetPause(on); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        audiotest::AudioModelGuard guard;
        engine::testing::HeadlessEngine h;
        AudioSource* s = MakeSource(HalfSecond());
        h.Step();
        s->Play();
        h.Step(1, 0.125);
        c.suspend(h, true);
        // Four frames of 0.125 s would carry the clip past its end if it were still moving.
        h.Step(4, 0.125);
        EXPECT_TRUE(s->isPlaying());
        EXPECT_DOUBLE_EQ(s->time(), 0.125);
        ASSERT_EQ(AudioSystem::Voices().size(), 1u);
        // A suspended voice stays in the list with its paused flag set, so an output can hold the
        // sound and carry on with it later rather than lose it.
        EXPECT_TRUE(AudioSystem::Voices()[0].paused);
        c.suspend(h, false);
        h.Step(1, 0.125);  // the frame that lifts it already moves on
        EXPECT_DOUBLE_EQ(s->time(), 0.25);
        EXPECT_FALSE(AudioSystem::Voices()[0].paused);
    }
}

// The listener's pause is shared by the sources, and this flag exempts one of them: it covers the
// full 2 * 0.125 s.
TEST(AudioSource, ASourceThatIgnoresTheListenerPauseGoesOn) {
    audiotest::AudioModelGuard guard;
    engine::testing::HeadlessEngine h;
    AudioSource* menu = MakeSource(HalfSecond());
    menu->SetIgnoreListenerPause(true);
    h.Step();
    menu->Play();
    AudioListener::SetPause(true);
    h.Step(2, 0.125);
    EXPECT_DOUBLE_EQ(menu->time(), 0.25);
}

TEST(AudioSource, DelayedPlaysAndOneShots) {
    audiotest::AudioModelGuard guard;
    engine::testing::HeadlessEngine h;
    AudioSource* s = MakeSource(HalfSecond());
    h.Step();
    // The delay of 0.25 s takes two frames. During it the source already counts as playing but has
    // no voice; the third frame is the first to move the clip, hence 0.125 below.
    s->PlayDelayed(0.25f);
    h.Step(1, 0.125);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(s->time(), 0.0);
    EXPECT_TRUE(AudioSystem::Voices().empty());  // not sounding yet
    h.Step(2, 0.125);
    EXPECT_DOUBLE_EQ(s->time(), 0.125);
    EXPECT_EQ(AudioSystem::Voices().size(), 1u);

    s->PlayOneShot(AudioClip::Create("Click", 4410, 1, 44100), 0.5f);  // 0.1 s, beside the clip
    // One-shots follow the clip's own voice in the list, and the 0.5 passed to PlayOneShot scales
    // that voice alone. After 0.0625 s it still sounds; after 0.125 s its 0.1 s are over.
    h.Step(1, 0.0625);
    auto voices = AudioSystem::Voices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[1].clip->name(), "Click");
    EXPECT_FLOAT_EQ(voices[1].gain, 0.5f);
    h.Step(1, 0.0625);
    EXPECT_EQ(AudioSystem::Voices().size(), 1u);  // the one-shot has ended

    s->PlayOneShot(AudioClip::Create("Click", 4410, 1, 44100));
    s->Stop();  // reaches one-shots too
    EXPECT_TRUE(AudioSystem::Voices().empty());
    s->PlayOneShot(AudioClip::Create("Click", 4410, 1, 44100));  // on a stopped source
    EXPECT_TRUE(s->isPlaying());
    // The frame outlasts the one-shot, so the source stops counting as playing. ended() speaks for
    // the source's own clip, which was stopped and did not run out.
    h.Step(1, 0.125);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_FALSE(s->ended());  // only the one-shot played
}

TEST(AudioSource, PlaysWhenEnabledWithPlayOnAwakeAndStopsWhenDisabled) {
    audiotest::AudioModelGuard guard;
    engine::testing::HeadlessEngine h;
    AudioSource* music = nullptr;
    AudioSource* quiet = nullptr;
    {
        engine::BuildScope scope;  // as a scene builder: the fields are set before the sources wake
        music = MakeSource(HalfSecond(), true, "Music");
        quiet = MakeSource(HalfSecond(), true, "Quiet");
        quiet->SetPlayOnAwake(false);
    }
    // The sources woke when the scope above closed, with clip and play-on-awake flag in place. No
    // frame has run yet.
    EXPECT_TRUE(music->isPlaying());
    EXPECT_FALSE(quiet->isPlaying());
    h.Step();
    // Moves the play on from 0, so that the position of 0 after the object is switched on again
    // shows a fresh start and not a resumed one.
    h.Step(1, 0.125);
    music->gameObject()->SetActive(false);
    EXPECT_EQ(music->state(), State::Stopped);
    {
        // Captures the log just around the refused call. Play on a disabled source is no error to
        // the caller; it leaves a message and changes nothing.
        engine::LogCapture log;
        music->Play();
        EXPECT_TRUE(log.Contains("Play on a disabled audio source ('Music') ignored"));
    }
    EXPECT_FALSE(music->isPlaying());
    music->gameObject()->SetActive(true);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_EQ(music->time(), 0.0);
    music->SetClip(HalfSecond("Other"));  // a new clip stops the old one
    EXPECT_FALSE(music->isPlaying());
}

// The factors multiply: source volume, group gain, listener volume and distance. Two groups of -6
// dB in a chain make -12 dB, and 10^(-12 / 20) = 0.251189. Distance works as near / distance, 1 /
// 10 = 0.1, and stops falling at the far distance, 1 / 20 = 0.05. A spatial blend of 0.5 mixes the
// flat and the 3D level: 0.5 * 1 + 0.5 * 0.1 = 0.55.
TEST(AudioSource, EffectiveVolumeJoinsSourceGroupsListenerAndDistance) {
    audiotest::AudioModelGuard guard;
    engine::testing::HeadlessEngine h;
    auto mixer = AudioMixer::Create();
    auto sfx = mixer->AddGroup("SFX", nullptr, -6.f);
    auto ui = mixer->AddGroup("UI", sfx, -6.f);
    auto silent = mixer->AddGroup("Silent", nullptr, -80.f);
    GameObject* ears = GameObject::Create("Camera");
    ears->AddComponent<AudioListener>();
    struct Case {
        const char* what;
        std::function<void(AudioSource&)> setUp;
        float expected;
    } cases[] = {
        {"full", [](AudioSource&) {}, 1.f},
        {"half volume", [](AudioSource& s) { s.SetVolume(0.5f); }, 0.5f},
        {"muted", [](AudioSource& s) { s.SetMute(true); }, 0.f},
        {"a -6 dB group", [&](AudioSource& s) { s.SetOutputAudioMixerGroup(sfx); }, 0.501187f},
        {"groups multiply down the tree", [&](AudioSource& s) { s.SetOutputAudioMixerGroup(ui); }, 0.251189f},
        {"-80 dB is silence", [&](AudioSource& s) { s.SetOutputAudioMixerGroup(silent); }, 0.f},
        {"listener volume", [](AudioSource&) { AudioListener::SetVolume(0.25f); }, 0.25f},
        {"ignoring the listener volume",
         [](AudioSource& s) {
             AudioListener::SetVolume(0.25f);
             s.SetIgnoreListenerVolume(true);
         },
         1.f},
        {"3D at ten times the near distance",
         [](AudioSource& s) {
             s.SetSpatialBlend(1.f);
             s.transform()->SetPosition({10, 0, 0});
         },
         0.1f},
        {"half 3D",
         [](AudioSource& s) {
             s.SetSpatialBlend(0.5f);
             s.transform()->SetPosition({10, 0, 0});
         },
         0.55f},
        {"3D beyond the far distance stays at its level",
         [](AudioSource& s) {
             s.SetSpatialBlend(1.f);
             s.SetDistances(1.f, 20.f);
             s.transform()->SetPosition({0, 1000, 0});
         },
         0.05f},
        {"3D without a listener",
         [&](AudioSource& s) {
             s.SetSpatialBlend(1.f);
             s.transform()->SetPosition({10, 0, 0});
             // With the one listener inactive there is no point to measure from, so the distance
             // drops out and the level is full.
             ears->SetActive(false);
         },
         1.f},
    };
    for (const auto& c : cases) {
        // Cases change the listener volume and switch the camera off, and neither belongs to the
        // source, so both are put back before the next case.
        AudioListener::SetVolume(1.f);
        ears->SetActive(true);
        auto* s = GameObject::Create("S")->AddComponent<AudioSource>();
        c.setUp(*s);
        EXPECT_NEAR(s->EffectiveVolume(), c.expected, 1e-5) << c.what;
        // Removes the source at once, as no frame runs in this loop to do it later.
        engine::DestroyImmediate(s->gameObject());
    }
}

// The engine hands the output one list per frame, even an empty one: four frames give four lists.
// They hold nothing, then A and B, then A with B paused, and last the restarted A alone.
TEST(AudioSource, TheOutputIsHandedEveryVoiceOncePerFrame) {
    audiotest::AudioModelGuard guard;
    engine::testing::HeadlessEngine h;
    auto output = std::make_shared<audiotest::RecordingOutput>();
    AudioSystem::SetOutput(output);
    AudioSource* a = MakeSource(HalfSecond("A"), true, "A");
    AudioSource* b = MakeSource(HalfSecond("B"), false, "B");
    b->SetVolume(0.5f);
    b->SetPanStereo(-1.f);
    h.Step();
    a->Play();
    b->Play();
    h.Step(1, 0.125);
    b->Pause();
    h.Step(1, 0.125);
    // Kept before the restart, so that the new voice's id can be compared with it. An output needs
    // a different id to tell a restart from a loop or a jump within the same voice.
    std::uint64_t firstId = output->submits.back()[0].id;
    a->Play();  // a restart is a new voice
    b->Stop();
    h.Step(1, 0.125);
    ASSERT_EQ(output->submits.size(), 4u);
    EXPECT_TRUE(output->submits[0].empty());
    const auto& second = output->submits[1];
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].clip->name(), "A");
    EXPECT_EQ(second[0].sourceId, a->instanceId());
    EXPECT_TRUE(second[0].loop);
    EXPECT_DOUBLE_EQ(second[0].position, 0.125);
    EXPECT_FLOAT_EQ(second[1].gain, 0.5f);
    EXPECT_FLOAT_EQ(second[1].pan, -1.f);
    EXPECT_FALSE(second[1].paused);
    // A paused source is still handed over, marked as paused; a stopped one is missing from the
    // list, as the last frame shows for B.
    EXPECT_TRUE(output->submits[2][1].paused);
    const auto& last = output->submits[3];
    ASSERT_EQ(last.size(), 1u);
    EXPECT_NE(last[0].id, firstId);
    // The restart went back to 0 and then moved one frame; without it the position would be 0.375.
    EXPECT_DOUBLE_EQ(last[0].position, 0.125);
}

TEST(AudioSource, APlayOrTransitionAskedForInAFrameStartsMovingInTheNext) {
    // Whether a play comes from Update or from an input hook of phase 1 that runs before or
    // after the audio step, the sound starts at 0 in the frame that asked for it.
    audiotest::AudioModelGuard guard;
    engine::testing::HeadlessEngine h;
    AudioSource* s = MakeSource(HalfSecond());
    auto mixer = AudioMixer::Create();
    auto music = mixer->AddGroup("Music");
    mixer->AddSnapshot("Normal");
    auto quiet = mixer->AddSnapshot("Quiet");
    quiet->Set(music, engine::AudioMixerParameter::Volume, -20.f);
    h.Step();
    s->Play();
    quiet->TransitionTo(1.f);
    // Stands for an audio step that runs later in the same frame as the two requests. Both must
    // ignore it, or a sound would start 0.25 s in, depending on which hook ran first.
    s->Advance(0.25);
    mixer->Advance(0.25, 0.25);
    EXPECT_EQ(s->time(), 0.0);
    EXPECT_EQ(music->volume(), 0.f);
    // The next frame moves both by its full time: the clip to 0.25 s, and the volume a quarter of
    // the way from 0 to -20 dB, which is -5.
    h.Step(1, 0.25);
    EXPECT_DOUBLE_EQ(s->time(), 0.25);
    EXPECT_NEAR(music->volume(), -5.f, 1e-4);
}
