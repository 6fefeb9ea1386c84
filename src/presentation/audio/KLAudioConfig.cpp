/*
 * Turns the JSON of the sound and snapshot assets into objects whose clips, groups and snapshots
 * are already resolved. The loader for each asset finds the folder's mixer and hands it with the
 * JSON to FromJson, which checks the structure and, for sounds, builds the entries one by one. Two
 * kinds of trouble are kept apart: JSON of the wrong shape throws and discards the whole asset,
 * while a well-formed reference that finds nothing is logged and dropped. Loading depends on
 * RegisterKLAudioConfigLoaders having run.
 */
#include "presentation/audio/KLAudioConfig.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "frame/KLDebug.h"

namespace kl {
namespace {

constexpr const char* AUDIO_FOLDER = "KLAudio";

// Never returns, and the callers rely on it: they use the checked value right after the test, with
// no else branch.
[[noreturn]] void Bad(const std::string& what) { throw std::invalid_argument("KLAudioConfig: " + what); }

// An explicit null counts as absent, so "cooldown": null keeps the default. The pointer refers
// into `object` and is valid only as long as that JSON lives unchanged.
const nlohmann::json* Member(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// The limit is tested on the double, before narrowing, because converting a value outside float's
// range is undefined: 1e39 is refused here.
float FiniteFloat(const nlohmann::json& value, const std::string& what) {
    if (!value.is_number()) Bad(what + " is not a number");
    double v = value.get<double>();
    if (!std::isfinite(v) || std::abs(v) > std::numeric_limits<float>::max()) Bad(what + " is out of range");
    return static_cast<float>(v);
}

// Each bound falls back to 1 on its own, so {"Min": 0.8} gives 0.8 to 1.
FloatRange Range(const nlohmann::json& value, const std::string& what) {
    if (!value.is_object()) Bad(what + " is not an object with Min and Max");
    FloatRange range{1.f, 1.f};
    if (const auto* min = Member(value, "Min")) range.Min = FiniteFloat(*min, what + ".Min");
    if (const auto* max = Member(value, "Max")) range.Max = FiniteFloat(*max, what + ".Max");
    return range;
}

// The index only serves the messages: a fourth entry without a name reports
// "audioEntries[3].soundName is missing".
KLAudioConfigEntry Entry(const nlohmann::json& json, const std::shared_ptr<engine::AudioMixer>& mixer, std::size_t index) {
    const std::string at = "audioEntries[" + std::to_string(index) + "]";
    if (!json.is_object()) Bad(at + " is not an object");
    KLAudioConfigEntry entry;
    const auto* name = Member(json, "soundName");
    if (name == nullptr || !name->is_string()) Bad(at + ".soundName is missing");
    entry.soundName = name->get<std::string>();
    if (const auto* clips = Member(json, "audioClips")) {
        if (!clips->is_array()) Bad(at + ".audioClips is not a list");
        for (const auto& path : *clips) {
            if (!path.is_string()) Bad(at + ".audioClips holds something other than a path");
            auto clip = engine::Resources::Load<engine::AudioClip>(path.get<std::string>());
            if (!clip) {
                KLDebug::LogWarning("[KLAudioConfig] " + entry.soundName + ": no clip at '" + path.get<std::string>() + "'");
                // Later clips move up: of the paths a, b, c with b not loading, c ends at position
                // 1.
                continue;
            }
            entry.audioClips.push_back(std::move(clip));
        }
    }
    if (const auto* group = Member(json, "audioGroup")) {
        if (!group->is_string()) Bad(at + ".audioGroup is not a group name");
        // Without a mixer the group stays null silently; the warning is for a mixer that lacks the
        // group.
        if (mixer) {
            entry.audioGroup = FindMixerGroup(*mixer, group->get<std::string>());
            if (!entry.audioGroup) {
                KLDebug::LogWarning("[KLAudioConfig] " + entry.soundName + ": the mixer has no group '" +
                                    group->get<std::string>() + "'");
            }
        }
    }
    if (const auto* loop = Member(json, "isLoop")) {
        if (!loop->is_boolean()) Bad(at + ".isLoop is not a boolean");
        entry.isLoop = loop->get<bool>();
    }
    if (const auto* simultaneous = Member(json, "simultaneous")) {
        // 2.0 is refused as well, since the parser stores it as a floating-point number.
        if (!simultaneous->is_number_integer()) Bad(at + ".simultaneous is not a whole number");
        // Read wider than the field, so that 3000000000 is reported as out of range instead of
        // wrapping to a negative count.
        auto v = simultaneous->get<std::int64_t>();
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
            Bad(at + ".simultaneous is out of range");
        }
        entry.simultaneous = static_cast<std::int32_t>(v);
    }
    if (const auto* cooldown = Member(json, "cooldown")) {
        // Negative numbers pass; the field treats them as no cooldown.
        if (!cooldown->is_number() || !std::isfinite(cooldown->get<double>())) Bad(at + ".cooldown is not a number");
        entry.cooldown = cooldown->get<double>();
    }
    if (const auto* pitch = Member(json, "Pitch")) entry.Pitch = Range(*pitch, at + ".Pitch");
    if (const auto* volume = Member(json, "Volume")) entry.Volume = Range(*volume, at + ".Volume");
    return entry;
}

std::shared_ptr<engine::AudioMixer> FolderMixer() {
    // Looked up anew for each asset loaded, so nothing here holds on to a mixer between loads. An
    // empty folder gives null, which both FromJson functions accept.
    auto mixers = engine::Resources::LoadAll<engine::AudioMixer>(AUDIO_FOLDER);
    return mixers.empty() ? nullptr : mixers.front();
}

}  // namespace

std::shared_ptr<engine::AudioMixerGroup> FindMixerGroup(engine::AudioMixer& mixer, const std::string& name) {
    // Candidates are compared again in full, so asking for "SFX" never returns "SFX_UI". When
    // several groups share the name, the first one listed wins; a path tells them apart.
    for (auto& group : mixer.FindMatchingGroups(name)) {
        if (group->name() == name || group->path() == name) return group;
    }
    return nullptr;
}

std::shared_ptr<KLAudioConfig> KLAudioConfig::FromJson(const nlohmann::json& json,
                                                       const std::shared_ptr<engine::AudioMixer>& mixer) {
    if (!json.is_object()) Bad("not an object");
    auto config = std::make_shared<KLAudioConfig>();
    if (const auto* entries = Member(json, "audioEntries")) {
        if (!entries->is_array()) Bad("audioEntries is not a list");
        // Creates the list even when it has no elements: "audioEntries": [] gives an empty list, a
        // missing or null field leaves the optional unset.
        config->audioEntries.emplace();
        config->audioEntries->reserve(entries->size());
        // One malformed entry throws out of the loop, and the entries already built are lost with
        // the config.
        for (std::size_t i = 0; i < entries->size(); ++i) config->audioEntries->push_back(Entry((*entries)[i], mixer, i));
    }
    return config;
}

std::shared_ptr<KLAudioSnapshotConfig> KLAudioSnapshotConfig::FromJson(const nlohmann::json& json,
                                                                       const std::shared_ptr<engine::AudioMixer>& mixer) {
    if (!json.is_object()) Bad("not an object");
    auto config = std::make_shared<KLAudioSnapshotConfig>();
    if (const auto* entries = Member(json, "snapshotEntries")) {
        if (!entries->is_array()) Bad("snapshotEntries is not a list");
        for (const auto& name : *entries) {
            // A null element is an error here, unlike a null field, because list elements do not
            // go through Member.
            if (!name.is_string()) Bad("snapshotEntries holds something other than a snapshot name");
            // With no mixer each name takes the warning path below, and the config comes out empty
            // but valid.
            auto snapshot = mixer ? mixer->FindSnapshot(name.get<std::string>()) : nullptr;
            if (!snapshot) {
                KLDebug::LogWarning("[KLAudioSnapshotConfig] the mixer has no snapshot '" + name.get<std::string>() + "'");
                continue;
            }
            config->snapshotEntries.push_back(std::move(snapshot));
        }
    }
    return config;
}

void RegisterKLAudioConfigLoaders() {
    static std::once_flag once;
    // Concurrent callers wait until the first has finished. If a registration throws, the flag
    // stays unset and the next call tries again.
    std::call_once(once, [] {
        engine::Resources::RegisterJsonLoader<KLAudioConfig>(
            [](const nlohmann::json& json, const std::string&) { return KLAudioConfig::FromJson(json, FolderMixer()); });
        engine::Resources::RegisterJsonLoader<KLAudioSnapshotConfig>(
            [](const nlohmann::json& json, const std::string&) { return KLAudioSnapshotConfig::FromJson(json, FolderMixer()); });
    });
}

}  // namespace kl
