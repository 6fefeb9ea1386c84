// Playing instances frame by frame: ends, holds, pause and resume, stop-all, the pool of
// players, 3D placement, configurations added and removed at run time, the mixer.

#include "frame/PoolableObject.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "presentation/audio/AudioMgrSupport.h"

namespace {

using audiomgr_test::AudioFixture;

// Runs the loaded module frame by frame and checks that handles, players and the idle pool keep
// agreeing. Starting a sound takes an idle player or creates one, and PlayerOf leads from the
// handle to it. When the instance ends, the handle becomes stopped, that link is gone and the
// player is switched off and returned to the pool. The constructor runs Init, which leaves two
// idle players, and most of the counts below start from that number. Later tests break this order
// on purpose, with throwing callbacks, destroyed players and restarts from inside OnStop.
class KLAudioPlayback : public AudioFixture {
protected:
    KLAudioPlayback() { Init(); }
};

TEST_F(KLAudioPlayback, AClipThatEndsStopsItsInstanceAndReturnsThePlayer) {
    auto handle = audio->PlaySound("shot");
    int stops = 0;
    handle->OnStop = [&] { ++stops; };
    // Kept now, because PlayerOf gives null once the instance has stopped, and the object is
    // checked after that.
    engine::GameObject* object = audio->PlayerOf(handle)->gameObject();
    EXPECT_EQ(audio->IdlePlayerCount(), 1);
    EXPECT_TRUE(object->activeSelf());

    h.Step(20);  // a third of a second into a half-second clip
    EXPECT_TRUE(handle->IsPlaying());
    EXPECT_EQ(stops, 0);
    // Frames 21 to 40 cover the end of the clip, which at 60 frames a second falls around frame
    // 30.
    ASSERT_TRUE(h.RunUntil([&] { return handle->IsStopped(); }, 20));
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(audio->IsSoundPlaying("shot"));
    EXPECT_EQ(audio->PlayerOf(handle), nullptr);
    EXPECT_EQ(audio->IdlePlayerCount(), 2);
    EXPECT_FALSE(object->activeSelf());

    auto music = audio->PlaySound("music");
    h.Step(180);  // three times its length
    EXPECT_TRUE(music->IsPlaying());
    // "music" loops, so passing the end of its clip must not count as an end.
    EXPECT_TRUE(SourceOf(music)->isPlaying());
}

// A held source makes no progress, yet the module must not take it for finished. The clip lasts
// about 30 frames: 5 are played, 120 pass on hold, 5 more are played, and the remaining 20 or so
// must still be heard before the handle stops.
TEST_F(KLAudioPlayback, AHeldSourceHasNotEnded) {
    struct Hold {
        const char* what;
        std::function<void(bool)> set;
    };
    const Hold holds[] = {
        {"application suspended", [&](bool on) { h.InjectPause(on); }},
        {"listener paused", [](bool on) { engine::AudioListener::SetPause(on); }},
    };
    for (const Hold& hold : holds) {
        auto handle = audio->PlaySound("shot");
        h.Step(5);
        hold.set(true);
        h.Step(120);  // four times the clip
        EXPECT_TRUE(handle->IsPlaying()) << hold.what;
        EXPECT_TRUE(audio->IsSoundPlaying("shot")) << hold.what;
        // Besides resuming the sound, this undoes a global setting before the next case begins.
        hold.set(false);
        h.Step(5);
        EXPECT_TRUE(handle->IsPlaying()) << hold.what;
        EXPECT_TRUE(h.RunUntil([&] { return handle->IsStopped(); }, 40)) << hold.what;
    }
}

TEST_F(KLAudioPlayback, HandlesPauseResumeAndStopThroughTheHub) {
    // The handle's own Pause, Resume and Stop take no module argument and reach it through this
    // slot. Tests that call the module directly don't need it.
    kl::KLApp::Services().audio = audio;
    std::vector<std::string> journal;
    auto handle = audio->PlaySound("music");
    handle->OnPause = [&] { journal.push_back("pause"); };
    handle->OnResume = [&] { journal.push_back("resume"); };
    handle->OnStop = [&] { journal.push_back("stop"); };
    // Fetched while the instance lives; after Stop the handle no longer leads to a player, but the
    // source is still checked.
    engine::AudioSource* source = SourceOf(handle);
    h.Step(30);
    const double before = source->time();
    ASSERT_GT(before, 0.3);

    handle->Pause();
    EXPECT_TRUE(handle->IsPaused());
    EXPECT_EQ(audio->PlayerOf(handle)->state(), kl::AudioState::Paused);
    EXPECT_TRUE(source->isPaused());
    h.Step(30);
    // Thirty frames on pause must not move the position at all, hence the comparison with the
    // stored value.
    EXPECT_DOUBLE_EQ(source->time(), before);

    handle->Resume();
    EXPECT_TRUE(handle->IsPlaying());
    h.Step();
    EXPECT_GT(source->time(), before);
    // Resuming what plays leaves it where it is.
    const double playing = source->time();
    handle->Resume();
    EXPECT_DOUBLE_EQ(source->time(), playing);

    handle->Stop();
    EXPECT_TRUE(handle->IsStopped());
    EXPECT_FALSE(source->isPlaying());
    // The second "resume" comes from the call made while the sound was already playing: it leaves
    // the position alone but still runs OnResume.
    EXPECT_EQ(journal, (std::vector<std::string>{"pause", "resume", "resume", "stop"}));

    // A stopped instance is gone for good.
    log.Clear();
    handle->Resume();
    handle->Pause();
    handle->Stop();
    // One report for each of the three calls; none of them reaches the callbacks again, so the
    // journal keeps its four entries.
    EXPECT_EQ(log.Count("[KLAudio]: Invalid handle!"), 3);
    EXPECT_TRUE(handle->IsStopped());
    EXPECT_EQ(journal.size(), 4u);
}

TEST_F(KLAudioPlayback, AllInstancesOfANameAreControlledTogether) {
    audio->AddCustomConfig(Custom(Entry("multi", 5, true)));
    std::vector<int> stops;
    std::vector<std::shared_ptr<kl::KLAudioHandle>> handles;
    for (int i = 0; i < 3; ++i) {
        handles.push_back(audio->PlaySound("multi"));
        // The index is captured by value, since the loop variable is gone by the time the
        // callbacks run.
        handles.back()->OnStop = [&stops, i] { stops.push_back(i); };
    }
    auto other = audio->PlaySound("music");

    audio->PauseAllSounds("multi");
    for (const auto& handle : handles) EXPECT_TRUE(handle->IsPaused());
    EXPECT_TRUE(other->IsPlaying());
    audio->ResumeAllSounds("multi");
    for (const auto& handle : handles) EXPECT_TRUE(handle->IsPlaying());

    audio->StopAllSounds("multi");
    // Instances are stopped from the newest to the oldest. In that order, taking one out of the
    // list doesn't shift those still to be visited.
    EXPECT_EQ(stops, (std::vector<int>{2, 1, 0}));
    EXPECT_FALSE(audio->IsSoundPlaying("multi"));
    EXPECT_TRUE(other->IsPlaying());

    const int lines = static_cast<int>(log.Lines().size());
    audio->PauseAllSounds("nothing");
    audio->ResumeAllSounds("nothing");
    audio->StopAllSounds("nothing");
    EXPECT_FALSE(audio->IsSoundPlaying("nothing"));
    // An unchanged line count shows that names without active instances are ignored silently, not
    // reported.
    EXPECT_EQ(static_cast<int>(log.Lines().size()), lines);
}

TEST_F(KLAudioPlayback, AnOnStopThatStartsTheSoundAgainKeepsTheNewInstance) {
    audio->AddCustomConfig(Custom(Entry("again", 5, true)));
    auto first = audio->PlaySound("again");
    std::shared_ptr<kl::KLAudioHandle> next;
    // This runs while StopAllSounds is still working through the name. The instance started here
    // must neither be stopped by the same call nor be lost from the list when the old one is
    // removed.
    first->OnStop = [&] { next = audio->PlaySound("again"); };
    audio->StopAllSounds("again");
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->IsPlaying());
    EXPECT_EQ(audio->ActiveHandleCount("again"), 1);
    EXPECT_NE(audio->PlayerOf(next), nullptr);
}

