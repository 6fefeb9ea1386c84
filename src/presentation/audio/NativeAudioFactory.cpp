#include "presentation/audio/NativeAudioFactory.h"

#include "platform/engine/Application.h"
#include "presentation/audio/AndroidAudio.h"
#include "presentation/audio/DummyNativeAudio.h"
#include "presentation/audio/IOSAudio.h"

namespace kl {

std::shared_ptr<INativeAudio> NativeAudioFactory::CreateNativeAudio() {
    if (engine::Application::isEditor()) return std::make_shared<DummyNativeAudio>();
    switch (engine::Application::platform()) {
        case engine::RuntimePlatform::Android:
            return std::make_shared<AndroidAudio>();
        case engine::RuntimePlatform::IPhonePlayer:
            return std::make_shared<IOSAudio>();
        default:
            return std::make_shared<DummyNativeAudio>();
    }
}

}  // namespace kl
