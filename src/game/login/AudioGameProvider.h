#pragma once
// The game's answer to the frame's audio question: the frame's audio manager plays nothing for
// the game (effects and music play through the game's own controller), so both are off.

#include "frame/IPlayerAudioConfigProvider.h"

namespace game {

class AudioGameProvider final : public kl::IPlayerAudioConfigProvider {
public:
    bool IsSoundFXEnabled() override { return false; }
    bool IsMusicEnabled() override { return false; }
};

}  // namespace game