TEST_F(KLAudioPlayback, StoppedPlayersAreReusedAndPrewarmTopsUpTheIdleOnes) {
    auto a = audio->PlaySound("shot");
    auto b = audio->PlaySound("music");
    EXPECT_EQ(PlayerObjects(), 2);
    EXPECT_EQ(audio->IdlePlayerCount(), 0);
    // No upper limit: a third instance gets a new player.
    auto c = audio->PlaySound("shot");
    EXPECT_EQ(PlayerObjects(), 3);
    // The player made on demand is kept across scene loads just like the two created by Init.
    EXPECT_EQ(instances.KeptObjectCount(), 3);
    for (const auto& handle : {a, b, c}) audio->StopSound(handle);
    EXPECT_EQ(audio->IdlePlayerCount(), 3);

    // Each round stops its sound before the next start, so six rounds must get by with the three
    // players that exist.
    for (int i = 0; i < 6; ++i) audio->StopSound(audio->PlaySound("shot"));
    EXPECT_EQ(PlayerObjects(), 3);

    // The argument is a target for the idle count, not an amount to add: three are idle, so two
    // are created. A lower target, as in the next call, removes nothing.
    audio->Prewarm(5);
    EXPECT_EQ(audio->IdlePlayerCount(), 5);
    audio->Prewarm(2);
    EXPECT_EQ(audio->IdlePlayerCount(), 5);
    EXPECT_EQ(PlayerObjects(), 5);
}

