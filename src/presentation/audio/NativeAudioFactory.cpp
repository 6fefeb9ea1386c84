/*
 * Chooses the audio implementation from the engine's runtime state and returns a new shared object
 * on each call, so a caller that needs one lasting instance must keep the pointer.
 */
#include "presentation/audio/NativeAudioFactory.h"

#include "platform/engine/Application.h"
#include "presentation/audio/AndroidAudio.h"
#include "presentation/audio/DummyNativeAudio.h"

namespace kl {
namespace {

bool RunsInEditor() {
    // A true flag settles it; otherwise the platform value can still identify an editor.
    if (engine::Application::isEditor()) return true;
    switch (engine::Application::platform()) {
        case engine::RuntimePlatform::LinuxEditor:
        case engine::RuntimePlatform::WindowsEditor:
        case engine::RuntimePlatform::OSXEditor:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::shared_ptr<INativeAudio> NativeAudioFactory::CreateNativeAudio() {
    if (RunsInEditor()) return std::make_shared<DummyNativeAudio>();
    return std::make_shared<AndroidAudio>();
}

}  // namespace kl
