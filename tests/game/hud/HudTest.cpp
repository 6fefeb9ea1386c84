// The HUD's scene switch over the packaged bundles, the game's sounds and the settings panel.

#include <gtest/gtest.h>

#include "content/BundleResources.h"
#include "frame/GameServices.h"
#include "game/GameBuilders.h"
#include "game/NotImplementedException.h"
#include "game/downloads/ContentBuilders.h"
#include "game/hud/AudioFxController.h"
#include "game/hud/HudController.h"
#include "game/hud/SettingsController.h"
#include "platform/engine/Application.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/bundles/AssetBundle.h"
#include "platform/engine/bundles/BundleBuilders.h"
#include "platform/engine/bundles/BundleTestSupport.h"
#include "platform/engine/ui/Button.h"

namespace {

using game::HudController;

// Both helpers ask the engine and not the HUD, so a test can compare what is really loaded with
// what the HUD reports about itself.
bool Loaded(const char* scene) { return engine::SceneManager::GetSceneByName(scene).isLoaded(); }
bool BundleLoaded(const char* bundle) { return engine::AssetBundle::FindLoaded(bundle) != nullptr; }

// The HUD and the home scene as the download scene leaves them.
class HudSwitch : public ::testing::Test {
protected:
    // HudScene goes in first with Single and HomeScene second with Additive, so both stay loaded.
    // In the other order the Single load would drop the home screen.
    HudSwitch() {
        game::RegisterContentBuilders();
        game::RegisterGameBuilders();
        Load("hud", "HudScene", engine::LoadSceneMode::Single);
        Load("base-scenes-bundle", "HomeScene", engine::LoadSceneMode::Additive);
        // The lookup works only once HudScene has been built. If a load failed, the reference
        // stays empty.
        hud = engine::FindObjectOfType<HudController>();
    }
    ~HudSwitch() override { kl::GameServices::Clear(); }

    // An ASSERT leaves only this function, not the constructor that called it. After a failed load
    // the fixture carries on with whatever is there.
    void Load(const std::string& bundle, const std::string& scene, engine::LoadSceneMode mode) {
        auto request = kl::BundleResources::LoadScene(bundle, scene, mode);
        ASSERT_TRUE(Until([&] { return request->IsDone(); }));
        ASSERT_TRUE(request->Succeeded()) << scene;
    }
    // The bound of 120 turns a load that never finishes into a failed check instead of an endless
    // loop.
    bool Until(const std::function<bool()>& condition) { return bundletest::StepUntil(h, condition, 120); }
    // Settled means only that no switch is running. A switch whose load failed settles too, so
    // tests check the resulting scene separately.
    bool Settled() {
        return Until([&] { return !hud->IsSwitching(); });
    }

    // Members are destroyed in reverse order, so the engine, declared first, outlives the log
    // capture and the HUD reference.
    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
    engine::Ref<HudController> hud;
};

TEST_F(HudSwitch, HomeAndAlbumSwapWithTheirBundles) {
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->currentScene(), "HomeScene");
    // Asking for the screen already shown must start no switch at all.
    hud->OpenHomeScene();
    EXPECT_FALSE(hud->IsSwitching());

    hud->OpenAlbumScene();
    // No frame has run yet, so currentScene() names the requested screen from the moment of the
    // tap, not the one that has finished loading.
    EXPECT_EQ(hud->currentScene(), "AlbumScene");
    ASSERT_TRUE(Settled());
    // The switch can be over before the old scene and its bundle are gone, so two more frames run
    // before the unload is checked.
    h.Step(2);
    EXPECT_TRUE(Loaded("AlbumScene"));
    EXPECT_FALSE(Loaded("HomeScene"));
    EXPECT_TRUE(BundleLoaded("album"));

