#pragma once
// The settings panel: a sound-effects switch and a music switch, each muting its own mixer
// through the mixer's exposed "Volume", and the studio's privacy-policy page.

#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/audio/AudioMixer.h"

namespace game {

class SettingsController : public engine::Behaviour {
public:
    static constexpr const char* VOLUME_PARAMETER = "Volume";
    // Where the page's address is set: {"policyURL": "https://...?app=Lumbra"}.
    static constexpr const char* LINKS_RESOURCE = "GameLinks";

    // Set by the scene.
    std::shared_ptr<engine::AudioMixer> mixerSFX;
    std::shared_ptr<engine::AudioMixer> mixerBGM;
    float thresholdVolume = -80;
    float defaultVolume = 0;
    std::string policyURL;

    // The switches: sound on while the switch is on.
    void SetMuteAudioMixerSFX(bool on) { ToggleAudioMixerSFX(!on); }
    void SetMuteAudioMixerBGM(bool on) { ToggleAudioMixerBGM(!on); }
    void ToggleAudioMixerSFX(bool mute);
    void ToggleAudioMixerBGM(bool mute);
    // In the system browser (the address is handed over as one argument, never to a shell).
    void OpenPrivacyPolicy();

    // The address of the links resource, or "" (logged) when it is missing.
    static std::string LoadPolicyUrl();
};

}  // namespace game
