#pragma once
// What the device says about its sound: earphones, volume and other apps' audio. Read for the
// "sound_state" user property.

namespace kl {

class INativeAudio {
public:
    virtual ~INativeAudio() = default;
    virtual bool IsUsingEarphones() = 0;
    // 0..1.
    virtual double GetVolume() = 0;
    virtual bool HasBackGroundSoundPlaying() = 0;
};

}  // namespace kl
