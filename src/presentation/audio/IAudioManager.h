#pragma once
// The audio module as the game sees it (KLApp::Audio): sounds registered by name from the
// "KLAudio" configurations (and any added at run time), each start giving a handle, with limits
// on simultaneous instances and a cooldown between starts; mixer parameters and snapshots.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/Vector.h"

namespace kl {

struct KLAudioConfigEntry;
class KLAudioConfig;
class KLAudioHandle;

class IAudioManager {
public:
    virtual ~IAudioManager() = default;

    virtual void AddCustomConfig(const std::shared_ptr<KLAudioConfig>& config) = 0;
    virtual void RemoveCustomConfig(const std::shared_ptr<KLAudioConfig>& config) = 0;
    virtual void RemoveAudioConfigEntry(const std::string& soundName) = 0;
    virtual void RemoveAllConfigs() = 0;

    // Not additive: only when no instance of the sound is playing or paused. Variation -1 draws
    // a clip. A refused start gives the invalid handle.
    virtual std::shared_ptr<KLAudioHandle> PlaySound(const KLAudioConfigEntry* audioConfig, bool additively = true,
                                                     std::int32_t variation = -1) = 0;
    virtual std::shared_ptr<KLAudioHandle> PlaySound(const std::string& name, bool additively = true,
                                                     std::int32_t variation = -1) = 0;
    // A new instance of the handle's sound.
    virtual std::shared_ptr<KLAudioHandle> PlaySound(const std::shared_ptr<KLAudioHandle>& handle, bool additively = true,
                                                     std::int32_t variation = -1) = 0;
    virtual std::shared_ptr<KLAudioHandle> Play3DSound(const KLAudioConfigEntry* audioConfig, engine::Vector3 position,
                                                       bool additively = true, std::int32_t variation = -1) = 0;
    virtual std::shared_ptr<KLAudioHandle> Play3DSound(const std::string& name, engine::Vector3 position, bool additively = true,
                                                       std::int32_t variation = -1) = 0;

    virtual void ResumeSound(const std::shared_ptr<KLAudioHandle>& handle) = 0;
    virtual void PauseSound(const std::shared_ptr<KLAudioHandle>& handle) = 0;
    virtual void StopSound(const std::shared_ptr<KLAudioHandle>& handle) = 0;
    virtual void ResumeAllSounds(const std::string& name) = 0;
    virtual void PauseAllSounds(const std::string& name) = 0;
    virtual void StopAllSounds(const std::string& name) = 0;
    // Some instance playing or paused.
    virtual bool IsSoundPlaying(const std::string& key) = 0;

    virtual void SetMixerFloat(const std::string& key, float value) = 0;
    // Seconds of real time.
    virtual void TransitionToSnapshot(const std::string& snapshotName, float time) = 0;
    // Tops the idle players up to this many.
    virtual void Prewarm(std::int32_t amount) = 0;
};

}  // namespace kl
