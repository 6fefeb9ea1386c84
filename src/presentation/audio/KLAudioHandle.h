#pragma once
// The caller's grip on one playing instance of a sound. Every refused or failed play hands out
// an invalid handle (name "Invalid handle", Stopped). Resume, Pause and Stop go through
// KLApp::Audio. A handle is Playing from its start, Paused and Playing again through pause and
// resume, and Stopped for good once stopped or once its clip ends.

#include <functional>
#include <memory>
#include <string>

namespace kl {

struct KLAudioConfigEntry;

enum class AudioState { Playing = 0, Paused = 1, Stopped = 2 };

class KLAudioHandle : public std::enable_shared_from_this<KLAudioHandle> {
public:
    static constexpr const char* INVALID_HANDLE_NAME = "Invalid handle";

    static std::shared_ptr<KLAudioHandle> Create(const KLAudioConfigEntry& entry);
    static std::shared_ptr<KLAudioHandle> Invalid();

    const std::string& Name() const { return name_; }
    bool IsLoop() const { return isLoop_; }

    // Run when the instance is paused, stopped, resumed. Set or chain them freely: the audio
    // module's own bookkeeping does not live here.
    std::function<void()> OnPause;
    std::function<void()> OnStop;
    std::function<void()> OnResume;
    AudioState State = AudioState::Stopped;

    bool IsPlaying() const { return State == AudioState::Playing; }
    bool IsPaused() const { return State == AudioState::Paused; }
    bool IsStopped() const { return State == AudioState::Stopped; }

    void Resume();
    void Pause();
    void Stop();

private:
    friend class KLAudio;
    friend class KLAudioPlayer;

    KLAudioHandle(std::string name, bool isLoop) : name_(std::move(name)), isLoop_(isLoop) {}

    std::string name_;
    bool isLoop_ = false;
    // The module's removal of the instance from its active maps; runs first on a stop.
    std::function<void()> deactivate_;
};

}  // namespace kl
