/*
 * Builds the HUD from code: the root object with its controllers, the mixers and audio sources,
 * the two bars with their buttons, the settings panel and the campaign overlay. Build creates the
 * controllers first, since the panel and the buttons capture references to them; from then on
 * control comes in through button and toggle callbacks. Those callbacks test their references
 * before use, so a target that has gone is passed over. Sprites come from the HUD bundle, and some
 * elements change their look when one is missing.
 */
#include "game/hud/HudScene.h"

#include "content/BundleResources.h"
#include "game/GameUi.h"
#include "game/campaigns/SwrveClient.h"
#include "game/hud/AudioFxController.h"
#include "game/hud/HudController.h"
#include "game/hud/SettingsController.h"
#include "game/login/SwitchUserGraphics.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Toggle.h"

namespace game {
namespace {

using engine::Vector2;

std::shared_ptr<engine::Sprite> Hud(const char* name) { return ui::BundleSprite(HudScene::BUNDLE, name); }

std::shared_ptr<engine::AudioMixer> VolumeMixer(const char* name) {
    auto mixer = engine::AudioMixer::Create(name);
    mixer->ExposeParameter(SettingsController::VOLUME_PARAMETER, mixer->masterGroup());
    return mixer;
}

// The clip's name serves twice, as the object's name and as the end of the resource path: click_a
// is loaded from KLAudio/Clips/click_a. The mixer must exist already, as its master group is read
// here.
engine::Ref<engine::AudioSource> Source(engine::GameObject* owner, const char* clip,
                                        const std::shared_ptr<engine::AudioMixer>& mixer, bool loop) {
    engine::GameObject* go = engine::GameObject::Create(clip, owner->transform());
    auto* source = go->AddComponent<engine::AudioSource>();
    source->SetClip(engine::Resources::Load<engine::AudioClip>(std::string("KLAudio/Clips/") + clip));
    source->SetOutputAudioMixerGroup(mixer->masterGroup());
    source->SetLoop(loop);
    return source;
}

// A switch drawn as an icon: on and off sprites, the label beside it.
engine::Toggle* Switch(engine::Transform* parent, const char* name, const char* label, float y, const char* onSprite,
                       const char* offSprite, std::function<void(bool)> changed) {
    engine::Image* icon = ui::Panel(parent, name, {170, 170}, {-230, y}, ui::GREEN_ON, Hud(onSprite));
    icon->SetRaycastTarget(true);
    auto* toggle = icon->gameObject()->AddComponent<engine::Toggle>();
    toggle->SetTargetGraphic(icon);
    // The switch starts as on without a call to changed, and the listener is added only
    // afterwards, so building the panel alters no setting.
    toggle->SetIsOnWithoutNotify(true);
    auto on = Hud(onSprite);
    auto off = Hud(offSprite);
    engine::Ref<engine::Image> image(icon);
    toggle->onValueChanged().AddListener([image, on, off, changed](bool isOn) {
        if (image) {
            image->SetSprite(isOn ? on : off);
            // Without the on sprite both states could look alike, so the colour tells them apart:
            // green for on, grey for off.
            if (!on) image->SetColor(isOn ? ui::GREEN_ON : ui::GREY);
        }
        changed(isOn);
    });
    ui::Label(parent, std::string(name) + "Label", label, {480, 120}, {110, y}, 54, ui::INK, engine::FontStyle::Bold)
        ->SetAlignment(engine::TextAnchor::MiddleLeft);
    return toggle;
}

void BuildSettingsPanel(engine::Transform* canvas, SettingsController* settings, AudioFxController* audio) {
    engine::GameObject* panel = engine::ui::CreateElement("SettingsPanel", canvas);
    engine::ui::RectOf(panel)->Stretch();
    // Dims the screen and takes the touches around the panel.
    ui::Backdrop(panel->transform(), {0, 0, 0, 0.55f});
    auto panelSprite = Hud("settings_panel");
    ui::Panel(panel->transform(), "Panel", {880, 1040}, {0, 40}, {0.93f, 0.94f, 0.95f, 1}, panelSprite);
    // The panel's art carries its title.
    if (!panelSprite)
        ui::Label(panel->transform(), "Title", "Settings", {800, 140}, {0, 460}, 76, ui::INK, engine::FontStyle::Bold);
    engine::Ref<SettingsController> ref(settings);
    engine::Ref<AudioFxController> sounds(audio);
    Switch(panel->transform(), "SoundEffects", "Sound effects", 220, "toggle_sfx_on", "toggle_sfx_off", [ref](bool on) {
        if (ref) ref->SetMuteAudioMixerSFX(on);
    });
    // Turning music on also asks for the first track; if it is already playing, PlayBGM leaves it
    // where it is. Turning it off goes to the settings alone and does not stop the source.
    Switch(panel->transform(), "Music", "Music", 0, "toggle_music_on", "toggle_music_off", [ref, sounds](bool on) {
        if (ref) ref->SetMuteAudioMixerBGM(on);
        if (sounds && on) sounds->PlayBGM();
    });
    engine::Ref<engine::GameObject> self(panel);
    // The switch-user screen signs in to the social network and offers its album or the guest's;
    // one at a time, also while it still loads.
    auto switchUser = std::make_shared<std::shared_ptr<kl::SceneLoadRequest>>();
    ui::TextButton(panel->transform(), "SocialLogin", "Log in with Facebook", {600, 112}, {0, -150}, ui::BLUE,
                   [self, sounds, switchUser] {
                       if (sounds) sounds->PlaySFX(0);
                       if (self) self->SetActive(false);
                       // The holder is shared between taps, so the request from an earlier tap is
                       // found here. The second check covers a scene already open. A finished
                       // request whose scene is not loaded passes both, so another tap tries
                       // again. The panel is hidden before either check and closes whatever their
                       // outcome.
                       if (*switchUser && !(*switchUser)->IsDone()) return;
                       if (engine::SceneManager::GetSceneByName(SwitchUserGraphics::SCENE).isLoaded()) return;
                       *switchUser = kl::BundleResources::LoadScene(SwitchUserGraphics::BUNDLE, SwitchUserGraphics::SCENE,
                                                                    engine::LoadSceneMode::Additive);
                   });
    ui::TextButton(
        panel->transform(), "PrivacyPolicy", "Privacy policy", {600, 112}, {0, -280}, ui::GREY,
        [ref] {
            if (ref) ref->OpenPrivacyPolicy();
        },
        Hud("button_privacy"));
    ui::TextButton(panel->transform(), "Close", "Close", {400, 112}, {0, -410}, ui::RED, [self, sounds] {
        if (sounds) sounds->PlaySFX(0);
        if (self) self->SetActive(false);
    });
    // Hidden until the settings button shows it; closing hides it again, so the panel is built
    // once and its switches keep their state.
    panel->SetActive(false);
}

void BuildCampaignClient() {
    engine::GameObject* go = engine::GameObject::Create("SwrveClient");
    engine::Canvas* overlay = ui::CreateScreenCanvas("Overlay", HudScene::CAMPAIGN_OVERLAY_SORTING_ORDER, go->transform());
    overlay->gameObject()->AddComponent<engine::CanvasGroup>()->SetAlpha(0);
    ui::Backdrop(overlay->transform(), {0, 0, 0, 0.6f}, Hud("campaign_overlay"));
    auto* animator = go->AddComponent<engine::Animator>(SwrveClient::CreateOverlayController());
    auto* client = go->AddComponent<SwrveClient>();
    client->animationController = animator;
}

}  // namespace

void HudScene::Build(const engine::SceneContext&) {
    engine::GameObject* root = engine::GameObject::Create("HUD");
    auto* hud = root->AddComponent<HudController>();
    auto* audio = root->AddComponent<AudioFxController>();
    auto* settings = root->AddComponent<SettingsController>();
    // Both mixers must be made before the source lists below, which take them as outputs.
    settings->mixerSFX = VolumeMixer("SFX");
    settings->mixerBGM = VolumeMixer("BGM");
    settings->policyURL = SettingsController::LoadPolicyUrl();
    // The order matters: the buttons play effect 0, here click_a, and PlayBGM without an index
    // plays entry 0, here menu_loop.
    audio->sfxList = {Source(root, "click_a", settings->mixerSFX, false), Source(root, "popup_open", settings->mixerSFX, false)};
    audio->bgmList = {Source(root, "menu_loop", settings->mixerBGM, true)};

    engine::Canvas* canvas = ui::CreateScreenCanvas("HudCanvas", SORTING_ORDER);
    engine::Transform* t = canvas->transform();
    // Positions count from the middle of the canvas: half the height less half a bar puts the
    // bar's outer edge on the screen's edge, and -top mirrors it at the bottom.
    const float top = ui::REFERENCE_RESOLUTION.y / 2 - BAR_HEIGHT / 2;
    ui::Panel(t, "TopBar", {ui::REFERENCE_RESOLUTION.x, BAR_HEIGHT}, {0, top}, {0.15f, 0.2f, 0.22f, 1}, Hud("hud_bar"));
    ui::Label(t, "Title", "Sticker Album", {900, BAR_HEIGHT}, {0, top}, 80, ui::ACCENT, engine::FontStyle::Bold);
    ui::Panel(t, "BottomBar", {ui::REFERENCE_RESOLUTION.x, BAR_HEIGHT}, {0, -top}, {0.15f, 0.2f, 0.22f, 1}, Hud("hud_bar"));

    engine::Ref<HudController> hudRef(hud);
    engine::Ref<AudioFxController> sounds(audio);
    auto click = [sounds] {
        if (sounds) sounds->PlaySFX(0);
    };
    struct Entry {
        const char* name;
        const char* caption;
        const char* sprite;
        float x;
        std::function<void()> action;
    };
    // Built before the buttons because the settings button captures the panel, which is looked up
    // by the name given in BuildSettingsPanel. That puts it beneath later siblings, hence the move
    // to the end below.
    BuildSettingsPanel(t, settings, audio);
    engine::Ref<engine::GameObject> panel(t->Find("SettingsPanel")->gameObject());
    const Entry entries[] = {
        {"HomeButton", "Home", "button_home", -330,
         [hudRef] {
             if (hudRef) hudRef->OpenHomeScene();
         }},
        {"AlbumButton", "Album", "button_album", 0,
         [hudRef] {
             if (hudRef) hudRef->OpenAlbumScene();
         }},
        {"SettingsButton", "Settings", "button_settings", 330,
         [panel] {
             if (panel) panel->SetActive(true);
         }},
    };
    for (const Entry& e : entries) {
        // Copied because entries is local to Build, while the button's callback lives on.
        auto action = e.action;
        ui::TextButton(
            t, e.name, "", {150, 150}, {e.x, -top + 22}, ui::BLUE,
            [click, action] {
                click();
                action();
            },
            Hud(e.sprite));
        // The caption's centre is 78 below the bar's middle and the button's 22 above it, 100
        // units apart.
        ui::Label(t, std::string(e.name) + "Caption", e.caption, {300, 60}, {e.x, -top - 78}, 40, ui::PAPER,
                  engine::FontStyle::Bold);
    }
    // The settings panel lies over the bars.
    panel->transform()->SetAsLastSibling();
    BuildCampaignClient();
}

}  // namespace game
