// Loading the "KLAudio" folder: mixer, configurations, snapshots and the first players.

#include <set>

#include "presentation/audio/AudioMgrSupport.h"

namespace {

using audiomgr_test::AudioFixture;

// Loads a folder of JSON assets through Init and reads the outcome back from the module's queries
// and the captured log. Tests that need other content write or remove assets before calling Init,
// because loading happens there. An asset or entry that can't be used is expected to leave a log
// line while the rest still loads, so most tests check both the message and what survived. The
// last test skips the module and feeds JSON text straight to the configuration reader, which
// reports a bad field by throwing.
class KLAudioLoading : public AudioFixture {};

TEST_F(KLAudioLoading, TheFolderGivesTheRegistrySnapshotsAndOneIdlePlayerPerGroup) {
    EXPECT_FALSE(audio->Initialized());
    Init();
    EXPECT_TRUE(audio->Initialized());
    // The exact list matters: it is sorted, and it lacks nogroup and badgroup, so an entry whose
    // group can't be resolved is dropped instead of being kept without one.
    EXPECT_EQ(audio->SoundNames(), (std::vector<std::string>{"cool", "music", "shot"}));
    const kl::KLAudioConfigEntry* shot = audio->FindEntry("shot");
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->audioClips.size(), 3u);
    EXPECT_EQ(shot->audioGroup, kl::FindMixerGroup(*audio->mixer(), "SFX"));
    EXPECT_FALSE(shot->isLoop);
    EXPECT_EQ(shot->simultaneous, 2);
    // A group given by its path is the same group.
    EXPECT_EQ(audio->FindEntry("cool")->audioGroup, shot->audioGroup);
    EXPECT_EQ(audio->FindEntry("music")->Pitch, (kl::FloatRange{1.f, 1.f}));

    EXPECT_TRUE(log.Contains("[KLAudio] nogroup entry audioGroup can't be null."));
    EXPECT_TRUE(log.Contains("[KLAudio] badgroup entry audioGroup can't be null."));
    EXPECT_TRUE(log.Contains("the mixer has no group 'Voices'"));

    EXPECT_TRUE(audio->HasSnapshot("Normal"));
    EXPECT_TRUE(audio->HasSnapshot("Quiet"));
    // Unscaled time lets snapshot transitions run on while the game clock is stopped.
    EXPECT_EQ(audio->mixer()->updateMode(), engine::AudioMixerUpdateMode::UnscaledTime);

    // SFX and Music: two idle players, off and kept across scene loads for a reset to destroy.
    EXPECT_EQ(audio->IdlePlayerCount(), 2);
    // The argument asks for inactive objects too; idle players are switched off and would
    // otherwise not be found.
    auto players = engine::FindObjectsOfType<kl::KLAudioPlayer>(true);
    ASSERT_EQ(players.size(), 2u);
    for (auto* player : players) {
        EXPECT_EQ(player->gameObject()->name(), "KLAudioPlayer");
        EXPECT_FALSE(player->gameObject()->activeSelf());
        EXPECT_NE(player->audioSource(), nullptr);
    }
    EXPECT_EQ(instances.KeptObjectCount(), 2);
}

// Entries from the folder are replaced whole, not merged: the new "shot" has one clip instead of
// three, and isLoop falls back to its default of true although the first entry had false.
// AddCustomConfig does the opposite and keeps the entry already registered.
TEST_F(KLAudioLoading, ALaterConfigurationReplacesAnEntryWithoutAWord) {
    resources.Write("KLAudio/Config2.json", R"({"$type": "KLAudioConfig", "audioEntries": [
        {"soundName": "shot", "audioClips": ["KLAudio/Clips/a"], "audioGroup": "SFX", "simultaneous": 4}]})");
    Init();
    ASSERT_NE(audio->FindEntry("shot"), nullptr);
    EXPECT_EQ(audio->FindEntry("shot")->simultaneous, 4);
    EXPECT_EQ(audio->FindEntry("shot")->audioClips.size(), 1u);
    EXPECT_TRUE(audio->FindEntry("shot")->isLoop);  // the default
    EXPECT_FALSE(log.Contains("already have"));
}