TEST_F(KLAudioPlayback, A3DInstanceIsPlacedAndTheNextUserOfItsPlayerIsNot) {
    auto spatial = audio->Play3DSound("shot", {3, 4, 5});
    ASSERT_TRUE(spatial->IsPlaying());
    kl::KLAudioPlayer* player = audio->PlayerOf(spatial);
    EXPECT_FLOAT_EQ(player->audioSource()->spatialBlend(), 1.f);
    EXPECT_FLOAT_EQ(player->transform()->position().x, 3.f);
    EXPECT_FLOAT_EQ(player->transform()->position().z, 5.f);
    audio->StopSound(spatial);

    // Two players exist and both are taken here, so one of them must be the player used for the 3D
    // sound, whichever order the pool hands them out in.
    auto a = audio->PlaySound("shot");
    auto b = audio->PlaySound("music");
    bool reused = false;
    for (const auto& handle : {a, b}) {
        kl::KLAudioPlayer* p = audio->PlayerOf(handle);
        reused = reused || p == player;
        EXPECT_FLOAT_EQ(p->audioSource()->spatialBlend(), 0.f);
        EXPECT_FLOAT_EQ(p->transform()->position().x, 0.f);
    }
    // Guards the checks above: without a reused player they would say nothing about resetting the
    // blend and position.
    EXPECT_TRUE(reused);
}

TEST_F(KLAudioPlayback, AddingAConfigurationCopiesItsEntriesIntoOurMixer) {
    audio->AddCustomConfig(nullptr);
    EXPECT_TRUE(log.Contains("KLAudio: config to be added is null"));
    // A default configuration has no entry list at all, which is reported separately from a null
    // configuration.
    audio->AddCustomConfig(std::make_shared<kl::KLAudioConfig>());
    EXPECT_TRUE(log.Contains("KLAudio: there is no audio entry to be added."));

    // This mixer shares the group name "SFX" with the module's mixer, but "Voices" exists only
    // here. Groups are matched by name, so the first can be translated and the second can't.
    auto other = engine::AudioMixer::Create("BundleMixer");
    auto otherSfx = other->AddGroup("SFX");
    auto otherVoices = other->AddGroup("Voices");
    auto config = std::make_shared<kl::KLAudioConfig>();
    config->audioEntries.emplace();
    auto laser = Entry("laser", 1);
    laser.audioGroup = otherSfx;
    auto voice = Entry("voice", 1);
    voice.audioGroup = otherVoices;
    auto mute = Entry("mute", 1);
    mute.audioGroup = nullptr;
    auto shot = Entry("shot", 9);
    // The four entries meet four different fates: laser is moved to our group, voice is registered
    // without a group, mute is refused, and shot loses to the entry already there.
    config->audioEntries->insert(config->audioEntries->end(), {laser, voice, mute, shot});
    audio->AddCustomConfig(config);

    auto ours = kl::FindMixerGroup(*audio->mixer(), "SFX");
    ASSERT_NE(audio->FindEntry("laser"), nullptr);
    EXPECT_EQ(audio->FindEntry("laser")->audioGroup, ours);
    EXPECT_EQ((*config->audioEntries)[0].audioGroup, otherSfx);  // the caller's entry is untouched
    EXPECT_EQ(SourceOf(audio->PlaySound("laser"))->outputAudioMixerGroup(), ours);

    EXPECT_TRUE(log.Contains("KLAudio: Could not find the specified audio mixer group"));
    ASSERT_NE(audio->FindEntry("voice"), nullptr);
    auto voiceHandle = audio->PlaySound("voice");
    ASSERT_TRUE(voiceHandle->IsPlaying());
    EXPECT_EQ(SourceOf(voiceHandle)->outputAudioMixerGroup(), nullptr);

    EXPECT_TRUE(log.Contains("[KLAudio] mute entry audioGroup can't be null."));
    EXPECT_EQ(audio->FindEntry("mute"), nullptr);
    EXPECT_TRUE(log.Contains("KLAudio already have this audio config: shot"));
    // Still the folder's limit of 2, not the 9 offered by the added entry.
    EXPECT_EQ(audio->FindEntry("shot")->simultaneous, 2);

    // Adding a null configuration has already logged the text expected next, so the log must be
    // emptied first.
    log.Clear();
    audio->RemoveCustomConfig(nullptr);
    EXPECT_TRUE(log.Contains("KLAudio: config to be added is null"));
    audio->RemoveCustomConfig(config);
    EXPECT_EQ(audio->FindEntry("laser"), nullptr);
    EXPECT_EQ(audio->FindEntry("voice"), nullptr);
    // Removal goes by sound name. The registered "shot" came from the folder, but it goes as well
    // because the configuration lists that name.
    EXPECT_EQ(audio->FindEntry("shot"), nullptr);
    EXPECT_NE(audio->FindEntry("music"), nullptr);
}

