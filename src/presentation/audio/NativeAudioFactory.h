#pragma once
// Picks the device's native audio probe: the plug-in on Android, the Apple stand-in on iPhone,
// the dummy everywhere else (editor, Linux).

#include <memory>

#include "presentation/audio/INativeAudio.h"

namespace kl {

class NativeAudioFactory {
public:
    static std::shared_ptr<INativeAudio> CreateNativeAudio();
};

}  // namespace kl