// The damage has three different reaches. A field of the wrong kind costs the entry "x", an
// unusable clip path costs just that clip, and an unknown snapshot name is only reported.
TEST_F(KLAudioLoading, BrokenAssetsAreReportedAndTheRestLoads) {
    resources.Write("KLAudio/Broken.json", R"({"$type": "KLAudioConfig", "audioEntries": [
        {"soundName": "x", "audioClips": ["KLAudio/Clips/a"], "audioGroup": "SFX", "simultaneous": "two"}]})");
    resources.Write("KLAudio/Partial.json", R"({"$type": "KLAudioConfig", "audioEntries": [
        {"soundName": "partial", "audioClips": ["KLAudio/Clips/a", "KLAudio/Clips/missing", "../outside"],
         "audioGroup": "SFX"}]})");
    resources.Write("KLAudio/MoreSnapshots.json", R"({"$type": "KLAudioSnapshotConfig", "snapshotEntries": ["Loud"]})");
    Init();
    EXPECT_TRUE(log.Contains("simultaneous is not a whole number"));
    EXPECT_EQ(audio->FindEntry("x"), nullptr);
    ASSERT_NE(audio->FindEntry("partial"), nullptr);
    // Of the three paths just the first gives a clip; both the missing one and the one leading out
    // of the folder are left out.
    EXPECT_EQ(audio->FindEntry("partial")->audioClips.size(), 1u);
    EXPECT_TRUE(log.Contains("partial: no clip at 'KLAudio/Clips/missing'"));
    EXPECT_TRUE(log.Contains("the mixer has no snapshot 'Loud'"));
    EXPECT_NE(audio->FindEntry("shot"), nullptr);
    EXPECT_TRUE(audio->Initialized());
}

TEST_F(KLAudioLoading, WithoutAMixerTheModuleIsReadyAndPlaysWithoutGroups) {
    resources.Remove("KLAudio/Mixer.json");
    Init();
    EXPECT_TRUE(log.Contains("[KLAudio]: Could not find a mixer on Resources/KLAudio/Mixer"));
    EXPECT_TRUE(audio->Initialized());
    EXPECT_EQ(audio->mixer(), nullptr);
    // No group can be resolved without a mixer, so every entry of the folder is dropped like one
    // with a null group.
    EXPECT_TRUE(audio->SoundNames().empty());
    EXPECT_TRUE(log.Contains("[KLAudio] shot entry audioGroup can't be null."));
    // Neither call has a mixer to act on. There is nothing to check afterwards; returning normally
    // is the requirement.
    audio->SetMixerFloat("SFXVolume", -10.f);
    audio->TransitionToSnapshot("Quiet", 1.f);

    auto other = engine::AudioMixer::Create("Other");
    auto entry = Entry("late", 1);
    // A group that exists but has no match in the module's mixer is treated differently from a
    // null one: the entry is registered with its group cleared, so it still plays.
    entry.audioGroup = other->AddGroup("SFX");
    audio->AddCustomConfig(Custom(entry));
    EXPECT_TRUE(log.Contains("KLAudio: Could not find the specified audio mixer group"));
    auto handle = audio->PlaySound("late");
    ASSERT_TRUE(handle->IsPlaying());
    ASSERT_NE(SourceOf(handle), nullptr);
    EXPECT_EQ(SourceOf(handle)->outputAudioMixerGroup(), nullptr);
    EXPECT_TRUE(SourceOf(handle)->isPlaying());
}

TEST_F(KLAudioLoading, OfTwoMixersTheFirstIsUsed) {
    // The second mixer has only the group "Other", so looking up group names tells which of the
    // two was taken.
    resources.Write("KLAudio/Mixer2.json", R"({"$type": "AudioMixer", "master": {"children": [{"name": "Other"}]}})");
    Init();
    EXPECT_TRUE(log.Contains("[KLAudio]: More than one mixer on KLAudio folder"));
    ASSERT_NE(audio->mixer(), nullptr);
    EXPECT_NE(kl::FindMixerGroup(*audio->mixer(), "Music"), nullptr);
    EXPECT_EQ(kl::FindMixerGroup(*audio->mixer(), "Other"), nullptr);
    EXPECT_NE(audio->FindEntry("shot"), nullptr);
}