    hud->OpenHomeScene();
    ASSERT_TRUE(Settled());
    h.Step(2);
    EXPECT_TRUE(Loaded("HomeScene"));
    EXPECT_FALSE(Loaded("AlbumScene"));
    EXPECT_FALSE(BundleLoaded("album"));  // released exactly once, with its scene
    EXPECT_TRUE(BundleLoaded("base-scenes-bundle"));
    // A second release of the album bundle would leave this message in the log even though the
    // bundle itself looks correctly unloaded.
    EXPECT_FALSE(log.Contains("already unloaded"));
}

TEST_F(HudSwitch, QuickTapsWaitForTheRunningLoadAndEndOnTheLastWish) {
    // No frame runs between the four taps. The first starts the album load and the later ones only
    // change the wish, which ends on HomeScene, so the album must leave again after it has loaded.
    hud->OpenAlbumScene();
    hud->OpenHomeScene();  // while the album still loads
    hud->OpenAlbumScene();
    hud->OpenHomeScene();
    ASSERT_TRUE(Settled());
    h.Step(2);
    // loadedScene() is checked here because currentScene() would name HomeScene right after the
    // last tap, whether or not the switch was carried out.
    EXPECT_EQ(hud->loadedScene(), "HomeScene");
    EXPECT_TRUE(Loaded("HomeScene"));
    EXPECT_FALSE(Loaded("AlbumScene"));
    EXPECT_FALSE(BundleLoaded("album"));
    EXPECT_EQ(engine::SceneManager::sceneCount(), 2);  // the HUD and one screen
    EXPECT_FALSE(log.Contains("already unloaded"));
}

TEST_F(HudSwitch, AFailedLoadKeepsTheCurrentScreen) {
    // The empty builder replaces the one the fixture registered, so the scene cannot be built and
    // its load fails.
    engine::BundleBuilders::RegisterScene("AlbumScene", {});
    hud->OpenAlbumScene();
    ASSERT_TRUE(Settled());
    // currentScene() had moved on to AlbumScene at the tap, so the failure has to set it back, or
    // a later tap on the album would look like a tap on the open screen.
    EXPECT_EQ(hud->currentScene(), "HomeScene");
    EXPECT_TRUE(Loaded("HomeScene"));
    EXPECT_TRUE(log.Contains("Could not load AlbumScene"));
    EXPECT_THROW(hud->OpenStickersScene(), game::NotImplementedException);
}

TEST_F(HudSwitch, TheSettingsOpenTheSwitchUserScreenOnce) {
    engine::GameObject* canvas = engine::GameObject::Find("HudCanvas");
    ASSERT_NE(canvas, nullptr);
    engine::Transform* login = canvas->transform()->Find("SettingsPanel/SocialLogin");
    ASSERT_NE(login, nullptr);
    // The panel is opened by hand first. Otherwise the later check that it has closed could pass
    // without the button doing anything.
    login->parent()->gameObject()->SetActive(true);
    auto* button = login->gameObject()->GetComponent<engine::Button>();
    button->onClick().Invoke();
    button->onClick().Invoke();  // a second tap while the screen loads
    ASSERT_TRUE(Until([] { return Loaded("SwitchUserScene"); }));
    h.Step(2);
    EXPECT_FALSE(login->parent()->gameObject()->activeSelf()) << "the settings close for the screen";
    // Invoke calls the listeners directly, so this third tap arrives although the panel is closed.
    // It covers a screen that is already open, where the second covered one still loading.
    button->onClick().Invoke();
    h.Step(2);
    // A lookup by name cannot reveal a duplicate, so the scenes are walked by index and counted.
    int screens = 0;
    for (int i = 0; i < engine::SceneManager::sceneCount(); ++i) {
        screens += engine::SceneManager::GetSceneAt(i).name() == "SwitchUserScene" ? 1 : 0;
    }
    EXPECT_EQ(screens, 1);
}

