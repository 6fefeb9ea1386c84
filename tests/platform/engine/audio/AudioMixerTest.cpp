/*
 * Checks the mixer: a tree of groups whose volumes in dB add up along the path from the master,
 * and which sources play into. A group's value comes from the snapshots, which can blend over
 * time, unless an exposed parameter has been set by name; that one wins until it is cleared. The
 * tests drive transitions by stepping a headless engine and read the result from the groups or
 * from a source's effective volume. The last two build mixers from JSON, where bad data must throw
 * std::invalid_argument with a matching reason.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "AudioTestSupport.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"
#include "platform/engine/audio/AudioMixer.h"
#include "platform/engine/audio/AudioSource.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

using engine::AudioMixer;
using engine::AudioMixerParameter;
using engine::AudioMixerUpdateMode;

TEST(AudioMixer, AnExposedVolumeMutesAndRestoresWhatPlaysIntoTheMixer) {
    // The settings panel's two switches: "Volume" of each mixer to -80 dB, or back to 0 dB.
    audiotest::AudioModelGuard guard;
    engine::testing::HeadlessEngine h;
    auto sfxMixer = AudioMixer::Create("SFX");
    sfxMixer->ExposeParameter("Volume", sfxMixer->masterGroup());
    // The source plays into a child group while the exposed volume belongs to the master, so the
    // checks also show that the master's volume reaches down the tree.
    auto effects = sfxMixer->AddGroup("Effects");
    auto* click = engine::GameObject::Create("Click")->AddComponent<engine::AudioSource>();
    click->SetOutputAudioMixerGroup(effects);

    EXPECT_TRUE(sfxMixer->SetFloat("Volume", -80.f));
    // Compared exactly: -80 dB as a plain factor would be 0.0001, but the bottom of the range
    // counts as silence.
    EXPECT_EQ(click->EffectiveVolume(), 0.f);
    float value = 1;
    EXPECT_TRUE(sfxMixer->GetFloat("Volume", value));
    EXPECT_EQ(value, -80.f);
    EXPECT_TRUE(sfxMixer->SetFloat("Volume", 0.f));
    EXPECT_EQ(click->EffectiveVolume(), 1.f);

    // Exposed volumes are kept within -80..20 dB, and GetFloat returns the kept value, not the one
    // asked for.
    struct Case {
        float set;
        float kept;
    } clamps[] = {{-200.f, -80.f}, {50.f, 20.f}, {-6.f, -6.f}};
    for (const auto& c : clamps) {
        sfxMixer->SetFloat("Volume", c.set);
        sfxMixer->GetFloat("Volume", value);
        EXPECT_EQ(value, c.kept) << c.set;
    }
    engine::LogCapture log;
    EXPECT_FALSE(sfxMixer->SetFloat("Volumen", 0.f));
    EXPECT_TRUE(log.Contains("has no exposed parameter 'Volumen'"));
    // NaN compares false with both limits, so clamping alone need not stop it; SetFloat has to
    // refuse it.
    EXPECT_FALSE(sfxMixer->SetFloat("Volume", std::nanf("")));
    EXPECT_FALSE(sfxMixer->GetFloat("Volumen", value));
}

// Volumes move in a straight line in dB, from 0 to -20 over 1 s of the mixer's clock. Half a real
// second at half speed is 0.25 s of game time, so the volume is then -20 * 0.25 = -5. With the
// time scale at 0, a mixer on scaled time does not move at all.
TEST(AudioMixer, SnapshotTransitionsTakeTheirTimeOnTheMixersClock) {
    struct Case {
        const char* what;
        AudioMixerUpdateMode mode;
        double timeScale;
        float afterHalf;  // Music volume half a real second after the transition began
        float afterFull;
    } cases[] = {
        {"scaled time", AudioMixerUpdateMode::Normal, 1.0, -10.f, -20.f},
        {"scaled time at half speed", AudioMixerUpdateMode::Normal, 0.5, -5.f, -10.f},
        {"scaled time stopped", AudioMixerUpdateMode::Normal, 0.0, 0.f, 0.f},
        {"real time while the game stands still", AudioMixerUpdateMode::UnscaledTime, 0.0, -10.f, -20.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Guard and engine are made anew for each case, so no time scale or transition carries
        // over in the engine; the guard, declared first, is destroyed last.
        audiotest::AudioModelGuard guard;
        engine::testing::HeadlessEngine h;
        auto mixer = AudioMixer::Create();
        auto music = mixer->AddGroup("Music");
        // The first snapshot added is where the mixer starts. It sets nothing, so Music begins at
        // the 0 dB it was made with.
        mixer->AddSnapshot("Normal");
        mixer->AddSnapshot("Paused")->Set(music, AudioMixerParameter::Volume, -20.f);
        mixer->SetUpdateMode(c.mode);
        engine::Time::SetTimeScale(c.timeScale);
        h.Step();
        mixer->FindSnapshot("Paused")->TransitionTo(1.f);
        EXPECT_TRUE(mixer->isTransitioning());
        // Two frames of 0.25 s of real time, whatever the time scale makes of them.
        h.Step(2, 0.25);
        EXPECT_NEAR(music->volume(), c.afterHalf, 1e-4);
        h.Step(2, 0.25);
        EXPECT_NEAR(music->volume(), c.afterFull, 1e-4);
        // At half speed or with the clock stopped the transition is still under way after one real
        // second, so its end is checked just where the target was reached.
        if (c.afterFull == -20.f) {
            EXPECT_FALSE(mixer->isTransitioning());
        }
    }
}

TEST(AudioMixer, ItStartsAtItsFirstSnapshotAndExposedValuesWinUntilCleared) {
    audiotest::AudioModelGuard guard;
    engine::testing::HeadlessEngine h;
    auto mixer = AudioMixer::Create();
    // Made at -3 dB, but the first snapshot holds -12 for this group, and that is what the mixer
    // starts with.
    auto music = mixer->AddGroup("Music", nullptr, -3.f);
    mixer->ExposeParameter("MusicVolume", music);
    mixer->AddSnapshot("Quiet")->Set(music, AudioMixerParameter::Volume, -12.f);
    auto loud = mixer->AddSnapshot("Loud");
    loud->Set(music, AudioMixerParameter::Volume, 0.f);
    EXPECT_EQ(music->volume(), -12.f);
    EXPECT_EQ(loud->Get(*mixer->masterGroup(), AudioMixerParameter::Volume), 0.f);  // not set: as made

    // The exposed value hides the snapshots without stopping them: the transition below runs on
    // underneath, and ClearFloat uncovers wherever it has got to.
    mixer->SetFloat("MusicVolume", -40.f);
    loud->TransitionTo(0.5f);
    h.Step();
    // 0.25 s of a 0.5 s transition is half way from -12 to 0, hence the -6 seen after clearing.
    // The plain Step before it adds nothing to that time.
    h.Step(1, 0.25);
    EXPECT_EQ(music->volume(), -40.f);
    mixer->ClearFloat("MusicVolume");
    EXPECT_NEAR(music->volume(), -6.f, 1e-4);  // the snapshots had gone on meanwhile
    h.Step(1, 0.25);
    EXPECT_EQ(music->volume(), 0.f);

    // A blend of snapshots, at once.
    mixer->TransitionToSnapshots({mixer->FindSnapshot("Quiet"), loud}, {1.f, 3.f}, 0.f);
    // Weights are taken relative to their sum: (1 * -12 + 3 * 0) / 4 = -3 dB. The duration of 0
    // applies the blend without a frame.
    EXPECT_FLOAT_EQ(music->volume(), -3.f);
    // A weight sum of 0 has nothing to divide by, so the call must leave the current blend in
    // place.
    mixer->TransitionToSnapshots({loud}, {0.f}, 0.f);  // no weight: nothing changes
    EXPECT_FLOAT_EQ(music->volume(), -3.f);
}

// The search text is compared with the full path, so "SFX" also finds UI, whose path runs through
// it. Empty text matches the master and its three descendants.
TEST(AudioMixer, GroupsAreFoundByPartOfTheirPath) {
    auto mixer = AudioMixer::Create();
    auto sfx = mixer->AddGroup("SFX");
    mixer->AddGroup("UI", sfx);
    mixer->AddGroup("Music");
    // Holds the mixer variable by reference, so it must not be called after the reset further
    // down.
    auto paths = [&](std::string_view part) {
        std::vector<std::string> out;
        for (const auto& g : mixer->FindMatchingGroups(part)) out.push_back(g->path());
        return out;
    };
    EXPECT_EQ(paths("SFX"), (std::vector<std::string>{"Master/SFX", "Master/SFX/UI"}));
    EXPECT_EQ(paths("Music"), (std::vector<std::string>{"Master/Music"}));
    EXPECT_EQ(paths("Voice"), (std::vector<std::string>{}));
    EXPECT_EQ(paths("").size(), 4u);
    // A group handle keeps its mixer alive.
    auto ui = mixer->FindMatchingGroups("UI").front();
    std::weak_ptr<AudioMixer> weak = mixer;
    mixer.reset();
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(ui->audioMixer().name(), "Mixer");
}

// Groups can be named by full path or, where that is unique, by name alone, as the Muted snapshot
// does with "Music". The master needs no name in the data and is still found as "Master".
TEST(AudioMixer, ReadsItsDataAsset) {
    auto json = nlohmann::json::parse(R"({
        "$type": "AudioMixer", "updateMode": "UnscaledTime",
        "master": {"volume": -2, "children": [
            {"name": "SFX", "volume": -6, "children": [{"name": "UI", "pitch": 1.5}]},
            {"name": "Music"}]},
        "exposed": [{"name": "Volume", "group": "Master"}, {"name": "UiPitch", "group": "Master/SFX/UI", "parameter": "pitch"}],
        "snapshots": [{"name": "Normal"}, {"name": "Muted", "values": [{"group": "Music", "value": -80}]}]
    })");
    auto mixer = AudioMixer::FromJson(json, "KLMixer");
    EXPECT_EQ(mixer->name(), "KLMixer");
    EXPECT_EQ(mixer->updateMode(), AudioMixerUpdateMode::UnscaledTime);
    EXPECT_EQ(mixer->masterGroup()->volume(), -2.f);
    auto ui = mixer->FindMatchingGroups("UI").front();
    EXPECT_EQ(ui->path(), "Master/SFX/UI");
    EXPECT_EQ(ui->pitch(), 1.5f);
    // Volumes add in dB: -2 for the master, -6 for SFX and 0 for UI make -8, and 10^(-8 / 20) =
    // 0.398107.
    EXPECT_NEAR(ui->gain(), 0.398107f, 1e-5);  // -8 dB down the chain
    EXPECT_EQ(mixer->exposedParameters(), (std::vector<std::string>{"Volume", "UiPitch"}));
    // A duration of 0 takes effect at once, so this needs no engine and no frame. The snapshot's
    // value names no parameter and is taken as a volume.
    mixer->FindSnapshot("Muted")->TransitionTo(0);
    EXPECT_EQ(mixer->FindMatchingGroups("Music").front()->gain(), 0.f);
}

TEST(AudioMixer, RefusesDataAssetsThatDoNotDescribeAMixer) {
    std::string deep = R"({"name": "G"})";
    // Wraps the innermost group 20 times, giving 21 levels below the master, which is over the
    // depth the reader accepts.
    for (int i = 0; i < 20; ++i) deep = R"({"name": "G", "children": [)" + deep + "]}";
    struct Case {
        const char* what;
        std::string json;
        const char* reason;
    } cases[] = {
        {"not an object", "[1, 2]", "must be a JSON object"},
        {"unknown update mode", R"({"updateMode": "Sometimes"})", "unknown update mode"},
        {"a group without a name", R"({"master": {"children": [{"volume": 0}]}})", "'name' must be a text"},
        {"a group name with a slash", R"({"master": {"children": [{"name": "A/B"}]}})", "without '/'"},
        {"children that are not a list", R"({"master": {"children": {"name": "A"}}})", "'children' must be a list"},
        {"a volume that is not a number", R"({"master": {"children": [{"name": "A", "volume": "loud"}]}})", "must be a number"},
        {"groups nested too deep", R"({"master": {"children": [)" + deep + "]}}", "nest too deep"},
        {"an exposed parameter of no group", R"({"exposed": [{"name": "V", "group": "Nope"}]})", "no group 'Nope'"},
        {"a group named twice without its path",
         R"({"master": {"children": [{"name": "A", "children": [{"name": "X"}]}, {"name": "B", "children": [{"name": "X"}]}]},
             "exposed": [{"name": "V", "group": "X"}]})",
         "not unique"},
        {"a parameter exposed twice", R"({"exposed": [{"name": "V", "group": "Master"}, {"name": "W", "group": "Master"}]})",
         "exposed already"},
        {"an unknown parameter", R"({"exposed": [{"name": "V", "group": "Master", "parameter": "gain"}]})",
         "unknown parameter 'gain'"},
        {"a snapshot value without a value", R"({"snapshots": [{"name": "S", "values": [{"group": "Master"}]}]})",
         "needs 'group' and 'value'"},
        {"two snapshots of one name", R"({"snapshots": [{"name": "S"}, {"name": "S"}]})", "is taken"},
    };
    for (const auto& c : cases) {
        try {
            AudioMixer::FromJson(nlohmann::json::parse(c.json), "M");
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::invalid_argument& e) {
            // The reason is looked for inside the message, so that a case cannot pass because of
            // some other error in its data.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
        }
    }
}
