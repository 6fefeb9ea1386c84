// Whether a sound may start: instances at once, non-additive starts, cooldowns; which clip,
// pitch and volume an instance gets.

#include <algorithm>
#include <set>

#include "platform/engine/Random.h"
#include "platform/engine/Time.h"
#include "presentation/audio/AudioMgrSupport.h"

namespace {

using audiomgr_test::AudioFixture;

// Asks the module to start sounds and checks which requests are granted and what the resulting
// audio source was given. A refused request still returns a handle, never null, that is already
// stopped and carries the invalid name, so results are read with IsPlaying and IsStopped. The
// constructor runs Init, so every test begins with the folder's sounds registered. Tests that need
// special limits or ranges add their own entries, and stop instances between rounds so that
// earlier ones don't use up the limit.
class KLAudioLimits : public AudioFixture {
protected:
    KLAudioLimits() { Init(); }
};

// A start is refused when more than simultaneous instances are active. With 2, the starts find 0,
// 1 and 2 active and pass; the fourth finds 3 and is refused.
TEST_F(KLAudioLimits, SimultaneousIsTheMostInstancesAlreadyActiveForAnotherStart) {
    // Up to simultaneous + 1 at once: with 1, three starts in a row give two instances.
    for (int simultaneous : {0, 1, 2, 3}) {
        const std::string name = "s" + std::to_string(simultaneous);
        audio->AddCustomConfig(Custom(Entry(name, simultaneous, true)));
        std::vector<std::shared_ptr<kl::KLAudioHandle>> started;
        for (int i = 0; i <= simultaneous; ++i) started.push_back(audio->PlaySound(name));
        for (const auto& handle : started) EXPECT_TRUE(handle->IsPlaying()) << name;
        auto refused = audio->PlaySound(name);
        EXPECT_EQ(refused->Name(), kl::KLAudioHandle::INVALID_HANDLE_NAME) << name;
        EXPECT_TRUE(refused->IsStopped()) << name;
        EXPECT_EQ(audio->ActiveHandleCount(name), simultaneous + 1);

        // A paused instance still counts.
        audio->PauseSound(started.front());
        EXPECT_TRUE(audio->PlaySound(name)->IsStopped()) << name;
        // Stopping one instance frees exactly one place: the next start succeeds and the one after
        // it is refused again.
        audio->StopSound(started.front());
        EXPECT_TRUE(audio->PlaySound(name)->IsPlaying()) << name;
        EXPECT_TRUE(audio->PlaySound(name)->IsStopped()) << name;
        audio->StopAllSounds(name);
    }
}

// Passing false asks for a start only if the sound has no active instance, and a paused one
// counts. The additive start still passes here, because one active instance is within the limit of
// 2 for "shot".
TEST_F(KLAudioLimits, ANonAdditiveStartNeedsNoInstanceAtAll) {
    auto first = audio->PlaySound("shot", false);
    ASSERT_TRUE(first->IsPlaying());
    audio->PauseSound(first);
    EXPECT_TRUE(audio->IsSoundPlaying("shot"));
    EXPECT_TRUE(audio->PlaySound("shot", false)->IsStopped());
    // Additive starts still have room.
    EXPECT_TRUE(audio->PlaySound("shot")->IsPlaying());
    audio->StopAllSounds("shot");
    EXPECT_FALSE(audio->IsSoundPlaying("shot"));
    EXPECT_TRUE(audio->PlaySound("shot", false)->IsPlaying());
}

// A refused request must not restart the cooldown. The start at 10.0 blocks 10.25 but not 10.5;
// had the refusal at 10.25 counted as a start, 10.5 would be only 0.25 later and refused too. The
// start at 10.5 then blocks 10.75 and allows 11.25.
TEST_F(KLAudioLimits, TheCooldownRunsFromStartToStartOnGameTime) {
    h.Step(1, 10.0);
    ASSERT_DOUBLE_EQ(engine::Time::time(), 10.0);
    ASSERT_TRUE(audio->PlaySound("cool")->IsPlaying());
    h.Step(1, 0.25);
    EXPECT_TRUE(audio->PlaySound("cool")->IsStopped());
    h.Step(1, 0.25);
    EXPECT_TRUE(audio->PlaySound("cool")->IsPlaying());
    // The new start begins a new cooldown, whether the earlier instances still play or not.
    h.Step(1, 0.25);
    EXPECT_TRUE(audio->PlaySound("cool")->IsStopped());
    h.Step(1, 0.5);
    EXPECT_TRUE(audio->PlaySound("cool")->IsPlaying());
    // A sound without a cooldown starts again at once.
    EXPECT_TRUE(audio->PlaySound("shot")->IsPlaying());
    EXPECT_TRUE(audio->PlaySound("shot")->IsPlaying());
}

TEST_F(KLAudioLimits, ADrawnVariationReachesEveryClipAndAGivenOneIsKept) {
    // A fixed seed makes the draws repeatable. With even odds, 60 draws from three clips would
    // miss one with a chance of about 1 in 10 billion.
    engine::Random::InitState(7);
    std::set<std::string> clips;
    for (int i = 0; i < 60; ++i) {
        auto handle = audio->PlaySound("shot");
        ASSERT_TRUE(handle->IsPlaying());
        clips.insert(SourceOf(handle)->clip()->name());
        // Without this the fourth round would be refused, since "shot" allows three instances at
        // once.
        audio->StopSound(handle);
    }
    EXPECT_EQ(clips, (std::set<std::string>{"a", "b", "c"}));
    for (int variation : {0, 1, 2}) {
        auto handle = audio->PlaySound("shot", true, variation);
        // A given variation is a zero-based index into audioClips.
        EXPECT_EQ(SourceOf(handle)->clip(), audio->FindEntry("shot")->audioClips[static_cast<size_t>(variation)]);
        audio->StopSound(handle);
    }
}

TEST_F(KLAudioLimits, AVariationOutsideTheClipsIsRefusedBeforeAnyPlayerIsTaken) {
    // The limit of 5 rules out the instance count as the cause of a refusal; only the missing
    // clips can be.
    auto empty = Entry("empty", 5);
    empty.audioClips.clear();
    audio->AddCustomConfig(Custom(empty));
    struct Case {
        const char* sound;
        int variation;
        const char* message;
    };
    // -1 gets past the lower check that rejects -2, and fails for "empty" only because there is no
    // clip to choose. For "shot" the valid indexes end at 2, so 3 is the first one too high.
    const Case cases[] = {
        {"shot", 3, "[KLAudio]: Variation out of range"},   {"shot", 99, "[KLAudio]: Variation out of range"},
        {"shot", -2, "[KLAudio]: Invalid variation range"}, {"empty", -1, "[KLAudio]: Variation out of range"},
        {"empty", 0, "[KLAudio]: Variation out of range"},
    };
    for (const Case& c : cases) {
        // Several cases expect the same message, so one left from an earlier case would hide a
        // missing report.
        log.Clear();
        const int idle = audio->IdlePlayerCount();
        const int objects = PlayerObjects();
        auto handle = audio->PlaySound(c.sound, true, c.variation);
        EXPECT_EQ(handle->Name(), kl::KLAudioHandle::INVALID_HANDLE_NAME) << c.sound << c.variation;
        EXPECT_TRUE(handle->IsStopped());
        EXPECT_TRUE(log.Contains(c.message)) << c.sound << c.variation;
        // Unchanged idle and object counts show that no player was taken from the pool and none
        // was created.
        EXPECT_EQ(audio->IdlePlayerCount(), idle);
        EXPECT_EQ(PlayerObjects(), objects);
        EXPECT_FALSE(audio->IsSoundPlaying(c.sound));
    }
}

TEST_F(KLAudioLimits, PitchAndVolumeComeFromTheirRanges) {
    struct Case {
        kl::FloatRange range;
        bool drawn;  // else always `fixed`
        float fixed;
        bool asserts;
    };
    // A value is drawn only if the range is wide enough. The 0.005 wide range gives its Max,
    // 0.905, every time; equal ends give that value; and the reversed range gives its Max, 0.6,
    // with an assertion in the log.
    const Case cases[] = {
        {{0.55f, 0.95f}, true, 0, false},
        {{0.9f, 0.905f}, false, 0.905f, false},
        {{0.8f, 0.8f}, false, 0.8f, false},
        {{0.9f, 0.6f}, false, 0.6f, true},
    };
    engine::Random::InitState(3);
    int n = 0;
    for (const Case& c : cases) {
        for (bool pitch : {true, false}) {
            // Each round needs a new name, because AddCustomConfig keeps an existing entry and the
            // new range would be ignored.
            auto entry = Entry("ranged" + std::to_string(n++), 1);
            (pitch ? entry.Pitch : entry.Volume) = c.range;
            audio->AddCustomConfig(Custom(entry));
            log.Clear();
            std::set<float> values;
            for (int i = 0; i < 20; ++i) {
                auto handle = audio->PlaySound(entry.soundName);
                ASSERT_TRUE(handle->IsPlaying());
                engine::AudioSource* source = SourceOf(handle);
                values.insert(pitch ? source->pitch() : source->volume());
                // The range under test must not leak into the other property, which stays at 1.
                EXPECT_FLOAT_EQ(pitch ? source->volume() : source->pitch(), 1.f);
                audio->StopSound(handle);
            }
            const char* what = pitch ? "pitch" : "volume";
            if (c.drawn) {
                // The set drops repeated values and is sorted, so its first and last elements are
                // the extremes to compare with the range.
                EXPECT_GT(values.size(), 10u) << what;
                EXPECT_GE(*values.begin(), c.range.Min) << what;
                EXPECT_LE(*values.rbegin(), c.range.Max) << what;
            } else {
                EXPECT_EQ(values, (std::set<float>{c.fixed})) << what << " " << c.range.Min;
            }
            // Compares both ways: the reversed range must log the assertion and the other ranges
            // must not.
            EXPECT_EQ(log.Contains("Assertion Failed!"), c.asserts) << what << " " << c.range.Min;
        }
    }
}

TEST_F(KLAudioLimits, UnknownSoundsAndAbsentEntriesGiveTheInvalidHandle) {
    struct Case {
        std::function<std::shared_ptr<kl::KLAudioHandle>()> play;
        const char* message;
    };
    // The casts choose an overload, since a bare nullptr would fit more than one. The invalid
    // handle is looked up by its name like any unknown sound, while a null handle has a message of
    // its own.
    const Case cases[] = {
        {[&] { return audio->PlaySound("nope"); }, "KLAudio: invalid sound id nope"},
        {[&] {
             return audio->Play3DSound("nope", {1, 2, 3});
         },
         "KLAudio: invalid sound id nope"},
        {[&] { return audio->PlaySound(kl::KLAudioHandle::Invalid()); }, "KLAudio: invalid sound id Invalid handle"},
        {[&] { return audio->PlaySound(static_cast<const kl::KLAudioConfigEntry*>(nullptr)); }, "[KLAudio]: Invalid config"},
        {[&] { return audio->Play3DSound(static_cast<const kl::KLAudioConfigEntry*>(nullptr), {}); },
         "[KLAudio]: Invalid config"},
        {[&] { return audio->PlaySound(std::shared_ptr<kl::KLAudioHandle>()); }, "[KLAudio]: Invalid handle!"},
    };
    for (const Case& c : cases) {
        log.Clear();
        auto handle = c.play();
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->Name(), "Invalid handle");
        EXPECT_TRUE(handle->IsStopped());
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    // A handle of a sound plays another instance of it.
    auto first = audio->PlaySound("shot");
    // The handle only supplies the sound's name; the result is a separate instance with its own
    // handle.
    auto second = audio->PlaySound(first);
    EXPECT_TRUE(second->IsPlaying());
    EXPECT_NE(first, second);
    EXPECT_EQ(second->Name(), "shot");
    EXPECT_EQ(audio->ActiveHandleCount("shot"), 2);
}

// With a cooldown of 1000 and no time passing, a registered sound would be refused on its second
// start. The instance limit still applies, and it counts flat and 3D starts of the name together.
TEST_F(KLAudioLimits, AnEntryOutsideTheRegistryPlaysButKeepsNoCooldown) {
    auto entry = Entry("loose", 3);
    entry.cooldown = 1000;
    ASSERT_TRUE(audio->PlaySound(&entry)->IsPlaying());
    EXPECT_TRUE(audio->PlaySound(&entry)->IsPlaying());
    auto spatial = audio->Play3DSound(&entry, {1, 0, 0});
    EXPECT_TRUE(spatial->IsPlaying());
    EXPECT_TRUE(audio->PlaySound(&entry)->IsPlaying());
    EXPECT_TRUE(audio->PlaySound(&entry)->IsStopped());  // four at once
}

}  // namespace
