/*
 * Computes volume and pitch for a tree of mixer groups. Each group owns two neighbouring slots,
 * and the default, current and transition arrays are all indexed by slot, so they must grow
 * together. A read takes an exposed parameter's override if one is set, otherwise the current
 * value, which starts from the defaults plus the first snapshot and is then moved by transitions.
 * Advance has to be called as time passes for a timed transition to progress. The JSON reader
 * builds the same structure through the public calls, groups first because exposed parameters and
 * snapshots refer to them.
 */
#include "platform/engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Time.h"
#include "platform/engine/audio/AudioSystem.h"

namespace engine {
namespace {

// The lower bound stays above zero, so a product of group pitches does not reach a standstill at
// ordinary depths.
constexpr float MIN_PITCH = 0.01f;
constexpr float MAX_PITCH = 10.f;
// Bounds for mixers read from data (which may come from a download).
constexpr int MAX_GROUPS = 256;
// Also limits how deep the recursion goes, both while reading JSON and later when path, gain and
// effectivePitch climb the parents of those groups.
constexpr int MAX_DEPTH = 16;
constexpr std::size_t MAX_SNAPSHOTS = 64;

// Being noreturn, it can end a function that returns a value without a return statement after it.
[[noreturn]] void Bad(const std::string& what) { throw std::invalid_argument("AudioMixer: " + what); }

// Every 20 dB is a factor of ten: -20 dB gives 0.1 and 0 dB gives 1. The bottom of the range is
// exact silence, not just a very small gain.
float DbToGain(float db) { return db <= AudioMixer::MIN_VOLUME_DB ? 0.f : std::pow(10.f, db / 20.f); }

}  // namespace

// --- groups -----------------------------------------------------------------------------------

std::string AudioMixerGroup::path() const { return parent_ ? parent_->path() + "/" + name() : name(); }

float AudioMixerGroup::volume() const { return mixer_->Value(AudioMixer::Slot(*this, AudioMixerParameter::Volume)); }

float AudioMixerGroup::pitch() const { return mixer_->Value(AudioMixer::Slot(*this, AudioMixerParameter::Pitch)); }

// Gains multiply up to the master: a group at -20 dB under a parent at -20 dB gets 0.1 x 0.1 =
// 0.01. A parent at the minimum volume therefore silences everything below it.
float AudioMixerGroup::gain() const {
    float g = DbToGain(volume());
    return parent_ ? g * parent_->gain() : g;
}

float AudioMixerGroup::effectivePitch() const { return parent_ ? pitch() * parent_->effectivePitch() : pitch(); }

// --- snapshots --------------------------------------------------------------------------------

AudioMixerSnapshot& AudioMixerSnapshot::Set(const std::shared_ptr<AudioMixerGroup>& group, AudioMixerParameter parameter,
                                            float value) {
    if (!group) Bad("snapshot value for no group");
    // Slots are plain indexes, so another mixer's group would quietly address an unrelated value
    // here or run past the arrays.
    mixer_->CheckOwn(*group);
    if (!std::isfinite(value)) Bad("snapshot value is not finite");
    int slot = AudioMixer::Slot(*group, parameter);
    value = AudioMixer::Clamp(slot, value);
    // Holds at most one entry per slot; setting it again replaces the earlier value. Values
    // already copied into the mixer's current state do not change.
    for (auto& v : values_) {
        if (v.first == slot) {
            v.second = value;
            return *this;
        }
    }
    values_.emplace_back(slot, value);
    return *this;
}

float AudioMixerSnapshot::Get(const AudioMixerGroup& group, AudioMixerParameter parameter) const {
    int slot = AudioMixer::Slot(group, parameter);
    for (const auto& v : values_) {
        if (v.first == slot) return v.second;
    }
    // A snapshot stores only what was set on it; anything else reads as the group's default, just
    // as it does when the snapshot is blended.
    return mixer_->defaults_[static_cast<std::size_t>(slot)];
}

void AudioMixerSnapshot::TransitionTo(float seconds) {
    // The snapshot has only a plain pointer to itself, so it looks itself up by name to get a
    // shared one. This relies on names being unique, which AddSnapshot enforces.
    mixer_->TransitionToSnapshots({mixer_->FindSnapshot(name())}, {1.f}, seconds);
}

// --- the mixer --------------------------------------------------------------------------------

AudioMixer::AudioMixer(Passkey, std::string name) : Object(std::move(name)) {
    // The master is group 0 and stays at the front, where masterGroup and AddGroup look for it.
    // Its slots 0 and 1 start at 0 dB and pitch 1.
    groups_.push_back(std::unique_ptr<AudioMixerGroup>(new AudioMixerGroup(this, "Master", nullptr, 0)));
    defaults_ = {0.f, 1.f};
}

AudioMixer::~AudioMixer() = default;

std::shared_ptr<AudioMixer> AudioMixer::Create(std::string name) {
    // Sharing groups and starting transitions use shared_from_this and weak_from_this, so a mixer
    // has to live in a shared_ptr.
    return std::make_shared<AudioMixer>(Passkey{}, std::move(name));
}

// Even slots are volumes and odd ones pitches: group 3 has slots 6 and 7. Callers reject NaN
// first, since std::clamp would let it through.
float AudioMixer::Clamp(int slot, float value) {
    if (slot % 2 == 0) return std::clamp(value, MIN_VOLUME_DB, MAX_VOLUME_DB);
    return std::clamp(value, MIN_PITCH, MAX_PITCH);
}

std::shared_ptr<AudioMixerGroup> AudioMixer::Share(AudioMixerGroup* group) {
    // Handing out a group keeps its mixer alive.
    return std::shared_ptr<AudioMixerGroup>(shared_from_this(), group);
}

void AudioMixer::CheckOwn(const AudioMixerGroup& group) const {
    if (group.mixer_ != this) Bad("group '" + group.name() + "' belongs to another mixer");
}

std::shared_ptr<AudioMixerGroup> AudioMixer::masterGroup() { return Share(groups_.front().get()); }

std::shared_ptr<AudioMixerGroup> AudioMixer::AddGroup(std::string name, const std::shared_ptr<AudioMixerGroup>& parent,
                                                      float volumeDb, float pitch) {
    // The slash separates names in a path. Equal names are accepted, even under one parent.
    if (name.empty() || name.find('/') != std::string::npos) Bad("a group needs a name without '/'");
    if (!std::isfinite(volumeDb) || !std::isfinite(pitch)) Bad("group values must be finite");
    AudioMixerGroup* p = parent ? parent.get() : groups_.front().get();
    CheckOwn(*p);
    // The index fixes the group's slots, so it has to equal the position the group takes in the
    // list and the number of default pairs before it.
    int index = static_cast<int>(groups_.size());
    groups_.push_back(std::unique_ptr<AudioMixerGroup>(new AudioMixerGroup(this, std::move(name), p, index)));
    AudioMixerGroup* g = groups_.back().get();
    p->children_.push_back(g);
    float v = Clamp(index * 2, volumeDb);
    float pt = Clamp(index * 2 + 1, pitch);
    defaults_.push_back(v);
    defaults_.push_back(pt);
    // Until Begin has run, the current values are empty and will be copied from the defaults;
    // after that they must be extended here, or reading the new group would go out of range.
    if (begun_) {
        current_.push_back(v);
        current_.push_back(pt);
    }
    // Advance indexes both ends of a transition by the size of the current values. Giving the new
    // group the same value at both ends keeps it still while the others move.
    if (isTransitioning()) {
        from_.insert(from_.end(), {v, pt});
        to_.insert(to_.end(), {v, pt});
    }
    return Share(g);
}

std::vector<std::shared_ptr<AudioMixerGroup>> AudioMixer::FindMatchingGroups(std::string_view subPath) {
    std::vector<std::shared_ptr<AudioMixerGroup>> out;
    for (const auto& g : groups_) {
        // Matches anywhere in the full path, so "Music" finds "Master/Music" and also
        // "Master/Music/Drums". Results come in the order the groups were added.
        if (g->path().find(subPath) != std::string::npos) out.push_back(Share(g.get()));
    }
    return out;
}

void AudioMixer::ExposeParameter(std::string name, const std::shared_ptr<AudioMixerGroup>& group, AudioMixerParameter parameter) {
    if (name.empty()) Bad("an exposed parameter needs a name");
    if (!group) Bad("exposed parameter '" + name + "' has no group");
    CheckOwn(*group);
    int slot = Slot(*group, parameter);
    // Keeps names and slots one to one, so a slot has at most one override and Value can stop at
    // the first it finds.
    for (const Exposed& e : exposed_) {
        if (e.name == name) Bad("parameter name '" + name + "' is exposed already");
        if (e.slot == slot) Bad("that group parameter is exposed already as '" + e.name + "'");
    }
    exposed_.push_back(Exposed{std::move(name), slot});
}

std::vector<std::string> AudioMixer::exposedParameters() const {
    std::vector<std::string> out;
    for (const Exposed& e : exposed_) out.push_back(e.name);
    return out;
}

bool AudioMixer::SetFloat(std::string_view name, float value) {
    for (Exposed& e : exposed_) {
        if (e.name != name) continue;
        if (!std::isfinite(value)) {
            Log::Warning("[AudioMixer] '" + this->name() + "': value for '" + std::string(name) + "' is not finite");
            return false;
        }
        // The override sits above the current values: snapshots and transitions keep changing
        // those underneath, but the slot reads as this value until ClearFloat.
        e.overridden = true;
        e.value = Clamp(e.slot, value);
        return true;
    }
    Log::Warning("[AudioMixer] '" + this->name() + "' has no exposed parameter '" + std::string(name) + "'");
    return false;
}

bool AudioMixer::GetFloat(std::string_view name, float& value) const {
    for (const Exposed& e : exposed_) {
        if (e.name == name) {
            // Reports what is in effect, override or not. For an unknown name the caller's
            // variable is left untouched.
            value = Value(e.slot);
            return true;
        }
    }
    return false;
}

bool AudioMixer::ClearFloat(std::string_view name) {
    for (Exposed& e : exposed_) {
        if (e.name == name) {
            // The slot jumps straight to its current value, including whatever transitions did to
            // it meanwhile. The result is true even if no override was set.
            e.overridden = false;
            return true;
        }
    }
    return false;
}

std::shared_ptr<AudioMixerSnapshot> AudioMixer::AddSnapshot(std::string name) {
    if (name.empty()) Bad("a snapshot needs a name");
    if (FindSnapshot(name)) Bad("snapshot name '" + name + "' is taken");
    snapshots_.push_back(std::unique_ptr<AudioMixerSnapshot>(new AudioMixerSnapshot(this, std::move(name))));
    return std::shared_ptr<AudioMixerSnapshot>(shared_from_this(), snapshots_.back().get());
}

std::shared_ptr<AudioMixerSnapshot> AudioMixer::FindSnapshot(std::string_view name) {
    for (const auto& s : snapshots_) {
        if (s->name() == name) return std::shared_ptr<AudioMixerSnapshot>(shared_from_this(), s.get());
    }
    return nullptr;
}

// Fills the current values on first use, not at construction, so groups, defaults and snapshots
// set up beforehand are included. The first snapshot added is the starting state. Running it from
// const reads is what lets Value be const; later calls do nothing.
void AudioMixer::Begin() const {
    if (begun_) return;
    begun_ = true;
    current_ = defaults_;
    if (!snapshots_.empty()) {
        for (const auto& v : snapshots_.front()->values_) current_[static_cast<std::size_t>(v.first)] = v.second;
    }
}

float AudioMixer::Value(int slot) const {
    for (const Exposed& e : exposed_) {
        if (e.slot == slot && e.overridden) return e.value;
    }
    Begin();
    return current_[static_cast<std::size_t>(slot)];
}

// Blends snapshots by weight, normalised to a sum of 1, and moves towards the result. Weights 1
// and 3 on volumes 0 dB and -40 dB give 0 x 0.25 + -40 x 0.75 = -30 dB, so volumes mix in
// decibels, not in gain. Surplus entries in the longer list are ignored, as are null snapshots and
// weights that are not positive and finite.
void AudioMixer::TransitionToSnapshots(const std::vector<std::shared_ptr<AudioMixerSnapshot>>& snapshots,
                                       const std::vector<float>& weights, float seconds) {
    Begin();
    double total = 0;
    for (std::size_t i = 0; i < snapshots.size() && i < weights.size(); ++i) {
        if (snapshots[i] && std::isfinite(weights[i]) && weights[i] > 0) total += weights[i];
    }
    // With no usable entry the state, including a running transition, stays as it is; this also
    // avoids dividing by zero.
    if (total <= 0) return;
    std::vector<float> target(defaults_.size(), 0.f);
    for (std::size_t i = 0; i < snapshots.size() && i < weights.size(); ++i) {
        const auto& s = snapshots[i];
        if (!s || !std::isfinite(weights[i]) || weights[i] <= 0) continue;
        if (s->mixer_ != this) Bad("snapshot '" + s->name() + "' belongs to another mixer");
        // Starts from the defaults, so a slot the snapshot does not mention is pulled back to its
        // default instead of keeping its current value.
        std::vector<float> values = defaults_;
        for (const auto& v : s->values_) values[static_cast<std::size_t>(v.first)] = v.second;
        for (std::size_t k = 0; k < target.size(); ++k) target[k] += static_cast<float>(values[k] * (weights[i] / total));
    }
    StartTransition(std::move(target), seconds);
}

void AudioMixer::StartTransition(std::vector<float> target, float seconds) {
    // A jump also drops any transition in progress, whose next step would otherwise overwrite the
    // new values.
    if (!std::isfinite(seconds) || seconds <= 0) {
        current_ = std::move(target);
        from_.clear();
        to_.clear();
        transitionLeft_ = transitionLength_ = 0;
        return;
    }
    // Starting from the current values, not from the old target, lets a new transition interrupt a
    // running one without a jump.
    from_ = current_;
    to_ = std::move(target);
    transitionLength_ = transitionLeft_ = seconds;
    // Remembered so that Advance skips the frame the transition began in; that frame's time step
    // had passed before the request.
    transitionFrame_ = Time::frameCount();
    detail::TrackMixerTransition(weak_from_this());
}

void AudioMixer::Advance(double scaledSeconds, double unscaledSeconds) {
    if (!isTransitioning() || transitionFrame_ == Time::frameCount()) return;
    // Normal mode follows game time and so stands still when the scaled step is zero; the other
    // mode keeps moving on unscaled time.
    double dt = updateMode_ == AudioMixerUpdateMode::Normal ? scaledSeconds : unscaledSeconds;
    if (!std::isfinite(dt) || dt <= 0) return;
    transitionLeft_ -= dt;
    if (transitionLeft_ <= 0) {
        // Copies the target itself, so the end values are exact and a large last step cannot
        // overshoot.
        current_ = to_;
        from_.clear();
        to_.clear();
        transitionLeft_ = transitionLength_ = 0;
        return;
    }
    // The fraction done, measured from the fixed end points so rounding does not build up. After
    // 0.5 s of a 2 s transition 1.5 s are left, u is 0.25, and a volume going from 0 to -40 dB
    // reads -10 dB.
    double u = 1.0 - transitionLeft_ / transitionLength_;
    for (std::size_t k = 0; k < current_.size(); ++k) current_[k] = static_cast<float>(from_[k] + (to_[k] - from_[k]) * u);
}

// --- data assets ------------------------------------------------------------------------------

namespace {

float Number(const nlohmann::json& j, const char* key, float fallback, const std::string& where) {
    // Only a missing key gets the fallback; a key with the wrong type throws, so a mistake in the
    // data does not pass for a default.
    if (!j.contains(key)) return fallback;
    const auto& v = j.at(key);
    if (!v.is_number()) Bad(where + ": '" + key + "' must be a number");
    double d = v.get<double>();
    if (!std::isfinite(d)) Bad(where + ": '" + key + "' must be finite");
    return static_cast<float>(d);
}

std::string Text(const nlohmann::json& j, const char* key, const std::string& where) {
    // Checks for an object first, so callers can pass a list element without testing its type.
    if (!j.is_object() || !j.contains(key) || !j.at(key).is_string()) Bad(where + ": '" + key + "' must be a text");
    return j.at(key).get<std::string>();
}

AudioMixerParameter ParameterOf(const nlohmann::json& j, const std::string& where) {
    if (!j.contains("parameter")) return AudioMixerParameter::Volume;
    std::string p = Text(j, "parameter", where);
    if (p == "volume") return AudioMixerParameter::Volume;
    if (p == "pitch") return AudioMixerParameter::Pitch;
    Bad(where + ": unknown parameter '" + p + "'");
}

void AddChildren(AudioMixer& mixer, const nlohmann::json& node, const std::shared_ptr<AudioMixerGroup>& parent, int depth,
                 int& count) {
    if (!node.contains("children")) return;
    const auto& children = node.at("children");
    if (!children.is_array()) Bad("'children' must be a list");
    if (depth > MAX_DEPTH) Bad("groups nest too deep");
    for (const auto& child : children) {
        if (!child.is_object()) Bad("a group must be an object");
        // One counter is shared by the whole recursion, so the limit covers the entire tree and
        // not each level.
        if (++count > MAX_GROUPS) Bad("too many groups");
        std::string name = Text(child, "name", "group");
        auto group = mixer.AddGroup(name, parent, Number(child, "volume", 0.f, name), Number(child, "pitch", 1.f, name));
        AddChildren(mixer, child, group, depth + 1, count);
    }
}

// Resolves a path or a bare name. A full path wins at once; a name is accepted only if exactly one
// group has it. A group's name ends its path, so the substring search cannot miss a candidate.
// With "Master/A/Hit" and "Master/B/Hit", "Hit" throws while either path works.
std::shared_ptr<AudioMixerGroup> GroupNamed(AudioMixer& mixer, const std::string& reference) {
    std::shared_ptr<AudioMixerGroup> byName;
    int named = 0;
    for (const auto& g : mixer.FindMatchingGroups(reference)) {
        if (g->path() == reference) return g;
        if (g->name() == reference) {
            byName = g;
            ++named;
        }
    }
    if (named == 1) return byName;
    if (named > 1) Bad("group name '" + reference + "' is not unique; give its path");
    Bad("no group '" + reference + "'");
}

}  // namespace

// Builds a mixer from JSON, each section being optional. Bad data throws, and the half-built mixer
// is then released with its shared_ptr.
std::shared_ptr<AudioMixer> AudioMixer::FromJson(const nlohmann::json& json, std::string name) {
    if (!json.is_object()) Bad("a mixer must be a JSON object");
    auto mixer = Create(std::move(name));
    if (json.contains("updateMode")) {
        std::string mode = Text(json, "updateMode", "mixer");
        if (mode == "Normal") {
            mixer->SetUpdateMode(AudioMixerUpdateMode::Normal);
        } else if (mode == "UnscaledTime") {
            mixer->SetUpdateMode(AudioMixerUpdateMode::UnscaledTime);
        } else {
            Bad("unknown update mode '" + mode + "'");
        }
    }
    if (json.contains("master")) {
        const auto& master = json.at("master");
        if (!master.is_object()) Bad("'master' must be an object");
        auto m = mixer->masterGroup();
        // Writing the defaults directly is enough here: nothing has read a value yet, so Begin
        // will still copy them.
        mixer->defaults_[0] = Clamp(0, Number(master, "volume", 0.f, "Master"));
        mixer->defaults_[1] = Clamp(1, Number(master, "pitch", 1.f, "Master"));
        // The master counts as one of the groups.
        int count = 1;
        AddChildren(*mixer, master, m, 1, count);
    }
    if (json.contains("exposed")) {
        const auto& list = json.at("exposed");
        if (!list.is_array()) Bad("'exposed' must be a list");
        for (const auto& e : list) {
            std::string param = Text(e, "name", "exposed parameter");
            mixer->ExposeParameter(param, GroupNamed(*mixer, Text(e, "group", param)), ParameterOf(e, param));
        }
    }
    if (json.contains("snapshots")) {
        const auto& list = json.at("snapshots");
        if (!list.is_array()) Bad("'snapshots' must be a list");
        if (list.size() > MAX_SNAPSHOTS) Bad("too many snapshots");
        for (const auto& s : list) {
            std::string snapshotName = Text(s, "name", "snapshot");
            // List order matters, since the first snapshot becomes the starting state. One without
            // values stands for all defaults.
            auto snapshot = mixer->AddSnapshot(snapshotName);
            if (!s.contains("values")) continue;
            const auto& values = s.at("values");
            if (!values.is_array()) Bad(snapshotName + ": 'values' must be a list");
            for (const auto& v : values) {
                if (!v.is_object() || !v.contains("value")) Bad(snapshotName + ": a value needs 'group' and 'value'");
                // Set clamps the value, and a later entry for the same group and parameter
                // replaces an earlier one.
                snapshot->Set(GroupNamed(*mixer, Text(v, "group", snapshotName)), ParameterOf(v, snapshotName),
                              Number(v, "value", 0.f, snapshotName));
            }
        }
    }
    return mixer;
}

namespace detail {

bool RegisterAudioMixerLoader() {
    // The static local makes repeated calls register the loader only once.
    static const bool done = [] {
        Resources::RegisterJsonLoader<AudioMixer>(
            [](const nlohmann::json& json, const std::string& name) { return AudioMixer::FromJson(json, name); }, "AudioMixer");
        return true;
    }();
    return done;
}

}  // namespace detail
}  // namespace engine
