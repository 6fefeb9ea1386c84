#pragma once
// Shared pieces of the hub tests: a fixture that gives each test a fresh engine and forgets the
// hub's process-wide state around it, and a module that records what it is told.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engagement/Install.h"
#include "engagement/KLFirebase.h"
#include "frame/BuildConfig.h"
#include "frame/IKLAppComponent.h"
#include "frame/MoxelMainThread.h"
#include "hub/KLApp.h"
#include "platform/async/WorkerPool.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/sdk/SdkCallbacks.h"
#include "platform/sdk/appsflyer/AppsFlyer.h"
#include "platform/sdk/facebook/FB.h"
#include "platform/sdk/firebase/Crashlytics.h"
#include "platform/sdk/firebase/FirebaseAnalytics.h"
#include "platform/sdk/firebase/FirebaseApp.h"

namespace hub_test {

inline void ResetProcessState() {
    async::WorkerPool::Shared().WaitIdle();
    kl::KLApp::ResetForTests();
    kl::KLFirebase::ResetForTests();
    kl::Install::ResetForTests();
    sdk::firebase::FirebaseApp::ResetForTests();
    sdk::firebase::FirebaseAnalytics::ResetForTests();
    sdk::firebase::Crashlytics::ResetForTests();
    sdk::facebook::FB::ResetForTests();
    sdk::appsflyer::AppsFlyer::ResetForTests();
    sdk::SdkCallbacks::ResetForTests();
}

class HubFixture : public ::testing::Test {
protected:
    HubFixture() {
        ResetProcessState();
        // Start-up asks the studio server (remote values); these tests have none and never leave
        // the machine, so every such call fails at once, with no network.
        kl::BuildConfig::SetServerAddressOverride("offline:");
    }
    ~HubFixture() override {
        engine_.reset();
        ResetProcessState();
        kl::BuildConfig::ClearServerAddressOverride();
    }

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
