#pragma once
// The Apple probe: there is no native plug-in on that side yet, so it answers as the dummy does.

#include "presentation/audio/INativeAudio.h"

namespace kl {

class IOSAudio final : public INativeAudio {
public:
    bool IsUsingEarphones() override { return false; }
    double GetVolume() override { return 0; }
    bool HasBackGroundSoundPlaying() override { return false; }
};

}  // namespace kl
