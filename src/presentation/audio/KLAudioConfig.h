#pragma once
// The audio module's configuration assets, all in the resource folder "KLAudio" beside its one
// mixer:
//
//   {"$type": "KLAudioConfig", "audioEntries": [
//     {"soundName": "ui_click", "audioClips": ["KLAudio/Clips/click"], "audioGroup": "SFX",
//      "isLoop": false, "simultaneous": 2, "cooldown": 80,
//      "Pitch": {"Min": 0.95, "Max": 1.05}, "Volume": {"Min": 1, "Max": 1}}]}
//   {"$type": "KLAudioSnapshotConfig", "snapshotEntries": ["Normal", "Muted"]}
//
// `simultaneous` is the most instances already playing or paused when one more additive start
// is still allowed: 1 lets two play at once, 2 three, 0 one (the shipped values count this way).
// `cooldown` is in milliseconds from one start to the next.
//
// Clips are resource paths; the group (a name or a path) and the snapshots are looked up in the
// folder's mixer. A clip that does not load is left out, a group the mixer lacks leaves the
// entry without one (the module then skips it), with a warning each. Omitted fields keep their
// defaults; fields of the wrong kind make the asset fail to load.

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "frame/FloatRange.h"
#include "platform/engine/Resources.h"
#include "platform/engine/audio/AudioClip.h"
#include "platform/engine/audio/AudioMixer.h"

namespace kl {

struct KLAudioConfigEntry {
    std::string soundName;
    // The sound's variations.
    std::vector<std::shared_ptr<engine::AudioClip>> audioClips;
    std::shared_ptr<engine::AudioMixerGroup> audioGroup;
    bool isLoop = true;
    // The most instances already playing or paused that still let an additive start through.
    std::int32_t simultaneous = 1;
    // Milliseconds from one start to the next; 0 or less: none.
    double cooldown = 0;
    FloatRange Pitch{1.f, 1.f};
    FloatRange Volume{1.f, 1.f};
};

class KLAudioConfig : public engine::ScriptableObject {
public:
    // Absent: a configuration without an entry list.
    std::optional<std::vector<KLAudioConfigEntry>> audioEntries;

    // Groups are looked up in the mixer (none: every entry is left without a group). Throws
    // std::invalid_argument for a field of the wrong kind.
    static std::shared_ptr<KLAudioConfig> FromJson(const nlohmann::json& json, const std::shared_ptr<engine::AudioMixer>& mixer);
};

class KLAudioSnapshotConfig : public engine::ScriptableObject {
public:
    std::vector<std::shared_ptr<engine::AudioMixerSnapshot>> snapshotEntries;

    static std::shared_ptr<KLAudioSnapshotConfig> FromJson(const nlohmann::json& json,
                                                           const std::shared_ptr<engine::AudioMixer>& mixer);
};

// The loaders of both assets, resolving against the first mixer of "KLAudio". Idempotent.
void RegisterKLAudioConfigLoaders();

// The group of the mixer named `name` (or with that path), or null.
std::shared_ptr<engine::AudioMixerGroup> FindMixerGroup(engine::AudioMixer& mixer, const std::string& name);

}  // namespace kl
