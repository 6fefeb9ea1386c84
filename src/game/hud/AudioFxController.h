#pragma once
// Plays and stops the game's own sound effects and music, from two lists of sources. An index
// outside its list does nothing.

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/audio/AudioSource.h"

namespace game {

class AudioFxController : public engine::Behaviour {
public:
    // Set by the scene.
    std::vector<engine::Ref<engine::AudioSource>> sfxList;
    std::vector<engine::Ref<engine::AudioSource>> bgmList;

    // A source that is playing already is not restarted.
    void PlaySFX(int index);
    void PlayBGM(int index);
    void PlayBGM() { PlayBGM(0); }
    void StopSFX(int index);
    void StopBGM(int index);
    void StopBGM() { StopBGM(0); }
    void StopAll();
    // A uniformly drawn effect; nothing when there is none.
    void PlayRandomSFX();
};

}  // namespace game
