#pragma once
// Shared pieces of the engagement tests: an analytics hub that records what it is told, an object
// store in memory and a resources folder of the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data/CloudTestSupport.h"
#include "data/IKLObjectSerializer.h"
#include "frame/IAnalytics.h"
#include "platform/engine/Resources.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

namespace engagement_test {

class RecordingAnalytics : public kl::IAnalytics, public kl::IUserPropertyManager {
public:
    struct Event {
        std::string name;
        std::vector<kl::AnalyticsParameter> parameters;
    };
    void SetScreen(const std::string&) override {}
    void SetUserProperty(const std::string& name, const std::string& value) override { properties.emplace_back(name, value); }
    void IncrementUserProperty(const std::string&, int32_t) override {}
    void LogPurchase(const std::string&, float, const std::string&, bool) override {}
    void SendEvent(const std::string& name, const std::vector<kl::AnalyticsParameter>& parameters) override {
        events.push_back({name, parameters});
    }
    std::vector<std::string> EventNames() const {
        std::vector<std::string> names;
        for (const auto& e : events) names.push_back(e.name);
        return names;
    }

    std::vector<Event> events;
    std::vector<std::pair<std::string, std::string>> properties;
};

// The object store in memory (the framework database's store is tested in tests/data).
class MemoryObjectStore : public kl::IKLObjectSerializer {
public:
    std::string WriteJson(const kl::KLJson& document) override { return document.dump(); }
    kl::KLJson ReadJson(std::string_view text) override { return kl::KLJson::parse(text); }
    bool SaveText(const std::string& key, const std::string& text) override {
        texts[key] = text;
        ++saves;
        return true;
    }
    std::optional<std::string> LoadText(const std::string& key) override {
        auto found = texts.find(key);
        if (found == texts.end()) return std::nullopt;
        return found->second;
    }

    std::map<std::string, std::string> texts;
    int saves = 0;
};

// Resource files of the test's own, under the engine's data folder; the resources folder goes
// back to its default with the process state.
inline void UseResources(engine::testing::HeadlessEngine& h, const std::map<std::string, std::string>& files) {
    std::filesystem::path root = h.dataFolder() / "TestResources";
    for (const auto& [path, text] : files) {
        std::filesystem::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    }
    engine::Resources::SetRootFolder(root);
}

// Frames pumped while the workers and the HTTP client finish, and one studio server per suite.
using cloudtest::PumpUntil;
using cloudtest::SharedServer;

}  // namespace engagement_test
