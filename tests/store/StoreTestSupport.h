/*
 * Replaces storage, remote configuration and analytics with objects whose data is public, so a
 * test sets values or refusals first, runs the store code, and then reads what was saved or
 * reported. The three classes share no state and keep everything in memory. Only UseResources
 * touches the disk and process-wide state: it rebuilds a folder and makes it the engine's resource
 * root, so it has to run before the code that loads from there.
 */
#pragma once
// Shared pieces of the store tests (and the store's fuzz target): an object store in memory that
// can refuse writes, a remote configuration with set values, an analytics hub that records, and
// the KLShop assets of a test.

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/IKLObjectSerializer.h"
#include "engagement/IRemoteConfig.h"
#include "frame/IAnalytics.h"
#include "platform/engine/Resources.h"

namespace store_test {

// The object store's primitives over a map. Every write is recorded as one batch of keys.
class MemoryStore : public kl::IKLObjectSerializer {
public:
    std::map<std::string, std::string> texts;
    // One entry per accepted save, in order. A refused save adds nothing, so the size is also the
    // number of saves that succeeded.
    std::vector<std::vector<std::string>> writes;
    bool refuseWrites = false;

    std::string WriteJson(const kl::KLJson& document) override { return document.dump(); }
    kl::KLJson ReadJson(std::string_view text) override { return kl::KLJson::parse(text); }
    // Goes through SaveTexts, so a single save obeys refuseWrites too and is recorded as a batch
    // of one.
    bool SaveText(const std::string& key, const std::string& text) override { return SaveTexts({{key, text}}); }
    bool SaveTexts(const std::vector<std::pair<std::string, std::string>>& entries) override {
        // Refusal comes before the first change, so a refused batch leaves texts and writes
        // exactly as they were.
        if (refuseWrites) return false;
        std::vector<std::string> keys;
        for (const auto& [key, text] : entries) {
            // When a batch names a key twice the later text wins, while the recorded batch lists
            // the key both times.
            texts[key] = text;
            keys.push_back(key);
        }
        writes.push_back(std::move(keys));
        return true;
    }
    std::optional<std::string> LoadText(const std::string& key) override {
        auto found = texts.find(key);
        if (found == texts.end()) return std::nullopt;
        return found->second;
    }
    // Throws when the key was never saved or its text is not JSON, which fails the test at that
    // spot.
    kl::KLJson Json(const std::string& key) const { return kl::KLJson::parse(texts.at(key)); }
    // Counts saves per key across batches: after the batches {a, b} and {a}, the result is 2 for a
    // and 1 for b.
    int WritesOf(const std::string& key) const {
        int n = 0;
        for (const auto& batch : writes)
            for (const auto& k : batch) n += k == key;
        return n;
    }
};

class FakeRemoteConfig : public kl::IRemoteConfig {
public:
    std::map<std::string, std::string> values;
    FinishedInitializationEvent& FinishedInitialization() override { return finished; }
    // A key that was not set reads as an empty string, the same as a key set to empty.
    std::string GetValue(const std::string& key) override {
        auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    }
    std::string GetDefaultValue(const std::string&) override { return {}; }
    using kl::IRemoteConfig::GetValue;

private:
    FinishedInitializationEvent finished;
};

class RecordingAnalytics : public kl::IAnalytics, public kl::IUserPropertyManager {
public:
    struct Event {
        std::string name;
        std::vector<kl::AnalyticsParameter> parameters;
        // The parameter's text, or its number written plainly.
        std::string operator[](const std::string& key) const {
            // The first parameter with the key wins. For numbers the text form is taken to be the
            // key, one separator and the value, so for the key "price" the first 6 characters are
            // cut off.
            for (const auto& p : parameters)
                if (p.Key() == key)
                    return p.Type() == kl::ParameterType::STRING ? p.StringValue() : p.ToString().substr(key.size() + 1);
            // A visible marker, so that an absent parameter cannot pass for an empty one.
            return "<missing>";
        }
    };
    struct Purchase {
        std::string id;
        float amount;
        std::string currency;
    };

    void SetScreen(const std::string&) override {}
    void SetUserProperty(const std::string&, const std::string&) override {}
    void IncrementUserProperty(const std::string& name, int32_t increment) override { increments[name] += increment; }
    void LogPurchase(const std::string& id, float amount, const std::string& currency, bool valid) override {
        // Purchases reported as not valid are dropped, so a test for them expects this list to
        // stay empty.
        if (valid) purchases.push_back({id, amount, currency});
    }
    void SendEvent(const std::string& name, const std::vector<kl::AnalyticsParameter>& parameters) override {
        events.push_back({name, parameters});
    }
    // Returns copies in the order sent, which stay usable when later events make the list grow.
    std::vector<Event> Named(const std::string& name) const {
        std::vector<Event> out;
        for (const auto& e : events)
            if (e.name == name) out.push_back(e);
        return out;
    }

    std::vector<Event> events;
    std::vector<Purchase> purchases;
    std::map<std::string, int> increments;
};

// A resources folder of the test's own, holding the given files (path under the folder, text).
inline void UseResources(const std::filesystem::path& folder, const std::map<std::string, std::string>& files) {
    // Clears what an earlier call or run left, so only the given files can be found. The folder's
    // whole content is lost.
    std::filesystem::remove_all(folder);
    for (const auto& [path, text] : files) {
        std::filesystem::create_directories((folder / path).parent_path());
        // The temporary stream closes at the end of the statement, so each file is fully written
        // before the folder becomes the root.
        std::ofstream(folder / path) << text;
    }
    engine::Resources::SetRootFolder(folder);
}

}  // namespace store_test
