#pragma once
// The Apple probe: no native plug-in exists on that side, so it answers as the dummy does. The
// factory never makes it.

#include "presentation/audio/INativeAudio.h"

namespace kl {

class IOSAudio final : public INativeAudio {
public:
    bool IsUsingEarphones() override { return false; }
    double GetVolume() override { return 0; }
    bool HasBackGroundSoundPlaying() override { return false; }
};

}  // namespace kl
