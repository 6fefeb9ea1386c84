// Reads arbitrary bytes as the store's saved state: the wallet's balances (also as the remote
// defaults) and the shop's purchase counts and delivered transactions. Loading must never throw;
// every balance and count taken must be a finite amount of 0 or more, and what is saved again
// must read back the same.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "../store/StoreTestSupport.h"
#include "platform/engine/Log.h"
#include "store/CreditManager.h"
#include "store/ShopManager.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// A store that sells nothing. The two events are real members because the interface hands them out
// by reference; nothing here raises them, so no purchase can change the counts while the shop is
// checked.
class NoStore final : public kl::IIAPManager {
public:
    PurchaseSucceededEvent& PurchaseSucceeded() override { return succeeded; }
    PurchaseFailedEvent& PurchaseFailed() override { return failed; }
    std::string GetProductLocalizedPrice(const kl::KLProduct&) override { return {}; }
    void RestorePurchases(std::function<void(bool)>) override {}
    void BuyProduct(const std::string&) override {}
    void InitializeProducts(const std::vector<std::shared_ptr<kl::KLProductProtected>>&) override {}

private:
    PurchaseSucceededEvent succeeded;
    PurchaseFailedEvent failed;
};

// One wallet reads the text as both its saved and its remote balances, then writes its state over
// the text in the same store. A second wallet reads that back without a remote, so only the saved
// text can shape what it writes.
void CheckWallet(const std::string& text) {
    store_test::MemoryStore store;
    store.texts[kl::CreditManager::PERSISTENT_CREDITS_KEY] = text;
    auto remote = std::make_shared<store_test::FakeRemoteConfig>();
    remote->values[kl::CreditManager::REMOTE_CONFIG_CREDITS_KEY] = text;
    kl::CreditManager wallet(store, remote, nullptr, nullptr);
    wallet.Initialize();
    for (const std::string& name : wallet.CreditKeys()) {
        const double balance = wallet.GetCreditValue(name);
        // Infinity would pass the comparison with 0, so finiteness is tested as well.
        Check(std::isfinite(balance) && balance >= 0);
    }
    wallet.ForcePersist();
    const std::string saved = store.texts.at(kl::CreditManager::PERSISTENT_CREDITS_KEY);
    kl::CreditManager again(store, nullptr, nullptr, nullptr);
    again.Initialize();
    again.ForcePersist();
    Check(store.texts.at(kl::CreditManager::PERSISTENT_CREDITS_KEY) == saved);
}

void CheckShop(const std::string& text) {
    store_test::MemoryStore store;
    // Both keys get the same text although they are saved in different shapes, an object of counts
    // and an array of deliveries.
    store.texts[kl::ShopManager::PERSISTENT_PURCHASE_COUNT] = text;
    store.texts[kl::ShopManager::PERSISTENT_DELIVERED_PURCHASES] = text;
    store_test::MemoryStore walletStore;
    auto wallet = std::make_shared<kl::CreditManager>(walletStore, nullptr, nullptr, nullptr);
    kl::ShopManager shop(std::make_shared<NoStore>(), wallet, store);
    shop.Initialize();
    for (const auto& product : shop.Products()) Check(product->PurchaseCount() >= 0);
    shop.ForcePersist();
    // Unparsable output makes parse throw, and nothing here catches it, so that too ends the run
    // as a failure.
    const kl::KLJson counts = kl::KLJson::parse(store.texts.at(kl::ShopManager::PERSISTENT_PURCHASE_COUNT));
    Check(counts.is_object());
    // The type is tested first because get would throw on a string.
    for (const auto& [name, count] : counts.items()) Check(count.is_number_integer() && count.get<std::int64_t>() >= 0);
    Check(kl::KLJson::parse(store.texts.at(kl::ShopManager::PERSISTENT_DELIVERED_PURCHASES)).is_array());
    shop.Shutdown();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A static initialiser runs once per process, so the log is silenced at the first input only.
    static const bool quiet = [] {
        engine::Log::SetLevel(engine::LogLevel::None);
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckWallet(text);
    CheckShop(text);
    return 0;
}
