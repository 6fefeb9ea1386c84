/*
 * Each switch ends in a write of one of two volume levels to its own mixer, so muting one leaves
 * the other as it is. The privacy page opens from an address held in the component, which a
 * separate static loader can read from a JSON resource.
 */
#include "game/hud/SettingsController.h"

#include <nlohmann/json.hpp>

#include "frame/Extensions.h"
#include "platform/engine/Application.h"
#include "platform/engine/Resources.h"

namespace game {
namespace {

void SetVolume(const std::shared_ptr<engine::AudioMixer>& mixer, float volume) {
    // A mixer that was not set is skipped, so a switch then has no effect.
    if (mixer) mixer->SetFloat(SettingsController::VOLUME_PARAMETER, volume);
}

}  // namespace

void SettingsController::ToggleAudioMixerSFX(bool mute) { SetVolume(mixerSFX, mute ? thresholdVolume : defaultVolume); }

void SettingsController::ToggleAudioMixerBGM(bool mute) { SetVolume(mixerBGM, mute ? thresholdVolume : defaultVolume); }

void SettingsController::OpenPrivacyPolicy() {
    if (policyURL.empty()) {
        kl::Extensions::LogWarning(*this, "No privacy-policy address is set");
        return;
    }
    engine::Application::OpenURL(policyURL);
}

std::string SettingsController::LoadPolicyUrl() {
    auto text = engine::Resources::Load<engine::TextAsset>(LINKS_RESOURCE);
    if (text) {
        // With exceptions turned off, malformed text parses to a discarded value, which fails the
        // is_object test and ends in the warning below.
        auto json = nlohmann::json::parse(text->text(), nullptr, false);
        if (json.is_object() && json.contains("policyURL") && json["policyURL"].is_string())
            return json["policyURL"].get<std::string>();
    }
    kl::Extensions::LogWarning("SettingsController", "The resource \"GameLinks\" has no policyURL");
    return {};
}

}  // namespace game
