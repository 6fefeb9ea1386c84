#pragma once
// Picks the device's native audio probe: the dummy in the editor, the Android plug-in everywhere
// else (a player without the plug-in logs one error and answers as the dummy does). IOSAudio is
// never made.

#include <memory>

#include "presentation/audio/INativeAudio.h"

namespace kl {

class NativeAudioFactory {
public:
    static std::shared_ptr<INativeAudio> CreateNativeAudio();
};

}  // namespace kl
