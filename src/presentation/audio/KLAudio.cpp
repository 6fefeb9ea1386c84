/*
 * Plays named sounds on pooled player objects and tracks each running instance. Initialize fills
 * the registry of entries by name; a start then passes CanPlay, and CreateAndPlay makes a handle,
 * takes a player and sets up its source. Two maps must stay in step: activeHandles lists the
 * handles of each sound, activePlayers links a handle to its player. Deactivate removes an
 * instance from both, while the player's OnSoundStop callback gives its object back to the pool.
 */
#include "presentation/audio/KLAudio.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "frame/Extensions.h"
#include "frame/IInstanceManager.h"
#include "frame/KLDebug.h"
#include "frame/PoolableObject.h"
#include "hub/KLApp.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Random.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Time.h"

namespace kl {
namespace {

// Each KLAudio gets a number of its own, which CreatePlayer stamps on the pool markers it makes.
int NextHashCode() {
    static std::atomic<int> next{0x4B4C};
    return next.fetch_add(1);
}

// Max when the range is (about) a single value, else a draw between the two.
float Draw(const FloatRange& range) {
    KLDebug::Assert(range.Min <= range.Max, "Assertion Failed!");
    // 0.9 to 1.1 draws a value, while 1 to 1.005 gives 1.005 without a draw. An inverted range
    // that gets past the assertion also gives Max.
    if (range.Max - range.Min > 0.01f) return engine::Random::Range(range.Min, range.Max);
    return range.Max;
}

}  // namespace

KLAudio::KLAudio(IInstanceManager* instanceManager)
    : className(Extensions::GetTypeName(*this)), instanceManager_(instanceManager), hashCode_(NextHashCode()) {}

KLAudio::~KLAudio() = default;

// A manager given to the constructor wins; otherwise the application's is looked up at each call.
IInstanceManager& KLAudio::Instances() { return instanceManager_ != nullptr ? *instanceManager_ : KLApp::InstanceManager(); }

// ---- module ------------------------------------------------------------------------------------

void KLAudio::Initialize() {
    RegisterKLAudioConfigLoaders();
    className = Extensions::GetTypeName(*this);

    auto mixers = engine::Resources::LoadAll<engine::AudioMixer>(RESOURCES_FOLDER);
    KLDebug::Assert(!mixers.empty(), "[" + className + "]: Could not find a mixer on Resources/KLAudio/Mixer");
    KLDebug::Assert(mixers.size() <= 1, "[" + className + "]: More than one mixer on KLAudio folder");
    // Without one the module still becomes ready, or start-up would wait for it for good.
    mixer_ = mixers.empty() ? nullptr : mixers.front();

    // Cleared first, so initialising again rebuilds the registry instead of mixing old entries
    // with new ones.
    config.clear();
    std::set<std::string> groupNames;
    for (const auto& asset : engine::Resources::LoadAll<KLAudioConfig>(RESOURCES_FOLDER)) {
        if (!asset || !asset->audioEntries) continue;
        for (const KLAudioConfigEntry& entry : *asset->audioEntries) {
            if (!entry.audioGroup) {
                Extensions::LogError(*this, "{0} entry audioGroup can't be null.", entry.soundName);
                continue;
            }
            // The registry holds its own copy, independent of the asset. When two entries share a
            // name the later one replaces the earlier, unlike in AddCustomConfig, where the
            // registered one stays.
            config[entry.soundName] = std::make_shared<const KLAudioConfigEntry>(entry);
            groupNames.insert(entry.audioGroup->name());
        }
    }
    snapshots.clear();
    for (const auto& asset : engine::Resources::LoadAll<KLAudioSnapshotConfig>(RESOURCES_FOLDER)) {
        if (!asset) continue;
        for (const auto& snapshot : asset->snapshotEntries) {
            if (snapshot) snapshots[snapshot->name()] = snapshot;
        }
    }
    // One idle player per distinct group name: five entries spread over two groups prepare two
    // players.
    for (std::size_t i = 0; i < groupNames.size(); ++i) CreatePlayer(true);

    // Snapshot transitions run in real time whatever the game's time scale.
    if (mixer_) mixer_->SetUpdateMode(engine::AudioMixerUpdateMode::UnscaledTime);
    initialized = true;
}

void KLAudio::Shutdown() {
    // The lists are copied because StopSound reaches Deactivate, which erases from activeHandles
    // while these loops run. The copies also keep the handles alive until the loops end.
    std::vector<HandleList> lists;
    for (auto& [name, list] : activeHandles) lists.push_back(list);
    for (auto list = lists.rbegin(); list != lists.rend(); ++list) {
        for (auto handle = list->rbegin(); handle != list->rend(); ++handle) StopSound(*handle);
    }
    activeHandles.clear();

    audioSources.Clear(true);

    // Whatever is still mapped after the handles were stopped is stopped here. The references are
    // copied out first, since a handle's deactivate callback erases from activePlayers and would
    // upset a loop over the map itself.
    std::vector<engine::Ref<KLAudioPlayer>> stillMapped;
    for (auto& [handle, player] : activePlayers) stillMapped.push_back(player);
    for (auto& player : stillMapped) {
        if (player) player->Stop();
    }
    activePlayers.clear();
    activeCooldowns.clear();
    config.clear();
    snapshots.clear();
    initialized = false;
}

// ---- configurations ----------------------------------------------------------------------------

void KLAudio::AddCustomConfig(const std::shared_ptr<KLAudioConfig>& added) {
    if (!added) {
        KLDebug::LogError("KLAudio: config to be added is null");
        return;
    }
    if (!added->audioEntries) {
        KLDebug::LogError("KLAudio: there is no audio entry to be added.");
        return;
    }
    for (const KLAudioConfigEntry& given : *added->audioEntries) {
        // An already registered name wins and the new entry is skipped, so adding the same
        // configuration twice changes nothing the second time.
        if (config.count(given.soundName) > 0) {
            KLDebug::Log(Extensions::FormatInvariant("KLAudio already have this audio config: {0}", given.soundName));
            continue;
        }
        if (!given.audioGroup) {
            Extensions::LogError(*this, "{0} entry audioGroup can't be null.", given.soundName);
            continue;
        }
        // The caller's entry stays as it was; the registry's copy plays into our mixer's group.
        auto entry = std::make_shared<KLAudioConfigEntry>(given);
        entry->audioGroup = mixer_ ? FindMixerGroup(*mixer_, given.audioGroup->name()) : nullptr;
        // The entry is registered even without a matching group; it then carries a null group into
        // CreateAndPlay.
        if (!entry->audioGroup) KLDebug::LogError("KLAudio: Could not find the specified audio mixer group");
        config[entry->soundName] = std::move(entry);
    }
}

void KLAudio::RemoveCustomConfig(const std::shared_ptr<KLAudioConfig>& removed) {
    if (!removed) {
        KLDebug::LogError("KLAudio: config to be added is null");
        return;
    }
    if (!removed->audioEntries) return;
    // Goes by name alone, so it erases an entry whichever configuration registered it. Running
    // instances are not stopped here, in contrast to RemoveAudioConfigEntry.
    for (const KLAudioConfigEntry& entry : *removed->audioEntries) config.erase(entry.soundName);
}

void KLAudio::RemoveAudioConfigEntry(const std::string& soundName) {
    if (config.count(soundName) == 0) return;
    StopAllSounds(soundName);
    config.erase(soundName);
}

void KLAudio::RemoveAllConfigs() {
    // SoundNames returns a copy, so the loop stays valid if stopping a sound leads to a change of
    // config.
    for (const std::string& name : SoundNames()) StopAllSounds(name);
    config.clear();
}

// Returns shared ownership, so a caller can go on using the entry even if it is removed from the
// registry meanwhile.
std::shared_ptr<const KLAudioConfigEntry> KLAudio::Lookup(const std::string& name) const {
    auto found = config.find(name);
    return found == config.end() ? nullptr : found->second;
}

// The raw pointer is good only while something still owns the entry, normally the registry;
// removing the sound can leave it dangling.
const KLAudioConfigEntry* KLAudio::FindEntry(const std::string& soundName) const { return Lookup(soundName).get(); }

std::vector<std::string> KLAudio::SoundNames() const {
    std::vector<std::string> names;
    names.reserve(config.size());
    for (const auto& [name, entry] : config) names.push_back(name);
    return names;
}

// ---- playing -----------------------------------------------------------------------------------

KLAudio::HandleList& KLAudio::HandlesOf(const std::string& name) {
    // The list is made with reserved room on first use. CanPlay calls this too, so even a refused
    // start can leave an empty list behind, and having a list does not mean that the sound is
    // playing.
    return Extensions::Ensure(activeHandles, name, [] {
        HandleList list;
        list.reserve(INITIAL_HANDLES_LIST_SIZE);
        return list;
    });
}

bool KLAudio::CanPlay(const KLAudioConfigEntry& entry, bool additively) {
    // Instances whose player object was destroyed are dropped first; otherwise they would count
    // against the limit and block non-additive starts.
    PruneGone(entry.soundName);
    const auto count = static_cast<std::int64_t>(HandlesOf(entry.soundName).size());
    // A non-additive start depends only on there being no instance; the limit and the cooldown
    // below are not consulted.
    if (!additively) return count == 0;
    // Refused only above the limit: with `simultaneous` n, n + 1 instances may play at once.
    if (count > entry.simultaneous) return false;
    if (entry.cooldown > 0) {
        auto last = activeCooldowns.find(entry.soundName);
        // Time is in seconds and the cooldown in milliseconds. With a cooldown of 500 and a last
        // start at 10.0, a start at 10.25 is refused (250 < 500) and one at 10.5 is allowed.
        if (last != activeCooldowns.end() && (engine::Time::time() - last->second) * 1000.0 < entry.cooldown) return false;
    }
    return true;
}

std::shared_ptr<KLAudioHandle> KLAudio::Start(const KLAudioConfigEntry* entry, bool additively, std::int32_t variation, bool is3D,
                                              engine::Vector3 position) {
    // A null entry is logged, while a start turned down by CanPlay is silent. Both give the
    // invalid handle, not a null pointer.
    if (entry == nullptr) {
        KLDebug::LogError("[" + className + "]: Invalid config");
        return KLAudioHandle::Invalid();
    }
    if (!CanPlay(*entry, additively)) return KLAudioHandle::Invalid();
    return CreateAndPlay(entry, variation, is3D, position);
}

std::shared_ptr<KLAudioHandle> KLAudio::PlaySound(const KLAudioConfigEntry* audioConfig, bool additively,
                                                  std::int32_t variation) {
    return Start(audioConfig, additively, variation, false, {});
}

std::shared_ptr<KLAudioHandle> KLAudio::PlaySound(const std::string& name, bool additively, std::int32_t variation) {
    // This local share keeps the entry alive through the whole start, which works with the raw
    // pointer.
    auto entry = Lookup(name);
    if (!entry) {
        KLDebug::LogError(Extensions::FormatInvariant("KLAudio: invalid sound id {0}", name));
        return KLAudioHandle::Invalid();
    }
    return Start(entry.get(), additively, variation, false, {});
}

std::shared_ptr<KLAudioHandle> KLAudio::PlaySound(const std::shared_ptr<KLAudioHandle>& handle, bool additively,
                                                  std::int32_t variation) {
    if (!handle) {
        KLDebug::LogWarning("[" + className + "]: Invalid handle!");
        return KLAudioHandle::Invalid();
    }
    // Only the name is taken from the handle and looked up again, so a sound removed from the
    // registry is refused even if the caller still holds a handle to it.
    return PlaySound(handle->Name(), additively, variation);
}

std::shared_ptr<KLAudioHandle> KLAudio::Play3DSound(const KLAudioConfigEntry* audioConfig, engine::Vector3 position,
                                                    bool additively, std::int32_t variation) {
    return Start(audioConfig, additively, variation, true, position);
}

std::shared_ptr<KLAudioHandle> KLAudio::Play3DSound(const std::string& name, engine::Vector3 position, bool additively,
                                                    std::int32_t variation) {
    auto entry = Lookup(name);
    if (!entry) {
        KLDebug::LogError(Extensions::FormatInvariant("KLAudio: invalid sound id {0}", name));
        return KLAudioHandle::Invalid();
    }
    return Start(entry.get(), additively, variation, true, position);
}

std::shared_ptr<KLAudioHandle> KLAudio::CreateAndPlay(const KLAudioConfigEntry* entry, std::int32_t variation, bool is3D,
                                                      engine::Vector3 position) {
    // A clip index outside the list is refused before anything is taken from the pool.
    const auto clipCount = static_cast<std::int32_t>(std::min<std::size_t>(entry->audioClips.size(), INT32_MAX));
    if (variation < -1) {
        KLDebug::LogError("[" + className + "]: Invalid variation range");
        return KLAudioHandle::Invalid();
    }
    const std::int32_t index = variation == -1 ? engine::Random::Range(0, clipCount) : variation;
    // With three clips, variations 0 to 2 pass and 3 is refused. An entry without clips fails here
    // for every index from 0 up.
    if (index >= clipCount) {
        KLDebug::LogError("[" + className + "]: Variation out of range");
        return KLAudioHandle::Invalid();
    }

    std::shared_ptr<KLAudioHandle> handle = KLAudioHandle::Create(*entry);
    handle->State = AudioState::Playing;
    // The caller may keep the handle longer than this module lives; the weak pointer turns the
    // callback into a no-op by then. The callback holds the handle as a raw pointer because a
    // shared one stored inside the handle itself would keep it alive for good.
    std::weak_ptr<int> life = life_;
    KLAudioHandle* key = handle.get();
    handle->deactivate_ = [this, life, key] {
        if (!life.expired()) Deactivate(key);
    };

    KLAudioPlayer* player = GetPlayer();
    engine::AudioSource* source = player->audioSource();
    player->SetHandle(handle);

    // A reused source still has the settings of its previous sound, so clip, loop, group, pitch,
    // volume and spatial blend are all set again before Play.
    source->SetClip(entry->audioClips[static_cast<std::size_t>(index)]);
    source->SetLoop(entry->isLoop);
    source->SetOutputAudioMixerGroup(entry->audioGroup);
    const float pitch = Draw(entry->Pitch);
    const float volume = Draw(entry->Volume);
    source->SetPitch(pitch);
    source->SetVolume(volume);
    if (is3D) {
        source->SetSpatialBlend(1.f);
        player->transform()->SetPosition(position);
    } else {
        source->SetSpatialBlend(0.f);
    }
    source->Play();

    // The cooldown is stamped only after a start that went through, so refused attempts do not
    // prolong it. It goes by the registered entry: one passed by pointer whose name is not
    // registered leaves no stamp.
    if (auto registered = Lookup(handle->Name()); registered && registered->cooldown > 0) {
        activeCooldowns[handle->Name()] = engine::Time::time();
    }
    // The list shares ownership of the handle, while activePlayers has only its address as key. As
    // long as the handle is listed, that address cannot be reused by another one.
    HandlesOf(handle->Name()).push_back(handle);
    activePlayers[key] = player;
    return handle;
}

// ---- players -----------------------------------------------------------------------------------

bool KLAudio::IsMapped(const KLAudioPlayer* player) const {
    // A linear search, since the map is keyed by handle and not by player.
    return std::any_of(activePlayers.begin(), activePlayers.end(),
                       [player](const auto& pair) { return pair.second.get() == player; });
}

KLAudioPlayer* KLAudio::GetPlayer() {
    if (PoolableObject* pooled = audioSources.GetInstance(nullptr, true)) {
        KLAudioPlayer* player = pooled->GetComponent<KLAudioPlayer>();
        // A player that still belongs to an active handle must not be handed out, or two handles
        // would control one source. In that case, or when the pool has none to give, a new player
        // is made.
        if (player != nullptr && !IsMapped(player)) {
            audioSources.AddInstance(pooled, false);
            return player;
        }
        KLDebug::LogError("[" + className + "]: Player is already active!");
    }
    return CreatePlayer(false);
}

KLAudioPlayer* KLAudio::CreatePlayer(bool prewarm) {
    engine::GameObject* object = engine::GameObject::Create(PLAYER_OBJECT_NAME);
    Instances().KeepAcrossScenes(object);
    auto* poolable = object->AddComponent<PoolableObject>();
    poolable->hash = hashCode_;
    auto* player = object->AddComponent<KLAudioPlayer>();
    // A recycled player must not start its last clip again when its object comes back on.
    player->audioSource()->SetPlayOnAwake(false);

    // The callback may run after the object is gone, so it holds a checked reference instead of a
    // raw pointer.
    engine::Ref<PoolableObject> marker = poolable;
    std::weak_ptr<int> life = life_;
    player->OnSoundStop = [this, life, marker] {
        if (life.expired()) return;
        if (!marker) {
            KLDebug::LogError("[" + className + "]: Null poolable");
            return;
        }
        // Makes the object available for another sound. The two instance maps are not touched
        // here; that is Deactivate's part.
        audioSources.StoreInstance(marker.get());
    };
    audioSources.AddInstance(poolable, prewarm);
    return player;
}

// Does nothing when the pool already counts that many; it never removes players.
void KLAudio::Prewarm(std::int32_t amount) {
    while (audioSources.Count() < amount) CreatePlayer(true);
}

// Calling this twice for the same handle is harmless, as both erasures then find nothing.
// StopSound relies on that when the handle's own callback has already run.
void KLAudio::Deactivate(const KLAudioHandle* handle) {
    if (auto list = activeHandles.find(handle->Name()); list != activeHandles.end()) {
        std::erase_if(list->second, [handle](const auto& h) { return h.get() == handle; });
    }
    // Erasing from the list may have released the last owner of the handle, so from here on the
    // pointer serves only as a key and must not be dereferenced.
    activePlayers.erase(handle);
}

void KLAudio::PruneGone(const std::string& name) {
    auto list = activeHandles.find(name);
    if (list == activeHandles.end()) return;
    HandleList handles = list->second;
    // Called for its side effect: PlayerOf deactivates a handle whose player is gone. That edits
    // the list, hence the loop over a copy.
    for (const auto& handle : handles) PlayerOf(handle);
}

KLAudioPlayer* KLAudio::PlayerOf(const std::shared_ptr<KLAudioHandle>& handle) {
    if (!handle) return nullptr;
    auto found = activePlayers.find(handle.get());
    // Handles that have ended, or were never started here, are not mapped and give null without
    // any change.
    if (found == activePlayers.end()) return nullptr;
    if (KLAudioPlayer* player = found->second.get()) return player;
    // Its player object was destroyed behind our back: the instance is over.
    handle->State = AudioState::Stopped;
    Deactivate(handle.get());
    return nullptr;
}

// ---- controlling instances ---------------------------------------------------------------------

void KLAudio::ResumeSound(const std::shared_ptr<KLAudioHandle>& handle) {
    KLAudioPlayer* player = PlayerOf(handle);
    if (player == nullptr) {
        KLDebug::LogWarning("[" + className + "]: Invalid handle!");
        return;
    }
    player->Resume();
}

void KLAudio::PauseSound(const std::shared_ptr<KLAudioHandle>& handle) {
    KLAudioPlayer* player = PlayerOf(handle);
    if (player == nullptr) {
        KLDebug::LogWarning("[" + className + "]: Invalid handle!");
        return;
    }
    player->Pause();
}

void KLAudio::StopSound(const std::shared_ptr<KLAudioHandle>& handle) {
    KLAudioPlayer* player = PlayerOf(handle);
    if (player == nullptr) {
        KLDebug::LogWarning("[" + className + "]: Invalid handle!");
        return;
    }
    player->Stop();
    // Run even if the player's stop has already unlinked the handle, so the instance is gone from
    // both maps when this returns.
    Deactivate(handle.get());
}

void KLAudio::ResumeAllSounds(const std::string& name) {
    auto list = activeHandles.find(name);
    if (list == activeHandles.end()) return;
    // A copy, because ResumeSound can drop an instance whose player was destroyed and so change
    // the list.
    HandleList handles = list->second;
    for (const auto& handle : handles) ResumeSound(handle);
}

void KLAudio::PauseAllSounds(const std::string& name) {
    auto list = activeHandles.find(name);
    if (list == activeHandles.end()) return;
    // Copied for the same reason as in ResumeAllSounds.
    HandleList handles = list->second;
    for (const auto& handle : handles) PauseSound(handle);
}

void KLAudio::StopAllSounds(const std::string& name) {
    auto list = activeHandles.find(name);
    if (list == activeHandles.end()) return;
    // Stopping edits the list; instances that callbacks start meanwhile are left playing.
    HandleList handles = list->second;
    // The newest instance is stopped first.
    for (auto handle = handles.rbegin(); handle != handles.rend(); ++handle) {
        KLAudioPlayer* player = PlayerOf(*handle);
        if (player == nullptr) {
            KLDebug::LogError("KLAudio: Active handle has not an associated player!");
        } else {
            player->Stop();
        }
    }
    // The copied list still owns the handles, so these pointers are valid even for instances that
    // were unlinked during the loop above.
    for (const auto& handle : handles) Deactivate(handle.get());
}

bool KLAudio::IsSoundPlaying(const std::string& key) {
    PruneGone(key);
    auto list = activeHandles.find(key);
    // An empty list remains after the last instance ends, so finding the name is not enough.
    return list != activeHandles.end() && !list->second.empty();
}

// Does not prune, being const: an instance whose player was destroyed still counts until a call
// such as IsSoundPlaying drops it.
int KLAudio::ActiveHandleCount(const std::string& soundName) const {
    auto list = activeHandles.find(soundName);
    return list == activeHandles.end() ? 0 : static_cast<int>(list->second.size());
}

// ---- mixer -------------------------------------------------------------------------------------

void KLAudio::SetMixerFloat(const std::string& key, float value) {
    // Without a mixer the value is dropped silently.
    if (mixer_) mixer_->SetFloat(key, value);
}

void KLAudio::TransitionToSnapshot(const std::string& snapshotName, float time) {
    auto found = snapshots.find(snapshotName);
    // An unknown snapshot name is ignored without a log entry.
    if (found != snapshots.end() && found->second) found->second->TransitionTo(time);
}

}  // namespace kl
