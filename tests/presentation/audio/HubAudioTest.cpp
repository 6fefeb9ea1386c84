// The audio modules in the hub's start-up: their places in the module order, the shipped
// "KLAudio" assets, the "sound_state" property during start-up, and a restore's shutdown.

#include <algorithm>

#include "frame/IPlayerAudioConfigProvider.h"
#include "game/GameArguments.h"
#include "hub/HubTestSupport.h"
#include "hub/KLAppLifecycleManager.h"
#include "hub/KLAppServices.h"
#include "hub/KLArguments.h"
#include "platform/async/WorkerPool.h"
#include "platform/engine/SceneManager.h"
#include "platform/sdk/firebase/FirebaseAnalytics.h"
#include "presentation/audio/KLAudio.h"

namespace {

constexpr const char* FIRST_SCENE = "Assets/Scenes/Initialization/GameInitialization.moxel";

// Global because the engine creates TestBoot itself and its Start takes no arguments; the fixture
// fills this in before the boot scene is loaded.
std::shared_ptr<kl::KLArguments> g_arguments;

// The two answers differ on purpose: they give the "sfx_off" part of the expected property, which
// would read otherwise if the settings were ignored or swapped.
class MusicOnly final : public kl::IPlayerAudioConfigProvider {
public:
    bool IsSoundFXEnabled() override { return false; }
    bool IsMusicEnabled() override { return true; }
};

class TestBoot : public engine::Behaviour {
public:
    void Start() override { kl::KLApp::Initialize(g_arguments); }
};

class HubAudioThreads : public hub_test::HubFixture {
protected:
    HubAudioThreads() {
        g_arguments = game::MakeGameArguments(FIRST_SCENE);
        g_arguments->PlayerAudioConfigProvider = std::make_shared<MusicOnly>();
        // Added before the first game scene because Boot loads the scene at index 0.
        engine::SceneManager::AddToBuild("Assets/Scenes/KLInitialization.moxel",
                                         [] { engine::GameObject::Create("Boot")->AddComponent<TestBoot>(); });
        engine::SceneManager::AddToBuild(FIRST_SCENE, [] { engine::GameObject::Create("FirstSceneMarker"); });
    }
    // Drops the arguments between tests, so the provider of one test is not carried into the next
    // through the global.
    ~HubAudioThreads() override { g_arguments.reset(); }

    bool Boot() {
        engine::SceneManager::LoadScene(0);
        for (int i = 0; i < 60 && !kl::KLApp::IsInitialized(); ++i) {
            // Background work is allowed to finish before each frame, so start-up advances with
            // the frame count and not with thread timing. The limit of 60 frames turns a start-up
            // that hangs into a failed test.
            async::WorkerPool::Shared().WaitIdle();
            h().Step();
        }
        return kl::KLApp::IsInitialized();
    }

    static int IndexOf(const std::string& name) {
        auto* lifecycle = kl::KLApp::LifecycleManager();
        for (int i = 0; i < lifecycle->ModuleCount(); ++i) {
            if (lifecycle->ModuleName(i) == name) return i;
        }
        // A missing module gives -1, which would satisfy some of the order comparisons by
        // accident. The tests therefore assert that an index is at least 0 before using it as a
        // reference point.
        return -1;
    }

