/*
 * Creates handles and forwards their control calls to the app's audio manager, passing the handle
 * itself; without a manager the calls do nothing.
 */
#include "presentation/audio/KLAudioHandle.h"

#include "hub/KLApp.h"
#include "presentation/audio/IAudioManager.h"
#include "presentation/audio/KLAudioConfig.h"

namespace kl {

std::shared_ptr<KLAudioHandle> KLAudioHandle::Create(const KLAudioConfigEntry& entry) {
    // The private constructor rules out make_shared. Shared ownership from birth is what lets
    // shared_from_this work in the control calls.
    return std::shared_ptr<KLAudioHandle>(new KLAudioHandle(entry.soundName, entry.isLoop));
}

std::shared_ptr<KLAudioHandle> KLAudioHandle::Invalid() {
    return std::shared_ptr<KLAudioHandle>(new KLAudioHandle(INVALID_HANDLE_NAME, false));
}

void KLAudioHandle::Resume() {
    if (IAudioManager* audio = KLApp::Audio()) audio->ResumeSound(shared_from_this());
}

void KLAudioHandle::Pause() {
    if (IAudioManager* audio = KLApp::Audio()) audio->PauseSound(shared_from_this());
}

void KLAudioHandle::Stop() {
    if (IAudioManager* audio = KLApp::Audio()) audio->StopSound(shared_from_this());
}

}  // namespace kl
