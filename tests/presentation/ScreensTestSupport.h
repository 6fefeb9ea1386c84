#pragma once
// Shared pieces of the screen tests: a fixture with a fresh headless engine and the hub's
// process-wide state forgotten around it, and a loading screen that records its calls.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hub/KLApp.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "presentation/LoadingScreenBase.h"

namespace screens_test {

class ScreensFixture : public ::testing::Test {
protected:
    engine::testing::HeadlessEngine& h() { return *engine_; }

    engine::LogCapture log_;
    std::unique_ptr<engine::testing::HeadlessEngine> engine_ = std::make_unique<engine::testing::HeadlessEngine>();
};

struct ScreenJournal {
    int shows = 0;
    int hides = 0;
};

class RecordingScreen : public kl::LoadingScreenBase {
public:
    explicit RecordingScreen(ScreenJournal* journal) : journal_(journal) {}
    void Show() override { ++journal_->shows; }
    void Hide() override {
        ++journal_->hides;
        LoadingScreenBase::Hide();
    }

private:
    ScreenJournal* journal_;
};

inline std::shared_ptr<engine::Prefab> RecordingTemplate(std::string name, ScreenJournal* journal) {
    return engine::Prefab::Create(name, [name, journal](const engine::PrefabContext&) {
        engine::GameObject* root = engine::GameObject::Create(name);
        root->AddComponent<RecordingScreen>(journal);
        return root;
    });
}

}  // namespace screens_test