TEST_F(KLAudioLoading, ShutdownStopsEverythingAndInitializeLoadsAgain) {
    Init();
    std::vector<std::string> stopped;
    auto shot = audio->PlaySound("shot");
    auto music = audio->PlaySound("music");
    shot->OnStop = [&] { stopped.push_back("shot"); };
    music->OnStop = [&] { stopped.push_back("music"); };
    // A paused instance must be stopped by Shutdown as well, and its OnStop must still run.
    audio->PauseSound(music);
    ASSERT_EQ(PlayerObjects(), 2);

    audio->Shutdown();
    // Lists from the last to the first ("music" sorts before "shot").
    EXPECT_EQ(stopped, (std::vector<std::string>{"shot", "music"}));
    EXPECT_TRUE(shot->IsStopped());
    EXPECT_TRUE(music->IsStopped());
    EXPECT_EQ(PlayerObjects(), 0);
    EXPECT_FALSE(audio->Initialized());
    EXPECT_FALSE(audio->IsSoundPlaying("shot"));
    EXPECT_TRUE(audio->SoundNames().empty());
    EXPECT_FALSE(audio->HasSnapshot("Quiet"));
    EXPECT_EQ(audio->IdlePlayerCount(), 0);
    h.Step();

    // The second Init has to rebuild everything Shutdown cleared, including the two idle players,
    // and not build on leftovers.
    Init();
    EXPECT_TRUE(audio->Initialized());
    EXPECT_EQ(audio->IdlePlayerCount(), 2);
    EXPECT_TRUE(audio->PlaySound("shot")->IsPlaying());
}

TEST_F(KLAudioLoading, TheConfigurationReaderRejectsFieldsOfTheWrongKind) {
    struct Case {
        const char* json;
        const char* complaint;
    };
    // Each text holds a single fault, so the complaint can be tied to one field. For the ranges,
    // 5000000000 exceeds a 32-bit int (at most 2147483647) and 1e300 exceeds a float (about
    // 3.4e38).
    const Case cases[] = {
        {R"([])", "not an object"},
        {R"({"audioEntries": {}})", "audioEntries is not a list"},
        {R"({"audioEntries": [{"audioGroup": "SFX"}]})", "soundName is missing"},
        {R"({"audioEntries": [{"soundName": "x", "audioClips": "a"}]})", "audioClips is not a list"},
        {R"({"audioEntries": [{"soundName": "x", "audioClips": [3]}]})", "other than a path"},
        {R"({"audioEntries": [{"soundName": "x", "isLoop": 1}]})", "isLoop is not a boolean"},
        {R"({"audioEntries": [{"soundName": "x", "simultaneous": 5000000000}]})", "simultaneous is out of range"},
        {R"({"audioEntries": [{"soundName": "x", "cooldown": "soon"}]})", "cooldown is not a number"},
        {R"({"audioEntries": [{"soundName": "x", "Pitch": [1, 2]}]})", "Pitch is not an object"},
        {R"({"audioEntries": [{"soundName": "x", "Volume": {"Min": 1e300}}]})", "Volume.Min is out of range"},
    };
    for (const Case& c : cases) {
        try {
            kl::KLAudioConfig::FromJson(nlohmann::json::parse(c.json), nullptr);
            // Reached only when nothing was thrown. An exception of another type passes the
            // handler below and fails the test too.
            ADD_FAILURE() << c.json;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.complaint), std::string::npos) << c.json << " -> " << e.what();
        }
    }
    auto plain = kl::KLAudioConfig::FromJson(nlohmann::json::parse(R"({})"), nullptr);
    // An absent list stays distinct from an empty one: the optional has no value, and reading it
    // is not an error.
    EXPECT_FALSE(plain->audioEntries.has_value());
}

}  // namespace