    // Returns every value in call order, so comparing the whole list also shows that the property
    // was not set a second time.
    static std::vector<std::string> SoundStates() {
        std::vector<std::string> values;
        for (const auto& call : sdk::firebase::FirebaseAnalytics::CallLog().Calls("SetUserProperty")) {
            if (call.Argument("name") == "sound_state") values.push_back(call.Argument("value").value_or(""));
        }
        return values;
    }
};

TEST_F(HubAudioThreads, BothModulesStartInTheirPlacesWithTheShippedAssets) {
    ASSERT_TRUE(Boot());
    const int session = IndexOf("Session");
    const int handler = IndexOf("AudioAnalyticsHandler");
    const int audio = IndexOf("KLAudio");
    ASSERT_GE(session, 0);
    // The handler has to come directly after the session, so that it is already listening when the
    // session's first start is raised.
    EXPECT_EQ(handler, session + 1);
    ASSERT_GE(audio, 0);
    // After the local saves, before the real-world clocks.
    const int localSave = IndexOf("KLLocalSave");
    const int clocks = IndexOf("KLRealWorldClocks");
    ASSERT_GE(localSave, 0);
    ASSERT_GE(clocks, 0);
    EXPECT_GT(audio, localSave);
    EXPECT_LT(audio, clocks);
    EXPECT_GT(audio, handler);

    auto* manager = dynamic_cast<kl::KLAudio*>(kl::KLApp::Audio());
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->Initialized());
    ASSERT_NE(manager->mixer(), nullptr);
    for (const char* sound : {"ui_click", "ui_back", "popup_open", "menu_music"}) {
        const kl::KLAudioConfigEntry* entry = manager->FindEntry(sound);
        ASSERT_NE(entry, nullptr) << sound;
        EXPECT_FALSE(entry->audioClips.empty()) << sound;
        EXPECT_NE(entry->audioGroup, nullptr) << sound;
    }
    for (const char* snapshot : {"Normal", "Ducked", "Muted"}) EXPECT_TRUE(manager->HasSnapshot(snapshot)) << snapshot;
    // Two players are ready before any sound has been asked for; the relaunch test expects the
    // same number again.
    EXPECT_EQ(manager->IdlePlayerCount(), 2);
    // Start-up may log errors about other things. Only an error that mentions KLAudio fails the
    // test, and its text is printed.
    for (const auto& line : log_.Lines()) {
        if (line.type == engine::LogType::Error) {
            EXPECT_EQ(line.message.find("KLAudio"), std::string::npos) << line.message;
        }
    }

    // Set by the session's first start, during start-up. The phone has no native audio plug-in.
    EXPECT_EQ(SoundStates(), (std::vector<std::string>{"0-sfx_off-speaker-app"}));

    auto click = manager->PlaySound("ui_click");
    EXPECT_TRUE(click->IsPlaying());
    click->Stop();
    EXPECT_TRUE(click->IsStopped());
}

TEST_F(HubAudioThreads, ARestoreShutsTheAudioDownAndTheRelaunchLoadsItAgain) {
    ASSERT_TRUE(Boot());
    auto* manager = dynamic_cast<kl::KLAudio*>(kl::KLApp::Audio());
    ASSERT_NE(manager, nullptr);
    auto music = manager->PlaySound("menu_music");
    ASSERT_TRUE(music->IsPlaying());

    // The sound is still playing at this point, so the shutdown itself has to stop it. The handle
    // held by the test outlives the player and must report the stop.
    kl::KLApp::Shutdown();
    EXPECT_TRUE(music->IsStopped());
    EXPECT_FALSE(manager->Initialized());
    // Inactive objects are included in the search, so idle players left behind by the shutdown
    // would be found as well.
    EXPECT_TRUE(engine::FindObjectsOfType<kl::KLAudioPlayer>(true).empty());

    // The relaunch does not go through the boot scene, so the frames are run here instead of
    // through Boot.
    kl::KLApp::LaunchApp();
    for (int i = 0; i < 60 && !kl::KLApp::IsInitialized(); ++i) {
        async::WorkerPool::Shared().WaitIdle();
        h().Step();
    }
    ASSERT_TRUE(kl::KLApp::IsInitialized());
    // The module object is the same one as before the shutdown, only initialised anew, which is
    // why the earlier pointer can still be used for the checks below.
    EXPECT_EQ(kl::KLApp::Audio(), manager);
    EXPECT_TRUE(manager->Initialized());
    EXPECT_EQ(manager->IdlePlayerCount(), 2);
    EXPECT_TRUE(manager->PlaySound("menu_music")->IsPlaying());
}

}  // namespace
