/*
 * Drives one audio source for the handle it was given and keeps the handle's state equal to its
 * own. Each control call acts on the source first, then sets the state, then runs the callbacks,
 * so callbacks already see the new state.
 */
#include "presentation/audio/KLAudioPlayer.h"

#include "platform/engine/SafeCall.h"

namespace kl {

void KLAudioPlayer::Run(const std::function<void()>& action, const char* what) {
    // A failing callback must not leave the player half stopped (out of the pool for good).
    if (action) engine::SafeCall("KLAudioPlayer", what, action);
}

void KLAudioPlayer::Awake() { source_ = GetComponent<engine::AudioSource>(); }

void KLAudioPlayer::SetState(AudioState state) {
    state_ = state;
    if (handle_) handle_->State = state;
}

void KLAudioPlayer::SetHandle(std::shared_ptr<KLAudioHandle> handle) {
    // Covers a handle arriving before Awake has fetched the source.
    if (!source_) source_ = GetComponent<engine::AudioSource>();
    handle_ = std::move(handle);
    SetState(AudioState::Playing);
}

void KLAudioPlayer::Resume() {
    if (engine::AudioSource* source = source_.get(); source != nullptr && !source->isPlaying()) source->Play();
    std::shared_ptr<KLAudioHandle> handle = handle_;
    SetState(AudioState::Playing);
    if (handle) Run(handle->OnResume, "OnResume");
    Run(OnSoundResume, "OnSoundResume");
}

void KLAudioPlayer::Pause() {
    if (engine::AudioSource* source = source_.get()) source->Pause();
    std::shared_ptr<KLAudioHandle> handle = handle_;
    SetState(AudioState::Paused);
    if (handle) Run(handle->OnPause, "OnPause");
    Run(OnSoundPause, "OnSoundPause");
}

void KLAudioPlayer::Stop() {
    if (engine::AudioSource* source = source_.get()) source->Stop();
    // This copy keeps the handle and its callbacks alive even if one of them gives the player
    // another handle.
    std::shared_ptr<KLAudioHandle> handle = handle_;
    SetState(AudioState::Stopped);
    if (handle) {
        // Runs before OnStop, so the caller's callback finds the instance already out of the
        // module's maps.
        Run(handle->deactivate_, "stop");
        Run(handle->OnStop, "OnStop");
    }
    Run(OnSoundStop, "OnSoundStop");
}

void KLAudioPlayer::Update() {
    // Also keeps Stop from running again on later frames once the instance has ended.
    if (state_ != AudioState::Playing) return;
    // A source that no longer exists counts as ended, so its instance does not stay active
    // forever.
    engine::AudioSource* source = source_.get();
    // Stopped, not merely not playing: a paused or suspended source has not ended.
    if (source == nullptr || source->state() == engine::AudioSource::State::Stopped) Stop();
}

}  // namespace kl
