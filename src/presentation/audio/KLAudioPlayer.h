#pragma once
// One pooled player of the audio module: a scene object with an audio source, playing one
// instance (its handle) at a time. Each frame, while its object is active, a Playing instance
// whose source has stopped (a clip that does not loop has ended) is stopped as if asked. A
// source held by the application's suspension or the listener's pause still counts as playing.

#include <functional>
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/audio/AudioSource.h"
#include "presentation/audio/KLAudioHandle.h"

namespace kl {

class KLAudioPlayer : public engine::Behaviour {
public:
    using RequiredComponents = engine::Requires<engine::AudioSource>;

    // The player's own notifications, after the handle's.
    std::function<void()> OnSoundPause;
    std::function<void()> OnSoundResume;
    std::function<void()> OnSoundStop;

    AudioState state() const { return state_; }
    // Also the handle's State.
    void SetState(AudioState state);

    engine::AudioSource* audioSource() const { return source_.get(); }
    const std::shared_ptr<KLAudioHandle>& handle() const { return handle_; }
    // The instance this player now plays: Playing.
    void SetHandle(std::shared_ptr<KLAudioHandle> handle);

    // The source goes on (a paused one where it was; a playing one is left as it is).
    void Resume();
    void Pause();
    // The handle's OnStop (after the module's bookkeeping), then OnSoundStop.
    void Stop();

    void Awake() override;
    void Update() override;

private:
    static void Run(const std::function<void()>& action, const char* what);

    engine::Ref<engine::AudioSource> source_;
    std::shared_ptr<KLAudioHandle> handle_;
    AudioState state_ = AudioState::Stopped;
};

}  // namespace kl
