/*
 * Gives the ads tests doubles for the services the mediators are built on, all driven by hand. The
 * code under test writes into them and the test reads their public fields afterwards: events
 * gather in a vector, saved texts in a map. Time stands still until Advance is called or now is
 * assigned, and a session starts only through Start, so a test decides the order of all three.
 */
#pragma once
// Shared pieces of the ads tests: an analytics hub that records events, a clock the test moves,
// an object store in memory and a session tracker the test starts sessions of.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <functional>
#include <map>
#include <optional>

#include "data/IKLObjectSerializer.h"
#include "engagement/ISession.h"
#include "frame/AnalyticsParameter.h"
#include "frame/ArgumentException.h"
#include "frame/IAnalytics.h"
#include "frame/NativeTimeService.h"

namespace ads_test {

// The parameter an argument failure names, or "none" when the call does not fail.
inline std::string ParamNameOf(const std::function<void()>& call) {
    // Only an ArgumentException is turned into a name. Another exception leaves the helper and
    // fails the test instead of passing as "none".
    try {
        call();
    } catch (const kl::ArgumentException& e) {
        return e.ParamName();
    }
    return "none";
}

class RecordingAnalytics : public kl::IAnalytics {
public:
    struct Event {
        std::string name;
        std::vector<kl::AnalyticsParameter> parameters;

        std::vector<std::string> Keys() const {
            std::vector<std::string> keys;
            for (const auto& p : parameters) keys.push_back(p.Key());
            return keys;
        }
        // The parameter's text, or its number written with ToString; "missing" when absent.
        std::string Value(const std::string& key) const {
            for (const auto& p : parameters)
                if (p.Key() == key)
                    return p.Type() == kl::ParameterType::STRING ? p.StringValue() : p.ToString().substr(key.size() + 1);
            return "missing";
        }
    };

    void SetScreen(const std::string&) override {}
    void SetUserProperty(const std::string&, const std::string&) override {}
    void IncrementUserProperty(const std::string&, int32_t) override {}
    void LogPurchase(const std::string&, float, const std::string&, bool) override {}
    void SendEvent(const std::string& name, const std::vector<kl::AnalyticsParameter>& parameters) override {
        events.push_back({name, parameters});
    }

    // Needs at least one recorded event. The reference lasts only until the next SendEvent, which
    // may move the vector's contents.
    const Event& Last() const { return events.back(); }
    std::vector<Event> events;
};

class FakeTime : public kl::ITimeService {
public:
    kl::DateTime UtcNow() override { return now; }
    void Advance(kl::TimeSpan span) { now = now + span; }
    // A fixed start at noon keeps results independent of when the tests run.
    kl::DateTime now = kl::DateTime::FromUtc(std::chrono::sys_days{std::chrono::year{2024} / 3 / 1} + std::chrono::hours(12));
};

class MemoryObjectStore : public kl::IKLObjectSerializer {
public:
    std::string WriteJson(const kl::KLJson& document) override { return document.dump(); }
    kl::KLJson ReadJson(std::string_view text) override { return kl::KLJson::parse(text); }
    bool SaveText(const std::string& key, const std::string& text) override {
        // Counts calls, so saving an unchanged text is counted too.
        ++saves;
        texts[key] = text;
        return true;
    }
    std::optional<std::string> LoadText(const std::string& key) override {
        auto found = texts.find(key);
        // A key that was not saved gives nullopt, which differs from a saved empty text.
        if (found == texts.end()) return std::nullopt;
        return found->second;
    }
    std::map<std::string, std::string> texts;
    int saves = 0;
};

class FakeSession : public kl::ISession {
public:
    SessionStartEvent& SessionStart() override { return sessionStart; }
    void Start() { sessionStart.Raise(*this, kl::SessionEventArgs{}); }
    SessionStartEvent sessionStart;
};

}  // namespace ads_test