TEST(HudSounds, PlayStopAndIndexesOutOfRange) {
    engine::testing::HeadlessEngine h;
    auto* go = engine::GameObject::Create("Sounds");
    auto* audio = go->AddComponent<game::AudioFxController>();
    auto make = [&](const char* name) {
        auto* source = engine::GameObject::Create(name, go->transform())->AddComponent<engine::AudioSource>();
        // 44100 * 5 samples at 44100 per second make a clip of five seconds, long enough to be
        // still playing when the test looks at it.
        source->SetClip(engine::AudioClip::Create(name, 44100 * 5, 1, 44100));
        return engine::Ref<engine::AudioSource>(source);
    };
    audio->PlayRandomSFX();  // no effects: nothing
    audio->sfxList = {make("a"), make("b")};
    audio->bgmList = {make("music")};

    audio->PlaySFX(0);
    // 30 steps of 0.05 make 1.5 seconds, past the 1.0 checked below and well short of the clip's
    // end.
    h.Step(30, 0.05);
    const double playedFor = audio->sfxList[0]->time();
    EXPECT_GT(playedFor, 1.0);
    audio->PlaySFX(0);  // playing: not restarted
    EXPECT_DOUBLE_EQ(audio->sfxList[0]->time(), playedFor);

    // With two effects and one music track, -1 lies below both lists, 2 is just past the end of
    // the effects and 99 is far outside. Such calls must return quietly.
    for (int bad : {-1, 2, 99}) {
        audio->PlaySFX(bad);
        audio->StopSFX(bad);
        audio->PlayBGM(bad);
    }
    audio->PlayBGM();
    EXPECT_TRUE(audio->bgmList[0]->isPlaying());
    // Either effect may be picked, and the first may still be playing. The checks after StopAll
    // hold for both choices.
    audio->PlayRandomSFX();
    audio->StopAll();
    EXPECT_FALSE(audio->sfxList[0]->isPlaying());
    EXPECT_FALSE(audio->sfxList[1]->isPlaying());
    EXPECT_FALSE(audio->bgmList[0]->isPlaying());
}

TEST(HudSettings, SwitchesMuteTheirOwnMixerAndThePolicyOpensInTheBrowser) {
    engine::testing::HeadlessEngine h;
    std::vector<std::string> opened;
    // The opener records the address instead of starting a browser. It refers to the local vector,
    // so it has to be taken out again before the test ends.
    engine::Application::SetUrlOpener([&](const std::string& address) { opened.push_back(address); });
    auto* settings = engine::GameObject::Create("Settings")->AddComponent<game::SettingsController>();
    auto mixer = [] {
        auto m = engine::AudioMixer::Create();
        m->ExposeParameter("Volume", m->masterGroup());
        return m;
    };
    settings->mixerSFX = mixer();
    settings->mixerBGM = mixer();
    auto volume = [](const std::shared_ptr<engine::AudioMixer>& m) {
        // The starting value 1 is neither of the expected levels, so a parameter that was never
        // read shows up as a failure.
        float v = 1;
        m->GetFloat("Volume", v);
        return v;
    };
    // The argument is the position of the switch: false silences the mixer at -80 and true brings
    // it back to 0. The other mixer has to keep its level each time.
    settings->SetMuteAudioMixerSFX(false);
    EXPECT_EQ(volume(settings->mixerSFX), -80);
    EXPECT_EQ(volume(settings->mixerBGM), 0);
    settings->SetMuteAudioMixerSFX(true);
    settings->SetMuteAudioMixerBGM(false);
    EXPECT_EQ(volume(settings->mixerSFX), 0);
    EXPECT_EQ(volume(settings->mixerBGM), -80);

    settings->policyURL = game::SettingsController::LoadPolicyUrl();
    EXPECT_NE(settings->policyURL.find("app=Lumbra"), std::string::npos);
    settings->OpenPrivacyPolicy();
    EXPECT_EQ(opened, (std::vector<std::string>{settings->policyURL}));
    engine::Application::SetUrlOpener(nullptr);
}

}  // namespace
