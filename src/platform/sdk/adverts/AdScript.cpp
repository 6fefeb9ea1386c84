/*
 * Decides how the next load or show of a key ends, and fills those answers from a JSON document. A
 * lookup tries the key's queue, then its standing entry, then the default entry, then the built-in
 * values. Configure empties all four maps before parsing, and the parsers treat a member of the
 * wrong type as absent.
 */
#include "platform/sdk/adverts/AdScript.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/engine/Resources.h"

namespace sdk::adverts {
namespace {

constexpr const char* DEFAULT_KEY = "default";

// Integers count as numbers, so 2 gives 2.0 and 0 is kept, while -1, "2" or a missing member gives
// the fallback.
double Seconds(const nlohmann::json& json, const char* name, double fallback) {
    auto found = json.find(name);
    if (found == json.end() || !found->is_number()) return fallback;
    const double value = found->get<double>();
    return std::isfinite(value) && value >= 0 ? value : fallback;
}

template <class T>
T Member(const nlohmann::json& json, const char* name, T fallback) {
    auto found = json.find(name);
    if (found == json.end()) return fallback;
    // The fallback's type picks the check and nothing is converted: for an int, both 1158.0 and
    // "1158" keep the fallback.
    if constexpr (std::is_same_v<T, bool>) {
        return found->is_boolean() ? found->get<bool>() : fallback;
    } else if constexpr (std::is_same_v<T, int>) {
        return found->is_number_integer() ? found->get<int>() : fallback;
    } else {
        return found->is_string() ? found->get<std::string>() : fallback;
    }
}

template <class Script, class Queues, class Standing>
Script Next(const std::string& key, Queues& queued, const Standing& standing) {
    // A queue serves its own key alone, so answers queued under "default" do not reach other keys.
    // A drained queue stays in the map, hence the empty check before front().
    if (auto q = queued.find(key); q != queued.end() && !q->second.empty()) {
        Script next = std::move(q->second.front());
        q->second.pop_front();
        return next;
    }
    if (auto s = standing.find(key); s != standing.end()) return s->second;
    if (auto d = standing.find(DEFAULT_KEY); d != standing.end()) return d->second;
    return Script{};
}

}  // namespace

AdLoadScript AdScript::NextLoad(const std::string& key) { return Next<AdLoadScript>(key, queuedLoads_, loads_); }

AdShowScript AdScript::NextShow(const std::string& key) { return Next<AdShowScript>(key, queuedShows_, shows_); }

AdLoadScript AdScript::ParseLoad(const nlohmann::json& json) {
    AdLoadScript load;
    if (!json.is_object()) return load;
    load.fill = Member(json, "fill", load.fill);
    load.seconds = Seconds(json, "seconds", load.seconds);
    load.errorCode = Member(json, "errorCode", load.errorCode);
    load.error = Member(json, "error", load.error);
    return load;
}

AdShowScript AdScript::ParseShow(const nlohmann::json& json) {
    AdShowScript show;
    if (!json.is_object()) return show;
    // The type is spelled out because the literal would deduce const char*. An unknown word
    // matches none of the tests below and leaves Watch.
    const std::string outcome = Member<std::string>(json, "outcome", "watch");
    if (outcome == "player") show.outcome = AdShowScript::Outcome::Player;
    if (outcome == "closeEarly") show.outcome = AdShowScript::Outcome::CloseEarly;
    if (outcome == "fail") show.outcome = AdShowScript::Outcome::Fail;
    show.seconds = Seconds(json, "seconds", show.seconds);
    show.closeAfter = Seconds(json, "closeAfter", show.closeAfter);
    show.errorCode = Member(json, "errorCode", show.errorCode);
    show.error = Member(json, "error", show.error);
    show.click = Member(json, "click", show.click);
    show.rewardAfterClose = Member(json, "rewardAfterClose", show.rewardAfterClose);
    show.rewardGap = Seconds(json, "rewardGap", show.rewardGap);
    return show;
}

nlohmann::json AdScript::ReadResource(const std::string& path) {
    auto text = engine::Resources::Load<engine::TextAsset>(path);
    return text ? nlohmann::json::parse(text->text(), nullptr, false) : nlohmann::json(nlohmann::json::value_t::discarded);
}

void AdScript::Configure(const nlohmann::json& document) {
    // This drops queued answers too, so queue them after configuring.
    Clear();
    if (!document.is_object()) return;
    for (const auto& [key, entry] : document.items()) {
        if (!entry.is_object()) continue;
        // A "load" that is not an object still stores the built-in values, which hide the default
        // entry for this key. Without a "load" member the key falls through to "default".
        if (auto load = entry.find("load"); load != entry.end()) loads_[key] = ParseLoad(*load);
        if (auto show = entry.find("show"); show != entry.end()) shows_[key] = ParseShow(*show);
    }
}

void AdScript::Clear() {
    loads_.clear();
    shows_.clear();
    queuedLoads_.clear();
    queuedShows_.clear();
}

}  // namespace sdk::adverts
