#pragma once
// Shared pieces of the hub tests: a fixture that gives each test a fresh engine, and a module that
// records what it is told.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/BuildConfig.h"
#include "frame/IKLAppComponent.h"
#include "hub/KLApp.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

namespace hub_test {

// Each test gets a fresh engine; the test main forgets the process-wide state around it.
class HubFixture : public ::testing::Test {
protected:
    HubFixture() { StayOffline(); }

    // Start-up asks the studio server (remote values); these tests have none and never leave
    // the machine, so every such call fails at once, with no network. A test that forgets the
    // process state (a new process) calls this again.
    static void StayOffline() { kl::BuildConfig::SetServerAddressOverride("offline:"); }

    engine::testing::HeadlessEngine& h() { return *engine_; }

    engine::LogCapture log_;
    std::unique_ptr<engine::testing::HeadlessEngine> engine_ = std::make_unique<engine::testing::HeadlessEngine>();
};

// Writes "<name>.<call>" into a shared journal.
class JournalModule : public kl::IKLAppComponent {
public:
    JournalModule(std::string name, std::vector<std::string>& journal) : name_(std::move(name)), journal_(journal) {}

    void Initialize() override {
        Note("Initialize");
        if (failInitialize) throw std::runtime_error("init broke");
    }
    void Shutdown() override { Note("Shutdown"); }
    void NotifyAppPause() override {
        Note("Pause");
        if (failPause) throw std::runtime_error("pause broke");
    }
    void NotifyAppResume() override { Note("Resume"); }
    void NotifyGotFocus() override { Note("GotFocus"); }
    void NotifyLostFocus() override { Note("LostFocus"); }
    void ForcePersist() override { Note("ForcePersist"); }
    bool Initialized() const override { return ready; }

    bool ready = true;
    bool failInitialize = false;
    bool failPause = false;

private:
    void Note(const char* call) { journal_.push_back(name_ + "." + call); }
    std::string name_;
    std::vector<std::string>& journal_;
};

}  // namespace hub_test
