// A store purchase killed at every step, from the store's charge to the end of its bookkeeping:
// after the next launch the player holds the purchase's credits exactly once and the store holds
// nothing unfinished.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "StoreTestSupport.h"
#include "data/KLObjectSerializer.h"
#include "data/LibraryDatabase.h"
#include "frame/BuildConfig.h"
#include "frame/KLTimer.h"
#include "hub/KLApp.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Application.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/sdk/iap/PurchaseService.h"
#include "store/CreditManager.h"
#include "store/MoxelIAPManager.h"
#include "store/ShopAnalytics.h"
#include "store/ShopManager.h"

namespace {

namespace fs = std::filesystem;
using engine::testing::HeadlessEngine;
using sdk::iap::PurchaseService;

// Buys a pack in a forked child that kills itself at the n-th crash point, then starts the store
// again in the parent on the same data folder and checks what the player holds. Crash points come
// from the purchase service, from both sides of each save and from each credit change, and one
// counter runs through them all. The test raises n until a child gets through the whole purchase
// alive. The data folder is all that passes from the child to the parent.
const char* CREDITS = R"({"$type": "KLCreditConfig", "credits": [
    {"Name": "Coins", "Value": 0}, {"Name": "Packs", "Value": 0, "SaveAtOnce": true}]})";
const char* PRODUCTS = R"({"$type": "KLProductConfig", "products": [
    {"productType": "KLConsumable", "Name": "pack", "isIap": true,
     "creditsToReceive": [{"Name": "Packs", "Value": 3}], "bonusToReceive": [{"Name": "Coins", "Value": 5}],
     "storeInfo": {"DefaultStoreID": "com.example.pack"}}]})";

// Set only in the child, after the fork. In the parent it stays empty, so the same launch code
// runs there without being killed.
std::function<void(std::string_view)> g_crashPoint;

void CrashPoint(std::string_view step) {
    if (g_crashPoint) g_crashPoint(step);
}

// The framework's object store, with a crash point on each side of every write.
class CrashingStore final : public kl::IKLObjectSerializer {
public:
    std::string WriteJson(const kl::KLJson& document) override { return Real().WriteJson(document); }
    kl::KLJson ReadJson(std::string_view text) override { return Real().ReadJson(text); }
    // Goes through SaveTexts so that a single write passes the same two crash points.
    bool SaveText(const std::string& key, const std::string& text) override { return SaveTexts({{key, text}}); }
    bool SaveTexts(const std::vector<std::pair<std::string, std::string>>& entries) override {
        // A kill here loses the whole write; a kill at the second point leaves it on disk although
        // the caller never heard of it.
        CrashPoint("saving");
        const bool saved = Real().SaveTexts(entries);
        CrashPoint("saved");
        return saved;
    }
    std::optional<std::string> LoadText(const std::string& key) override { return Real().LoadText(key); }

private:
    static kl::KLObjectSerializer& Real() { return kl::KLObjectSerializer::Instance(); }
};

// The defaults are values no finished launch should give, so a field left unset fails the checks.
struct Outcome {
    double packs = -1;
    double coins = -1;
    int count = -1;
    std::size_t unfinished = 99;
    bool answered = false;
};

