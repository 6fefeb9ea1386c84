// The SDL sound output, on SDL's dummy audio driver: no device is needed and nothing is heard.
// Assertions are on looping or long clips only, so the driver's own clock cannot end a sound
// under a test.
#ifdef HAVE_SDL_BACKEND

#include <gtest/gtest.h>

#include <cstdlib>

#include "AudioTestSupport.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/backends/sdl/SdlAudio.h"

using engine::AudioClip;
using engine::AudioSource;
using engine::AudioSystem;
using engine::SdlAudio;

namespace {

// The destructor stops the output, so a test that leaves early through a failed ASSERT still does
// not keep it running. The tests declare the session after the guard and the engine; C++ destroys
// locals in reverse order, so sound stops before either of them goes.
class SdlAudioSession {
public:
    SdlAudioSession() {
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        // SDL reads SDL_AUDIODRIVER when it opens audio, so the variable must be set before this
        // call. The overwrite argument of 0 keeps a driver already chosen in the environment.
        started = SdlAudio::Start();
    }
    ~SdlAudioSession() { SdlAudio::Stop(); }
    bool started = false;
};

AudioSource* Looping(std::shared_ptr<AudioClip> clip, const char* name) {
    auto* s = engine::GameObject::Create(name)->AddComponent<AudioSource>();
    s->SetClip(std::move(clip));
    s->SetLoop(true);
    return s;
}

// Looks the voice up afresh on each call, because a restarted source gets a new voice id. Returns
// 0 when the model holds no voice for the source.
std::uint64_t VoiceOf(const AudioSource* s) {
    for (const auto& v : AudioSystem::Voices()) {
        if (v.sourceId == s->instanceId()) return v.id;
    }
    return 0;
}

}  // namespace

TEST(SdlAudio, ChannelsFollowTheModelsVoices) {
    audiotest::AudioModelGuard guard;
    engine::testing::HeadlessEngine h;
    SdlAudioSession session;
    ASSERT_TRUE(session.started);
    EXPECT_TRUE(SdlAudio::running());
    EXPECT_EQ(AudioSystem::output()->Name(), "sdl");

    std::vector<float> tone(44100);
    // A square wave that flips sign every 50 samples: one period is 100 samples, so 44100 / 100 =
    // 441 Hz, and the clip lasts one second.
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = (i / 50) % 2 == 0 ? 0.25f : -0.25f;
    AudioSource* generated = Looping(AudioClip::Create("Tone", 44100, 1, 44100, tone), "Tone");
    AudioSource* wav = Looping(AudioClip::FromEncoded("Wav", audiotest::Wav(2, 22050, 16, 22050)), "Wav");
    h.Step();
    generated->Play();
    wav->Play();
    wav->SetVolume(0.5f);
    h.Step();
    SdlAudio::VoiceInfo a = SdlAudio::Inspect(VoiceOf(generated));
    SdlAudio::VoiceInfo b = SdlAudio::Inspect(VoiceOf(wav));
    EXPECT_GE(a.channel, 0);
    EXPECT_GE(b.channel, 0);
    EXPECT_NE(a.channel, b.channel);
    EXPECT_TRUE(a.playing);
    // Model volume 0 to 1 becomes the mixer's 0 to 128, so full volume is 128 and 0.5 is 64.
    EXPECT_EQ(a.volume, 128);
    EXPECT_EQ(b.volume, 64);
    EXPECT_EQ(SdlAudio::activeVoices(), 2);

    wav->Pause();
    h.Step();
    EXPECT_TRUE(SdlAudio::Inspect(VoiceOf(wav)).paused);
    wav->UnPause();
    h.Step();
    EXPECT_FALSE(SdlAudio::Inspect(VoiceOf(wav)).paused);

    // Play on a source that is already playing replaces its voice. The old id is kept to check
    // that its channel was let go (-1) while the new voice has one.
    std::uint64_t before = VoiceOf(generated);
    generated->Play();
    generated->SetTime(0.5);  // the new voice starts inside the clip
    h.Step();
    EXPECT_EQ(SdlAudio::Inspect(before).channel, -1);
    EXPECT_GE(SdlAudio::Inspect(VoiceOf(generated)).channel, 0);

    wav->Stop();
    h.Step();
    EXPECT_EQ(SdlAudio::activeVoices(), 1);
    // Deactivating the object must silence its source just as Stop does, with no call on the
    // source itself.
    generated->gameObject()->SetActive(false);
    h.Step();
    EXPECT_EQ(SdlAudio::activeVoices(), 0);
}

TEST(SdlAudio, AClipItCannotDecodeIsSkippedWithAWarning) {
    audiotest::AudioModelGuard guard;
    engine::testing::HeadlessEngine h;
    SdlAudioSession session;
    ASSERT_TRUE(session.started);
    // A valid Ogg header over a body that is not Vorbis data.
    std::string bytes = audiotest::OggPage(0x02, 0, 3, 0, audiotest::VorbisIdHeader(2, 44100)) +
                        audiotest::OggPage(0x04, 44100, 3, 1, std::string(64, 'x'));
    AudioSource* s = Looping(AudioClip::FromEncoded("Noise", bytes), "Noise");
    h.Step();
    engine::LogCapture log;
    s->Play();
    // Three steps with the clip still playing show that the warning comes once and not once per
    // frame.
    h.Step(3);
    EXPECT_TRUE(log.Contains("cannot decode clip 'Noise'"));
    EXPECT_EQ(log.Count("cannot decode clip"), 1);
    EXPECT_TRUE(s->isPlaying());  // the model goes on; only the sound is missing
    EXPECT_EQ(SdlAudio::activeVoices(), 0);
}

TEST(SdlAudio, StoppingLeavesTheModelAlone) {
    audiotest::AudioModelGuard guard;
    engine::testing::HeadlessEngine h;
    {
        SdlAudioSession session;
        ASSERT_TRUE(session.started);
        EXPECT_TRUE(SdlAudio::Start());  // a second start keeps the first
    }
    // The session's destructor ran at the brace above, and it must also have taken the output out
    // of the model.
    EXPECT_FALSE(SdlAudio::running());
    EXPECT_EQ(AudioSystem::output(), nullptr);
    AudioSource* s = Looping(AudioClip::Create("Tone", 44100, 1, 44100), "Tone");
    h.Step();
    s->Play();
    // Without an output the model keeps its own time: 2 steps of 0.25 s give 0.5 s, still inside
    // the one-second clip, so the loop has not wrapped.
    h.Step(2, 0.25);
    EXPECT_DOUBLE_EQ(s->time(), 0.5);
}

#endif  // HAVE_SDL_BACKEND
