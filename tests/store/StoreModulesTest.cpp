// The store's modules in the hub's table, with the shipped configuration: a premium pack bought
// through the stand-in store lands in the outbox credit and is saved before the answer.

#include <gtest/gtest.h>

#include <optional>

#include "data/KLObjectSerializer.h"
#include "frame/DevTools.h"
#include "game/GameArguments.h"
#include "hub/HubTestSupport.h"
#include "hub/KLApp.h"
#include "hub/KLArguments.h"
#include "platform/async/WorkerPool.h"
#include "platform/engine/SceneManager.h"
#include "platform/sdk/iap/PurchaseService.h"
#include "store/ICredits.h"
#include "store/IDevCredits.h"
#include "store/IShop.h"

namespace {

// Held at namespace scope because Boot is created without constructor arguments and has to find
// these in Start. The fixture's constructor fills it before a scene can load, and its destructor
// lets it go.
std::shared_ptr<kl::KLArguments> g_arguments;

class Boot final : public engine::Behaviour {
public:
    void Start() override { kl::KLApp::Initialize(g_arguments); }
};

// Registers two scenes for each test but loads neither; a test has to call Start and check its
// result before it asks KLApp for a module.
class StoreModulesThreads : public hub_test::HubFixture {
protected:
    StoreModulesThreads() {
        g_arguments = game::MakeGameArguments("Assets/Scenes/First.moxel");
        // Added first, so that LoadScene(0) brings up Boot, whose Start is what initializes the
        // frame.
        engine::SceneManager::AddToBuild("Assets/Scenes/KLInitialization.moxel",
                                         [] { engine::GameObject::Create("Boot")->AddComponent<Boot>(); });
        engine::SceneManager::AddToBuild("Assets/Scenes/First.moxel", [] { engine::GameObject::Create("First"); });
    }
    ~StoreModulesThreads() override { g_arguments.reset(); }

    bool Start() {
        engine::SceneManager::LoadScene(0);
        // Waiting for the workers before each step lets background work finish, so the coming
        // frame can pick it up. After 120 frames without success the loop gives up and the result
        // is false, not a hang.
        for (int i = 0; i < 120 && !kl::KLApp::IsInitialized(); ++i) {
            async::WorkerPool::Shared().WaitIdle();
            h().Step();
        }
        return kl::KLApp::IsInitialized();
    }
};

TEST_F(StoreModulesThreads, APremiumPackBoughtInTheStoreIsInTheOutboxAndSaved) {
    ASSERT_TRUE(Start());
    kl::ICredits* credits = kl::KLApp::Credits();
    kl::IShop* shop = kl::KLApp::Shop();
    ASSERT_NE(credits, nullptr);
    ASSERT_NE(shop, nullptr);
    ASSERT_NE(kl::KLApp::IAP(), nullptr);
    // The developer tools must reach the very same credits object, not a second one with its own
    // balances.
    EXPECT_EQ(static_cast<kl::ICredits*>(kl::KLApp::DevTools()->Credits()), credits);
    EXPECT_EQ(credits->GetCreditValue("UnsyncedPremiumPacks"), 0);

    auto pack = shop->GetProduct("premium_pack_1");
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->IAPPrice(), "$0.99");
    EXPECT_EQ(pack->CreditsToReceive().At("UnsyncedPremiumPacks"), 1);

    // Stays empty until the callback runs, which tells "no answer yet" from a refused purchase.
    std::optional<bool> answer;
    // Queued before the purchase starts, so the outcome is waiting when the store comes to need
    // it.
    sdk::iap::PurchaseService::QueueOutcome(sdk::iap::PurchaseService::Outcome::Approve);
    shop->BuyWithIAP(pack, [&](bool ok, kl::PurchaseFailureReason) {
        answer = ok;
        // Saved before the answer: a crash from here on loses nothing.
        auto saved = kl::KLObjectSerializer::Instance().LoadText("_KLCreditManager");
        EXPECT_EQ(saved, R"({"UnsyncedPremiumPacks":1.0})");
    });
    h().RunUntil([&] { return answer.has_value(); }, 10);
    EXPECT_EQ(answer, true);
    EXPECT_EQ(credits->GetCreditValue("UnsyncedPremiumPacks"), 1);

    // A restart of the frame starts the same modules again from what was saved.
    kl::KLApp::Reset();
    // No scene is loaded by the test here: the reset itself has to lead back to an initialized
    // frame within 120 steps.
    for (int i = 0; i < 120 && !kl::KLApp::IsInitialized(); ++i) {
        async::WorkerPool::Shared().WaitIdle();
        h().Step();
    }
    ASSERT_TRUE(kl::KLApp::IsInitialized());
    // Both modules are asked for again, since the pointers taken before the reset belong to the
    // earlier start.
    EXPECT_EQ(kl::KLApp::Credits()->GetCreditValue("UnsyncedPremiumPacks"), 1);
    EXPECT_EQ(kl::KLApp::Shop()->GetProduct("premium_pack_1")->PurchaseCount(), 1);
}

}  // namespace