// One launch of the store on the data folder: its modules start, the store delivers what it
// holds, and when asked a pack is bought; then the application quits.
Outcome Launch(const fs::path& dataFolder, bool buy) {
    // The data must outlive the engine, because the next launch reads what this one left; hence no
    // temporary folder.
    HeadlessEngine h(HeadlessEngine::Options{.temporaryDataFolder = false});
    engine::Application::SetPersistentDataPath(dataFolder.string());
    engine::Resources::SetRootFolder(dataFolder / "resources");
    kl::BuildConfig::SetCurrent(std::make_shared<const kl::BuildConfig>(kl::BuildConfig::FromJson({{"store", "Google"}})));
    // The id equals the DefaultStoreID in PRODUCTS, which ties the service's product to pack.
    PurchaseService::SetCatalogue(
        {{"com.example.pack", sdk::iap::ProductType::Consumable, "Pack", "R$ 4,99", 4.99, "BRL", true}});
    CrashingStore store;
    auto hub = std::make_shared<store_test::RecordingAnalytics>();
    auto analytics = std::make_shared<kl::ShopAnalytics>(hub);
    auto wallet = std::make_shared<kl::CreditManager>(store, nullptr, kl::KLTimer::SharedInstance(), analytics);
    auto adapter = std::make_shared<kl::MoxelIAPManager>(analytics, kl::MoxelIAPManager::Collaborators{nullptr, hub, hub});
    auto shop = std::make_shared<kl::ShopManager>(adapter, wallet, store);
    kl::KLApp::Services().credits = wallet;
    kl::KLApp::Services().iap = adapter;
    // A purchase of pack passes this point twice, once for Packs and once for its Coins bonus.
    wallet->CreditChangedEvent().Subscribe([](const std::string&) { CrashPoint("credited"); });
    wallet->Initialize();
    adapter->Initialize();
    shop->Initialize();
    // Gives the store time to deliver what an earlier launch left unfinished, before anything is
    // bought or read.
    h.Step(3);

    Outcome outcome;
    if (buy) {
        // Queued before the purchase, so the approval is ready when the request reaches the
        // service.
        PurchaseService::QueueOutcome(PurchaseService::Outcome::Approve);
        shop->BuyWithIAP(shop->GetProduct("pack"), [&](bool ok, kl::PurchaseFailureReason) { outcome.answered = ok; });
        h.Step(3);
    }
    outcome.packs = wallet->GetCreditValue("Packs");
    outcome.coins = wallet->GetCreditValue("Coins");
    outcome.count = shop->GetProduct("pack")->PurchaseCount();
    outcome.unfinished = PurchaseService::Transactions().size();
    // The modules stop in the reverse of the order in which they were initialized.
    shop->Shutdown();
    adapter->Shutdown();
    wallet->Shutdown();
    // The parent launches more than once in one process, so the database object must not carry
    // over into the next launch.
    if (auto* db = engine::FindObjectOfType<kl::LibraryDatabase>(true)) engine::DestroyImmediate(db->gameObject());
    kl::BuildConfig::SetCurrent(nullptr);
    return outcome;
}

// Buys in a child process killed at its n-th crash point. True when it was killed there.
bool BuyKilledAt(int n, const fs::path& dataFolder) {
    pid_t child = fork();
    if (child == 0) {
        int reached = 0;
        g_crashPoint = [&](std::string_view) {
            // SIGKILL cannot be caught, so no destructor or final save runs and the disk stays as
            // it was at that step.
            if (++reached == n) ::kill(::getpid(), SIGKILL);
        };
        PurchaseService::SetCrashPointForTests(g_crashPoint);
        try {
            engine::LogCapture quiet;
            Launch(dataFolder, true);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) return true;
    // Exit code 0 means the purchase ended before the n-th point; 3 means an exception escaped
    // from the launch.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed";
    return false;
}

TEST(StoreCrash, AKilledPurchaseIsCreditedExactlyOnceAfterTheNextLaunch) {
    // Has no fixed end, since the number of crash points is only known once a child survives.
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed at crash point " + std::to_string(n));
        const fs::path folder =
            fs::temp_directory_path() / ("kl-store-crash-" + std::to_string(::getpid()) + "-" + std::to_string(n));
        fs::remove_all(folder);
        store_test::UseResources(folder / "resources", {{"KLShop/Credits.json", CREDITS}, {"KLShop/Products.json", PRODUCTS}});
        const bool killed = BuyKilledAt(n, folder);
        // Both launches below run in this process, so its global state is reset to imitate a fresh
        // start.
        base::ResetProcessState();
        engine::LogCapture log;
        const Outcome next = Launch(folder, false);
        EXPECT_EQ(next.packs, 3);
        EXPECT_EQ(next.count, 1);
        EXPECT_EQ(next.unfinished, 0u);
        // The bonus of 5 may be missing, as it is for a restored delivery, but it must not come
        // twice or in part.
        EXPECT_TRUE(next.coins == 0 || next.coins == 5) << next.coins;
        for (const auto& line : log.Lines())
            if (line.type == engine::LogType::Error) ADD_FAILURE() << line.message;
        // And once more: nothing comes twice.
        base::ResetProcessState();
        EXPECT_EQ(Launch(folder, false).packs, 3);
        base::ResetProcessState();
        fs::remove_all(folder);
        // A surviving child means that n is one past the last crash point, so 9 asks for at least
        // eight points that did kill.
        if (!killed) {
            // approved, delivering, saving, saved, credited (twice), answered, finished, and the
            // quit's saves: every step of the purchase was a kill point.
            EXPECT_GE(n, 9);
            break;
        }
        // Stops the loop if the children never get through a purchase.
        ASSERT_LT(n, 30);
    }
}

}  // namespace
