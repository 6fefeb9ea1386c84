#pragma once
// The frame's audio module. At initialisation it loads the mixer, the sound configurations and
// the snapshots of the resource folder "KLAudio" and prewarms one idle player per mixer group
// the sounds use; afterwards sounds play by name through pooled KLAudioPlayer objects (kept
// across scene loads through the instance manager, so a reset destroys them), each instance
// controlled through its handle.
//
// Per sound, an additive start is refused only while more than `simultaneous` instances play or
// are paused (so up to `simultaneous` + 1 play at once), a non-additive start needs none, and
// `cooldown` is the shortest time from one start to the next (game time). Without a mixer in
// the folder the module still becomes ready: it logs the error and plays without groups and
// snapshots.
//
// Persists nothing. Main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "frame/IKLAppComponent.h"
#include "frame/KLObjectPool.h"
#include "platform/engine/Ref.h"
#include "platform/engine/audio/AudioMixer.h"
#include "presentation/audio/IAudioManager.h"
#include "presentation/audio/KLAudioConfig.h"
#include "presentation/audio/KLAudioHandle.h"
#include "presentation/audio/KLAudioPlayer.h"

namespace kl {

class IInstanceManager;

class KLAudio : public IAudioManager, public IKLAppComponent {
public:
    static constexpr const char* RESOURCES_FOLDER = "KLAudio";
    static constexpr const char* POOL_NAME = "KLAudio";
    static constexpr int POOL_CAPACITY = 16;
    static constexpr std::size_t INITIAL_HANDLES_LIST_SIZE = 16;
    static constexpr const char* PLAYER_OBJECT_NAME = "KLAudioPlayer";

    // Players are kept through this instance manager (KLApp's when none is given).
    explicit KLAudio(IInstanceManager* instanceManager = nullptr);
    ~KLAudio() override;
    KLAudio(const KLAudio&) = delete;
    KLAudio& operator=(const KLAudio&) = delete;

    // ---- module ----
    void Initialize() override;
    void Shutdown() override;
    bool Initialized() const override { return initialized; }

    // ---- IAudioManager ----
    void AddCustomConfig(const std::shared_ptr<KLAudioConfig>& config) override;
    void RemoveCustomConfig(const std::shared_ptr<KLAudioConfig>& config) override;
    void RemoveAudioConfigEntry(const std::string& soundName) override;
    void RemoveAllConfigs() override;
    std::shared_ptr<KLAudioHandle> PlaySound(const KLAudioConfigEntry* audioConfig, bool additively = true,
                                             std::int32_t variation = -1) override;
    std::shared_ptr<KLAudioHandle> PlaySound(const std::string& name, bool additively = true,
                                             std::int32_t variation = -1) override;
    std::shared_ptr<KLAudioHandle> PlaySound(const std::shared_ptr<KLAudioHandle>& handle, bool additively = true,
                                             std::int32_t variation = -1) override;
    std::shared_ptr<KLAudioHandle> Play3DSound(const KLAudioConfigEntry* audioConfig, engine::Vector3 position,
                                               bool additively = true, std::int32_t variation = -1) override;
    std::shared_ptr<KLAudioHandle> Play3DSound(const std::string& name, engine::Vector3 position, bool additively = true,
                                               std::int32_t variation = -1) override;
    void ResumeSound(const std::shared_ptr<KLAudioHandle>& handle) override;
    void PauseSound(const std::shared_ptr<KLAudioHandle>& handle) override;
    void StopSound(const std::shared_ptr<KLAudioHandle>& handle) override;
    void ResumeAllSounds(const std::string& name) override;
    void PauseAllSounds(const std::string& name) override;
    void StopAllSounds(const std::string& name) override;
    bool IsSoundPlaying(const std::string& key) override;
    void SetMixerFloat(const std::string& key, float value) override;
    void TransitionToSnapshot(const std::string& snapshotName, float time) override;
    void Prewarm(std::int32_t amount) override;

    // ---- for tools and tests ----
    const std::shared_ptr<engine::AudioMixer>& mixer() const { return mixer_; }
    // The registered entry of the name, or null.
    const KLAudioConfigEntry* FindEntry(const std::string& soundName) const;
    std::vector<std::string> SoundNames() const;
    bool HasSnapshot(const std::string& snapshotName) const { return snapshots.count(snapshotName) > 0; }
    // Instances playing or paused.
    int ActiveHandleCount(const std::string& soundName) const;
    int IdlePlayerCount() const { return audioSources.Count(); }
    // The player of a live instance, or null.
    KLAudioPlayer* PlayerOf(const std::shared_ptr<KLAudioHandle>& handle);

private:
    using HandleList = std::vector<std::shared_ptr<KLAudioHandle>>;

    bool CanPlay(const KLAudioConfigEntry& entry, bool additively);
    std::shared_ptr<KLAudioHandle> Start(const KLAudioConfigEntry* entry, bool additively, std::int32_t variation, bool is3D,
                                         engine::Vector3 position);
    std::shared_ptr<KLAudioHandle> CreateAndPlay(const KLAudioConfigEntry* entry, std::int32_t variation, bool is3D,
                                                 engine::Vector3 position);
    std::shared_ptr<const KLAudioConfigEntry> Lookup(const std::string& name) const;
    KLAudioPlayer* GetPlayer();
    KLAudioPlayer* CreatePlayer(bool prewarm);
    bool IsMapped(const KLAudioPlayer* player) const;
    // Takes a stopped instance out of activeHandles and activePlayers.
    void Deactivate(const KLAudioHandle* handle);
    // Ends the instances of the name whose player object was destroyed behind our back.
    void PruneGone(const std::string& name);
    HandleList& HandlesOf(const std::string& name);
    IInstanceManager& Instances();

    KLObjectPool audioSources{POOL_NAME, POOL_CAPACITY};
    std::map<std::string, std::shared_ptr<engine::AudioMixerSnapshot>> snapshots;
    std::map<std::string, std::shared_ptr<const KLAudioConfigEntry>> config;
    std::map<std::string, HandleList> activeHandles;
    // Keyed by the handles that activeHandles keeps alive.
    std::unordered_map<const KLAudioHandle*, engine::Ref<KLAudioPlayer>> activePlayers;
    // Game time (seconds) of the last start of each sound with a cooldown.
    std::map<std::string, double> activeCooldowns;
    std::shared_ptr<engine::AudioMixer> mixer_;
    std::string className;
    bool initialized = false;

    IInstanceManager* instanceManager_;
    int hashCode_;
    // Callbacks held by players and handles outlive nothing: they check this first.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace kl