TEST_F(KLAudioPlayback, RemovingEntriesStopsTheirInstances) {
    int stops = 0;
    auto shot = audio->PlaySound("shot");
    shot->OnStop = [&] { ++stops; };
    // An unknown name changes nothing: the count below is 1, from the removal of "shot" alone.
    audio->RemoveAudioConfigEntry("nope");
    audio->RemoveAudioConfigEntry("shot");
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(shot->IsStopped());
    EXPECT_EQ(audio->FindEntry("shot"), nullptr);
    EXPECT_TRUE(audio->PlaySound("shot")->IsStopped());

    auto music = audio->PlaySound("music");
    // Unlike Shutdown, this clears only the sounds. Snapshots stay, and the stopped instance's
    // player goes back to the pool, which brings it to two idle again.
    audio->RemoveAllConfigs();
    EXPECT_TRUE(music->IsStopped());
    EXPECT_TRUE(audio->SoundNames().empty());
    EXPECT_TRUE(audio->HasSnapshot("Quiet"));
    EXPECT_EQ(audio->IdlePlayerCount(), 2);
}

TEST_F(KLAudioPlayback, MixerParametersAndSnapshotsReachTheMixer) {
    auto sfx = kl::FindMixerGroup(*audio->mixer(), "SFX");
    auto music = kl::FindMixerGroup(*audio->mixer(), "Music");
    audio->SetMixerFloat("SFXVolume", -20.f);
    EXPECT_FLOAT_EQ(sfx->volume(), -20.f);
    audio->SetMixerFloat("Unknown", -20.f);

    // A duration of zero takes effect inside the call, with no frame in between.
    audio->TransitionToSnapshot("Loud", 0.f);
    EXPECT_FLOAT_EQ(music->volume(), 0.f);
    // Real time: a stopped game clock does not hold the transition.
    engine::Time::SetTimeScale(0);
    audio->TransitionToSnapshot("Quiet", 1.f);
    // Half of the one-second transition from 0 to -20 is about -10; the bounds leave room for the
    // exact frame timing. After 40 more frames the second is over and the target must be met.
    h.Step(30);
    EXPECT_LT(music->volume(), -5.f);
    EXPECT_GT(music->volume(), -15.f);
    h.Step(40);
    EXPECT_FLOAT_EQ(music->volume(), -20.f);
    // The time scale is global, so it is put back for whatever runs next.
    engine::Time::SetTimeScale(1);
}

TEST_F(KLAudioPlayback, AFailingCallbackLeavesTheBookkeepingWhole) {
    auto handle = audio->PlaySound("shot");
    handle->OnStop = [] { throw std::runtime_error("listener broke"); };
    // The exception must be caught and logged inside the module; if it escaped here, the test
    // would fail. The handle must still be released and the player returned.
    audio->StopSound(handle);
    EXPECT_TRUE(log.Contains("listener broke"));
    EXPECT_TRUE(handle->IsStopped());
    EXPECT_FALSE(audio->IsSoundPlaying("shot"));
    EXPECT_EQ(audio->IdlePlayerCount(), 2);
}

