#pragma once
// The audio mixer: a tree of groups under "Master" that sources play into, each with a volume
// in decibels (0 normal, -80 silent; gain 10^(dB/20)) and a pitch; exposed parameters that
// code sets by name; and snapshots, sets of group values the mixer moves to over a time.
//
//   auto mixer = AudioMixer::Create("Mixer");
//   auto sfx = mixer->AddGroup("SFX");
//   mixer->ExposeParameter("Volume", sfx);
//   mixer->SetFloat("Volume", -80.f);                 // muted until ClearFloat("Volume")
//   mixer->AddSnapshot("Normal");
//   mixer->AddSnapshot("Paused")->Set(sfx, AudioMixerParameter::Volume, -20.f);
//   mixer->FindSnapshot("Paused")->TransitionTo(0.5f);  // over half a second
//
// A value set through an exposed parameter wins over the snapshots until it is cleared.
// Transitions move on once per frame (phase 1) on scaled time, or on real time in the
// UnscaledTime update mode. A mixer is an asset: Resources::Load<AudioMixer> reads JSON data
// assets with "$type": "AudioMixer" (FromJson). Main thread only.

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Object.h"

namespace engine {

class AudioMixer;

enum class AudioMixerUpdateMode { Normal, UnscaledTime };
enum class AudioMixerParameter { Volume, Pitch };

class AudioMixerGroup : public Object {
public:
    // The mixer, kept alive by any handle to one of its groups.
    AudioMixer& audioMixer() const { return *mixer_; }
    AudioMixerGroup* parent() const { return parent_; }
    const std::vector<AudioMixerGroup*>& children() const { return children_; }
    // "Master/Music/Voice".
    std::string path() const;

    // Decibels now (the snapshot blend, or the exposed parameter's value).
    float volume() const;
    float pitch() const;
    // Linear gain of this group and all its parents; 0 at -80 dB or below.
    float gain() const;
    // Pitch of this group times that of its parents.
    float effectivePitch() const;

private:
    friend class AudioMixer;
    AudioMixerGroup(AudioMixer* mixer, std::string name, AudioMixerGroup* parent, int index)
        : Object(std::move(name)), mixer_(mixer), parent_(parent), index_(index) {}

    AudioMixer* mixer_;
    AudioMixerGroup* parent_;
    std::vector<AudioMixerGroup*> children_;
    int index_;
};

class AudioMixerSnapshot : public Object {
public:
    AudioMixer& audioMixer() const { return *mixer_; }
    // This snapshot's value of a group's parameter (a group it does not set keeps the value the
    // group was made with).
    AudioMixerSnapshot& Set(const std::shared_ptr<AudioMixerGroup>& group, AudioMixerParameter parameter, float value);
    float Get(const AudioMixerGroup& group, AudioMixerParameter parameter) const;
    // The mixer moves from where it is to this snapshot over `seconds` (at once for 0 or less).
    void TransitionTo(float seconds);

private:
    friend class AudioMixer;
    AudioMixerSnapshot(AudioMixer* mixer, std::string name) : Object(std::move(name)), mixer_(mixer) {}

    AudioMixer* mixer_;
    std::vector<std::pair<int, float>> values_;  // (parameter slot, value)
};

class AudioMixer : public Object, public std::enable_shared_from_this<AudioMixer> {
public:
    static constexpr float MIN_VOLUME_DB = -80.f;
    static constexpr float MAX_VOLUME_DB = 20.f;

    // A mixer with its "Master" group.
    static std::shared_ptr<AudioMixer> Create(std::string name = "Mixer");
    // From a data asset; throws std::invalid_argument saying what is wrong:
    //   {"$type": "AudioMixer", "updateMode": "UnscaledTime",
    //    "master": {"volume": 0, "children": [{"name": "SFX", "volume": -6, "pitch": 1, "children": []}]},
    //    "exposed": [{"name": "Volume", "group": "SFX", "parameter": "volume"}],
    //    "snapshots": [{"name": "Normal"}, {"name": "Paused", "values": [{"group": "Master/SFX", "parameter": "volume", "value": -20}]}]}
    // A group is named by its path or, when unique, its name.
    static std::shared_ptr<AudioMixer> FromJson(const nlohmann::json& json, std::string name);

