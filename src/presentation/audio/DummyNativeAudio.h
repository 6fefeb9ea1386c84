#pragma once
// The probe where no native audio plug-in exists (editor, desktop): speaker, silent, no other audio.

#include "presentation/audio/INativeAudio.h"

namespace kl {

class DummyNativeAudio final : public INativeAudio {
public:
    bool IsUsingEarphones() override { return false; }
    double GetVolume() override { return 0; }
    bool HasBackGroundSoundPlaying() override { return false; }
};

}  // namespace kl