TEST_F(KLAudioPlayback, PlayersLiveAcrossSceneLoads) {
    engine::SceneManager::AddToBuild("Assets/Scenes/Other.moxel", [] { engine::GameObject::Create("OtherMarker"); });
    auto music = audio->PlaySound("music");
    engine::SceneManager::LoadScene("Assets/Scenes/Other.moxel");
    h.Step(3);
    // The marker is created by the new scene, so finding it proves that the load took place before
    // the music is checked.
    ASSERT_NE(engine::GameObject::Find("OtherMarker"), nullptr);
    EXPECT_TRUE(music->IsPlaying());
    ASSERT_NE(SourceOf(music), nullptr);
    EXPECT_TRUE(SourceOf(music)->isPlaying());
    EXPECT_EQ(PlayerObjects(), 2);
}

TEST_F(KLAudioPlayback, AnInstanceWhosePlayerWasDestroyedIsOver) {
    // A non-additive start makes a stale record visible: if the lost instance still counted as
    // active, the second such start would be refused.
    auto shot = audio->PlaySound("shot", false);
    instances.DestroyAll();  // what a reset does to kept objects
    h.Step();
    EXPECT_FALSE(audio->IsSoundPlaying("shot"));
    EXPECT_TRUE(shot->IsStopped());
    // The idle players were destroyed too, so this start also needs a usable player in place of
    // the dead ones.
    auto again = audio->PlaySound("shot", false);
    EXPECT_TRUE(again->IsPlaying());
    EXPECT_TRUE(SourceOf(again)->isPlaying());
}

// Players taken away from the module's bookkeeping behind its back: each case is reported and
// the module goes on.
TEST_F(KLAudioPlayback, PlayersLostBehindTheModulesBackAreReported) {
    struct Case {
        const char* message;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"[KLAudio]: Player is already active!",
         [&] {
             // Both idle players taken, then one goes back to the pool while it still plays.
             auto music = audio->PlaySound("music");
             auto first = audio->PlaySound("shot");
             ASSERT_EQ(audio->IdlePlayerCount(), 0);
             kl::KLAudioPlayer* playing = audio->PlayerOf(music);
             // Called directly on the player, this puts it into the pool while the handle of
             // "music" still owns it. The next start is offered that player, finds it active,
             // reports it and has to create a third.
             playing->OnSoundStop();
             auto second = audio->PlaySound("shot");
             ASSERT_TRUE(second->IsPlaying());
             EXPECT_NE(audio->PlayerOf(second), playing);
             EXPECT_EQ(audio->PlayerOf(music), playing);
             EXPECT_EQ(PlayerObjects(), 3);
         }},
        {"KLAudio: Active handle has not an associated player!",
         [&] {
             auto gone = audio->PlaySound("shot");
             auto kept = audio->PlaySound("shot");
             // Destroyed at once and with no frame after it, so StopAllSounds is the one to meet a
             // handle without a player. It must report that and still stop the other instance.
             engine::DestroyImmediate(audio->PlayerOf(gone)->gameObject());
             audio->StopAllSounds("shot");
             EXPECT_TRUE(gone->IsStopped());
             EXPECT_TRUE(kept->IsStopped());
             EXPECT_FALSE(audio->IsSoundPlaying("shot"));
         }},
        {"[KLAudio]: Null poolable",
         [&] {
             auto shot = audio->PlaySound("shot");
             kl::KLAudioPlayer* player = audio->PlayerOf(shot);
             // The pool needs this component to take a player back. Without it the stop must still
             // finish the instance, but the idle count stays as it was.
             engine::DestroyImmediate(player->GetComponent<kl::PoolableObject>());
             const int idle = audio->IdlePlayerCount();
             audio->StopSound(shot);
             EXPECT_TRUE(shot->IsStopped());
             EXPECT_FALSE(audio->IsSoundPlaying("shot"));
             EXPECT_EQ(audio->IdlePlayerCount(), idle);  // it cannot go back into the pool
             EXPECT_TRUE(audio->PlaySound("shot")->IsPlaying());
         }},
    };
    for (const Case& c : cases) {
        // Each case leaves the pool damaged, so the module is restarted to give the next one two
        // fresh idle players. The log is cleared after Init to keep loading messages out of the
        // count.
        audio->Shutdown();
        Init();
        log.Clear();
        c.run();
        EXPECT_EQ(log.Count(c.message), 1) << c.message;
    }
}

}  // namespace