    ~AudioMixer() override;

    std::shared_ptr<AudioMixerGroup> masterGroup();
    // A new group under parent (Master when none), with its starting values.
    std::shared_ptr<AudioMixerGroup> AddGroup(std::string name, const std::shared_ptr<AudioMixerGroup>& parent = nullptr,
                                              float volumeDb = 0.f, float pitch = 1.f);
    // Groups whose path contains subPath ("SFX" finds "Master/SFX" and "Master/SFX/UI"), in
    // the order made; every group for "".
    std::vector<std::shared_ptr<AudioMixerGroup>> FindMatchingGroups(std::string_view subPath);

    // Makes a group's parameter settable by name. Throws std::invalid_argument for a taken
    // name or a group of another mixer.
    void ExposeParameter(std::string name, const std::shared_ptr<AudioMixerGroup>& group,
                         AudioMixerParameter parameter = AudioMixerParameter::Volume);
    std::vector<std::string> exposedParameters() const;
    // False (logged) for a name that is not exposed or a value that is not finite. Volumes are
    // kept within -80..20 dB, pitches within 0.01..10.
    bool SetFloat(std::string_view name, float value);
    bool GetFloat(std::string_view name, float& value) const;
    // Gives the parameter back to the snapshots; false for a name that is not exposed.
    bool ClearFloat(std::string_view name);

    // The first snapshot made is where the mixer starts.
    std::shared_ptr<AudioMixerSnapshot> AddSnapshot(std::string name);
    std::shared_ptr<AudioMixerSnapshot> FindSnapshot(std::string_view name);
    // Moves to the weighted blend of snapshots over `seconds`. Weights are relative; all zero
    // (or none) does nothing.
    void TransitionToSnapshots(const std::vector<std::shared_ptr<AudioMixerSnapshot>>& snapshots,
                               const std::vector<float>& weights, float seconds);
    bool isTransitioning() const { return transitionLeft_ > 0; }

    AudioMixerUpdateMode updateMode() const { return updateMode_; }
    void SetUpdateMode(AudioMixerUpdateMode mode) { updateMode_ = mode; }

    // Moves a running transition on (the frame does this once per frame); one begun in this
    // frame starts moving in the next.
    void Advance(double scaledSeconds, double unscaledSeconds);

private:
    struct Passkey {};

public:
    AudioMixer(Passkey, std::string name);

private:
    friend class AudioMixerGroup;
    friend class AudioMixerSnapshot;

    struct Exposed {
        std::string name;
        int slot;
        bool overridden = false;
        float value = 0;
    };

    static int Slot(const AudioMixerGroup& group, AudioMixerParameter parameter) {
        return group.index_ * 2 + (parameter == AudioMixerParameter::Pitch ? 1 : 0);
    }
    static float Clamp(int slot, float value);
    std::shared_ptr<AudioMixerGroup> Share(AudioMixerGroup* group);
    void CheckOwn(const AudioMixerGroup& group) const;
    void Begin() const;
    float Value(int slot) const;
    void StartTransition(std::vector<float> target, float seconds);

    std::vector<std::unique_ptr<AudioMixerGroup>> groups_;
    std::vector<std::unique_ptr<AudioMixerSnapshot>> snapshots_;
    std::vector<Exposed> exposed_;
    std::vector<float> defaults_;         // per slot, as the groups were made
    mutable std::vector<float> current_;  // per slot, where the snapshots have brought it
    mutable bool begun_ = false;
    std::vector<float> from_;
    std::vector<float> to_;
    double transitionLength_ = 0;
    double transitionLeft_ = 0;
    int transitionFrame_ = 0;
    AudioMixerUpdateMode updateMode_ = AudioMixerUpdateMode::Normal;
};

namespace detail {
// Registers the JSON loader of AudioMixer data assets (as for clips, by including this header).
bool RegisterAudioMixerLoader();
inline const bool audioMixerLoaderRegistered = RegisterAudioMixerLoader();
}  // namespace detail

}  // namespace engine
