#pragma once
// The game's audio settings as the frame reads them (for the "sound_state" user property).

namespace kl {

class IPlayerAudioConfigProvider {
public:
    virtual ~IPlayerAudioConfigProvider() = default;
    virtual bool IsSoundFXEnabled() = 0;
    virtual bool IsMusicEnabled() = 0;
};

}  // namespace kl
