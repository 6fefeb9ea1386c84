#pragma once
// Shared pieces of the debug overlay and widget tests: a fresh engine per test with the hub's,
// the overlay's and the interaction lock's process-wide state forgotten around it, and a build
// configuration chosen by the test.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "frame/BuildConfig.h"
#include "frame/KLDebug.h"
#include "hub/KLApp.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/ui/Text.h"
#include "presentation/BuildInfoUI.h"
#include "presentation/KLDebugUI.h"
#include "presentation/KLInteractionLib.h"

namespace debugui_test {

struct ConfigFlags {
    bool debugLogs = true;
    bool debugTools = true;
};

inline std::shared_ptr<const kl::BuildConfig> UseConfig(ConfigFlags flags = {}) {
    nlohmann::json json = {{"$type", "BuildConfig"},
                           {"buildString", "Sticker Album 9.9.9 (test)"},
                           {"debugLogs", flags.debugLogs},
                           {"debugTools", flags.debugTools},
                           {"gameBuildKey", "build-key-not-for-the-screen"},
                           {"appsFlyerKey", "appsflyer-key-not-for-the-screen"}};
    auto config = std::make_shared<const kl::BuildConfig>(kl::BuildConfig::FromJson(json, "TestBuildConfig"));
    kl::BuildConfig::SetCurrent(config);
    return config;
}

class EngineFixture : public ::testing::Test {
protected:
    engine::testing::HeadlessEngine& h() { return *engine_; }

    engine::LogCapture log_;
    std::unique_ptr<engine::testing::HeadlessEngine> engine_ = std::make_unique<engine::testing::HeadlessEngine>();
};

// The text of a child found by path, or "" when missing.
inline std::string TextAt(engine::GameObject* root, const char* path) {
    engine::Transform* t = root ? root->transform()->Find(path) : nullptr;
    auto* text = t ? t->gameObject()->GetComponent<engine::Text>() : nullptr;
    return text ? text->text() : std::string();
}

}  // namespace debugui_test
