/*
 * Simulates a store: it sells catalogue products, signs receipts with a key of its own and keeps
 * transactions in the data folder, so that unfinished purchases survive a restart. Initialize
 * matches the configured products with the catalogue, makes a Controller and redelivers what is
 * unfinished. A purchase runs from InitiatePurchase through a queued outcome or the dialog to
 * Answer, Approve and Deliver, which passes it to the listener and finishes it if the listener
 * says Complete. All of it shares the one ServiceState behind S(), which has no lock, and listener
 * calls run from functions posted to SdkCallbacks.
 */
#include "platform/sdk/iap/PurchaseService.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "platform/base/AtomicFile.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/sdk/SdkCallbacks.h"
#include "platform/sdk/iap/PurchaseDialog.h"
#include "platform/sdk/iap/ReceiptValidator.h"

namespace sdk::iap {
namespace {

namespace fs = std::filesystem;
using Transaction = PurchaseService::Transaction;

constexpr const char* TRANSACTIONS_FILE = "transactions.json";
// Holds the raw private key bytes. Receipts signed with this key verify against LicenseKey only
// while the file stays the same.
constexpr const char* KEY_FILE = "store.key";

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct KeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// Gives two upper-case digits per byte, high half first: the byte 175 becomes AF, and 12 bytes
// make 24 characters. Throws when the generator fails, so an id is never built from the
// zero-filled buffer.
std::string RandomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size())) != 1)
        throw std::runtime_error("no random bytes");
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : raw) {
        out.push_back(DIGITS[c >> 4]);
        out.push_back(DIGITS[c & 15]);
    }
    return out;
}

Key NewKey() {
    std::unique_ptr<EVP_PKEY_CTX, KeyContextFree> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* key = nullptr;
    // The checks run left to right, so a context that could not be made is not used by the later
    // calls. The new key belongs to the caller through the returned Key.
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &key) != 1)
        throw std::runtime_error("cannot make the store's key");
    return Key(key);
}

// An Ed25519 private key is 32 raw bytes. The length goes in as the buffer's capacity and comes
// back as the number of bytes written.
std::string RawPrivate(EVP_PKEY* key) {
    std::string raw(32, '\0');
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_private_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1)
        throw std::runtime_error("cannot read the store's key");
    raw.resize(length);
    return raw;
}

std::string RawPublic(EVP_PKEY* key) {
    std::string raw(32, '\0');
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1)
        throw std::runtime_error("cannot read the store's key");
    raw.resize(length);
    return raw;
}

// Gives an empty Key when OpenSSL refuses the bytes, for instance when there are not exactly 32 of
// them. StoreKey depends on that to notice a damaged key file.
Key KeyFromRaw(const std::string& raw) {
    return Key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw.data()), raw.size()));
}

// Ed25519 hashes internally, so no digest is named and the whole message is signed in one call.
// The signature is 64 bytes.
std::string Sign(EVP_PKEY* key, const std::string& message) {
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
        throw std::runtime_error("cannot sign a receipt");
    signature.resize(length);
    return signature;
}

// A file that cannot be opened reads as empty text; callers that care check for existence first or
// reject the empty content.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// These words go into the transactions file and EnsureLoaded compares against them, so a change
// here must be made there too or saved states would be read back as unfinished.
const char* StateName(Transaction::State state) {
    switch (state) {
        case Transaction::State::Deferred:
            return "deferred";
        case Transaction::State::Unfinished:
            return "unfinished";
        case Transaction::State::Finished:
            return "finished";
    }
    return "unfinished";
}

class Controller;

// Everything the simulated store remembers, in one object so that a reset can replace it whole.
// The listener is held weakly: the application owns it, and once it is gone deliveries and
// failures are dropped.
struct ServiceState {
    std::weak_ptr<IStoreListener> listener;
    // Unset means the resource has not been looked at yet; a set but empty list means the store
    // sells nothing and is not loaded again.
    std::optional<std::vector<PurchaseService::CatalogueProduct>> catalogue;
    // Prepared answers, used first in, first out, one for each purchase that reaches the asking
    // step. While any are left, the dialog is not shown.
    std::deque<std::pair<PurchaseService::Outcome, PurchaseFailureReason>> outcomes;
    std::optional<InitializationFailureReason> failInitialization;
    bool failRestore = false;
    std::function<void(std::string_view)> crashPoint;
    // Controllers stay alive while the process may hold references to them.
    std::vector<std::shared_ptr<Controller>> controllers;
    // The controller of the latest successful initialisation, through which deliveries and
    // failures find their Product.
    std::shared_ptr<Controller> controller;
    // The data folder whose store state is loaded.
    std::string loadedFolder;
    // Deferred, unfinished and finished purchases in the order they were made. A consumable leaves
    // the list when it is finished; a non-consumable stays as proof of ownership.
    std::vector<Transaction> transactions;
    // Every receipt issued in this process, for replays.
    std::map<std::string, Transaction> issued;
    Key key;
    // True from an accepted InitiatePurchase until Answer runs, so only one purchase can wait for
    // the player at a time.
    bool awaitingPlayer = false;
};

ServiceState& S() {
    static ServiceState state;
    return state;
}

// Lets a hook interrupt the flow at a named step: approved, delivering, answered or finished. The
// calls sit between the saves and the listener call, which is where an interruption changes what
// the next start finds.
void CrashPoint(std::string_view step) {
    if (S().crashPoint) S().crashPoint(step);
}

fs::path StateFolder() { return fs::path(engine::Application::persistentDataPath()) / PurchaseService::STATE_FOLDER; }

// Rewrites the whole list each time. A failed write is only logged: this run goes on with the list
// in memory, while the next one starts from whatever the file last held.
void SaveTransactions() {
    nlohmann::json list = nlohmann::json::array();
    for (const Transaction& t : S().transactions) {
        list.push_back({{"transactionId", t.transactionId},
                        {"productId", t.productId},
                        {"type", ToString(t.type)},
                        {"state", StateName(t.state)},
                        {"receipt", t.receipt}});
    }
    auto written = base::WriteFileAtomically(StateFolder() / TRANSACTIONS_FILE, nlohmann::json{{"transactions", list}}.dump(),
                                             {.ownerOnly = true, .createFolders = true});
    if (!written) engine::Log::Error("[PurchaseService] cannot save the store's transactions: " + written.Error());
}

// The store's state belongs to the data folder; a new folder (another test, another install)
// starts from its own file.
void EnsureLoaded() {
    ServiceState& s = S();
    const std::string folder = engine::Application::persistentDataPath();
    if (s.loadedFolder == folder) return;
    // Noted before the file is read, so that a missing or damaged file is dealt with once and does
    // not clear the list again at each later call.
    s.loadedFolder = folder;
    s.transactions.clear();
    // The key belongs to the folder as well; StoreKey loads or makes the one for the new folder
    // when it is first needed.
    s.key.reset();
    const fs::path file = StateFolder() / TRANSACTIONS_FILE;
    if (!fs::exists(file)) return;
    // With exceptions turned off, text that does not parse gives a discarded document, which the
    // next check catches.
    nlohmann::json document = nlohmann::json::parse(ReadFile(file), nullptr, false);
    if (document.is_discarded() || !document.contains("transactions") || !document["transactions"].is_array()) {
        engine::Log::Error("[PurchaseService] the store's transactions do not read; starting without them");
        return;
    }
    for (const auto& entry : document["transactions"]) {
        // Each entry is read on its own, so one that lacks a member or has a wrong type is skipped
        // and the others are kept.
        try {
            Transaction t;
            t.transactionId = entry.at("transactionId").get<std::string>();
            t.productId = entry.at("productId").get<std::string>();
            t.type =
                entry.at("type").get<std::string>() == "NonConsumable" ? ProductType::NonConsumable : ProductType::Consumable;
            const std::string state = entry.at("state").get<std::string>();
            // A word that is not recognised counts as unfinished, so the purchase is delivered
            // again and not silently taken as done.
            t.state = state == "deferred"   ? Transaction::State::Deferred
                      : state == "finished" ? Transaction::State::Finished
                                            : Transaction::State::Unfinished;
            t.receipt = entry.at("receipt").get<std::string>();
            s.transactions.push_back(std::move(t));
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("[PurchaseService] skipping a transaction that does not read: ") + e.what());
        }
    }
}

// Loads the folder's key on first use, or makes and saves one. The pointer stays owned by the
// state and is good until the folder changes or the state is reset.
EVP_PKEY* StoreKey() {
    ServiceState& s = S();
    EnsureLoaded();
    if (s.key) return s.key.get();
    const fs::path file = StateFolder() / KEY_FILE;
    if (fs::exists(file)) {
        s.key = KeyFromRaw(ReadFile(file));
        if (s.key) return s.key.get();
        engine::Log::Error("[PurchaseService] the store's key does not read; making a new one");
    }
    // Receipts signed with an earlier key do not verify against the new one. If saving fails, the
    // key still serves this run.
    s.key = NewKey();
    auto written = base::WriteFileAtomically(file, RawPrivate(s.key.get()), {.ownerOnly = true, .createFolders = true});
    if (!written) engine::Log::Error("[PurchaseService] cannot save the store's key: " + written.Error());
    return s.key.get();
}

std::vector<PurchaseService::CatalogueProduct>& Catalogue() {
    ServiceState& s = S();
    if (s.catalogue) return *s.catalogue;
    // The empty list is put in place before loading, so a missing or unreadable resource is
    // reported once and not tried again.
    s.catalogue.emplace();
    auto asset = engine::Resources::Load<engine::TextAsset>(PurchaseService::CATALOGUE_RESOURCE);
    if (!asset) {
        engine::Log::Warning("[PurchaseService] no store catalogue; the store sells nothing");
        return *s.catalogue;
    }
    nlohmann::json document = nlohmann::json::parse(asset->text(), nullptr, false);
    if (document.is_discarded() || !document.contains("products") || !document["products"].is_array()) {
        engine::Log::Error("[PurchaseService] the store catalogue does not read; the store sells nothing");
        return *s.catalogue;
    }
    for (const auto& entry : document["products"]) {
        try {
            PurchaseService::CatalogueProduct p;
            p.id = entry.at("id").get<std::string>();
            // Type, title and availability may be left out: the entry is then a consumable, titled
            // with its id and available. The id and the price members are required, and without
            // them the entry is skipped.
            p.type = entry.value("type", std::string("Consumable")) == "NonConsumable" ? ProductType::NonConsumable
                                                                                       : ProductType::Consumable;
            p.title = entry.value("title", p.id);
            p.priceString = entry.at("priceString").get<std::string>();
            p.price = entry.at("price").get<double>();
            p.currencyCode = entry.at("currencyCode").get<std::string>();
            p.available = entry.value("available", true);
            s.catalogue->push_back(std::move(p));
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("[PurchaseService] skipping a catalogue entry that does not read: ") + e.what());
        }
    }
    return *s.catalogue;
}

// Looks up by the store's id, not the application's. The pointer leads into the catalogue and is
// lost when SetCatalogue or a reset replaces it, so code that waits for an answer takes a copy.
const PurchaseService::CatalogueProduct* CatalogueEntry(const std::string& storeId) {
    for (const auto& p : Catalogue())
        if (p.id == storeId) return &p;
    return nullptr;
}

// The pointer leads into a vector, so it must not be used after a transaction has been added or
// erased.
Transaction* FindTransaction(const std::string& id) {
    for (Transaction& t : S().transactions)
        if (t.transactionId == id) return &t;
    return nullptr;
}

// Unfinished purchases count as owned because they are already paid for; deferred ones do not,
// since they may still be refused.
bool Owns(const std::string& storeId) {
    for (const Transaction& t : S().transactions)
        if (t.productId == storeId && t.type == ProductType::NonConsumable && t.state != Transaction::State::Deferred)
            return true;
    return false;
}

// The payload is put into the receipt as a string, not as nested JSON, because the signature
// covers its exact bytes and writing it out again could alter them. The key is a parameter so that
// a receipt can also be signed by a key that is not the store's.
std::string SignedReceipt(AppStore store, const std::string& transactionId, const std::string& storeId, EVP_PKEY* key) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    const std::string payload =
        nlohmann::json{{"orderId", transactionId}, {"productId", storeId}, {"purchaseTime", now.count()}}.dump();
    return nlohmann::json{{"Store", StoreName(store)},
                          {"TransactionID", transactionId},
                          {"Payload", payload},
                          {"Signature", EncodeBase64(Sign(key, payload))}}
        .dump();
}

// One object plays the controller, the extension provider and the Apple extensions, so
// OnInitialized receives it twice. It holds only the store and the products; transactions live in
// the shared state and outlast it.
class Controller final : public IStoreController, public IExtensionProvider, public IAppleExtensions {
public:
    explicit Controller(AppStore store) : store_(store) {}

    ProductCollection& products() override { return products_; }
    AppStore store() const { return store_; }

    // Gives null for a product that was not configured or that the catalogue lacked at
    // initialisation; Fail and Deliver then call nobody.
    Product* ByStoreId(const std::string& storeId) const {
        for (Product* p : products_.all())
            if (p->definition().storeSpecificId == storeId) return p;
        return nullptr;
    }

    void InitiatePurchase(Product& product) override;
    void ConfirmPendingPurchase(Product& product) override;
    IAppleExtensions& GetAppleExtensions() override { return *this; }
    void RestoreTransactions(std::function<void(bool)> callback) override;

private:
    AppStore store_;
    ProductCollection products_;
};

std::shared_ptr<IStoreListener> Listener() { return S().listener.lock(); }

// Calls the listener at once, so it must run from a posted callback; code that is inside an
// application call uses PostFailure. The log entry is written even when nobody is left to hear the
// failure.
void Fail(const std::string& storeId, PurchaseFailureReason reason) {
    PurchaseService::CallLog().Record("OnPurchaseFailed", {{"productId", storeId}, {"reason", ToString(reason)}});
    auto controller = S().controller;
    auto listener = Listener();
    if (!controller || !listener) return;
    if (Product* product = controller->ByStoreId(storeId)) listener->OnPurchaseFailed(*product, reason);
}

void PostFailure(const std::string& storeId, PurchaseFailureReason reason) {
    SdkCallbacks::Post([storeId, reason] { Fail(storeId, reason); });
}

// Hands one transaction to the application and keeps what it answered.
void Deliver(const std::string& transactionId, const std::string& storeId, const std::string& receipt, bool bookkeeping) {
    // With nobody to receive it, the transaction stays as it is and an unfinished one comes again
    // at the next initialisation.
    auto controller = S().controller;
    auto listener = Listener();
    if (!controller || !listener) return;
    Product* product = controller->ByStoreId(storeId);
    if (product == nullptr) return;
    CrashPoint("delivering");
    // Set before the listener runs, because ProcessPurchase gets only the Product and must be able
    // to read the receipt and the transaction id from it.
    product->SetReceipt(receipt, transactionId);
    const PurchaseProcessingResult result = listener->ProcessPurchase(*product);
    PurchaseService::CallLog().Record("ProcessPurchase",
                                      {{"productId", storeId},
                                       {"transactionId", transactionId},
                                       {"result", result == PurchaseProcessingResult::Complete ? "Complete" : "Pending"}});
    CrashPoint("answered");
    // Restored, forged and replayed deliveries come without bookkeeping, so the answer to them
    // leaves the stored list alone. After Pending the transaction stays unfinished until
    // ConfirmPendingPurchase or a later delivery completes it.
    if (!bookkeeping || result != PurchaseProcessingResult::Complete) return;
    auto& all = S().transactions;
    // Searched for only now, since the listener may have changed the list during ProcessPurchase.
    // If it already confirmed this purchase, the entry is gone or finished and nothing is left to
    // do.
    auto found = std::find_if(all.begin(), all.end(), [&](const Transaction& t) { return t.transactionId == transactionId; });
    if (found == all.end() || found->state != Transaction::State::Unfinished) return;
    if (found->type == ProductType::Consumable) {
        // Dropping a finished consumable is what allows no second delivery of it; the receipt is
        // cleared so that hasReceipt turns false.
        all.erase(found);
        product->SetReceipt({}, {});
    } else {
        found->state = Transaction::State::Finished;
    }
    SaveTransactions();
    CrashPoint("finished");
}

void DeliverUnfinished(const std::string& transactionId) {
    Transaction* t = FindTransaction(transactionId);
    if (t == nullptr || t->state != Transaction::State::Unfinished) return;
    // Deliver takes references and may erase the entry, which would leave them dangling, so it is
    // given a copy.
    const Transaction copy = *t;
    Deliver(copy.transactionId, copy.productId, copy.receipt, true);
}

// The store charges the player: the transaction is recorded before the application hears of it.
// atEndOfFrame: already among the end-of-frame callbacks, so the listener hears it now.
void Approve(Transaction& t, bool atEndOfFrame) {
    // Works on an entry already in the list, either just added by Answer or deferred earlier, so
    // the save below includes it.
    t.state = Transaction::State::Unfinished;
    t.receipt =
        SignedReceipt(S().controller ? S().controller->store() : AppStore::GooglePlay, t.transactionId, t.productId, StoreKey());
    // Kept after a finished consumable has left the list, which is what lets ReplayForTests send
    // its receipt again. It is not saved to disk.
    S().issued[t.transactionId] = t;
    SaveTransactions();
    CrashPoint("approved");
    // Delivery can erase the entry that t refers to, so from here on only the copied id is used.
    const std::string id = t.transactionId;
    if (atEndOfFrame)
        DeliverUnfinished(id);
    else
        SdkCallbacks::Post([id] { DeliverUnfinished(id); });
}

// Ends the wait begun by InitiatePurchase. Approve and Defer create a transaction, the other
// outcomes only report a failure. The caller's reason counts for Fail alone; Cancel and Decline
// set their own.
void Answer(const PurchaseService::CatalogueProduct& entry, PurchaseService::Outcome outcome, PurchaseFailureReason reason,
            bool atEndOfFrame) {
    using Outcome = PurchaseService::Outcome;
    S().awaitingPlayer = false;
    switch (outcome) {
        case Outcome::Approve:
        case Outcome::Defer: {
            EnsureLoaded();
            Transaction t;
            t.transactionId = "TX." + RandomHex(12);
            t.productId = entry.id;
            t.type = entry.type;
            // An approved purchase starts as deferred too, and Approve moves it on at once, so
            // both ways to an approval share the same code.
            t.state = Transaction::State::Deferred;
            S().transactions.push_back(t);
            if (outcome == Outcome::Approve) {
                Approve(S().transactions.back(), atEndOfFrame);
            } else {
                SaveTransactions();
                PurchaseService::CallLog().Record("Deferred", {{"productId", entry.id}});
            }
            return;
        }
        case Outcome::Cancel:
            reason = PurchaseFailureReason::UserCancelled;
            break;
        case Outcome::Decline:
            reason = PurchaseFailureReason::PaymentDeclined;
            break;
        case Outcome::Fail:
            break;
    }
    if (atEndOfFrame)
        Fail(entry.id, reason);
    else
        PostFailure(entry.id, reason);
}

// Refusals are checked before awaitingPlayer is set, so they need not clear it. Each refusal is
// posted, so the listener does not hear it inside this call.
void Controller::InitiatePurchase(Product& product) {
    const std::string storeId = product.definition().storeSpecificId;
    PurchaseService::CallLog().Record("InitiatePurchase", {{"productId", storeId}});
    ServiceState& s = S();
    if (s.awaitingPlayer) return PostFailure(storeId, PurchaseFailureReason::ExistingPurchasePending);
    const PurchaseService::CatalogueProduct* entry = CatalogueEntry(storeId);
    if (entry == nullptr || !entry->available) return PostFailure(storeId, PurchaseFailureReason::ProductUnavailable);
    EnsureLoaded();
    // Only non-consumables are refused when owned; a consumable can be bought again even while an
    // earlier one is unfinished.
    if (entry->type == ProductType::NonConsumable && Owns(storeId))
        return PostFailure(storeId, PurchaseFailureReason::DuplicateTransaction);
    s.awaitingPlayer = true;
    // The answer comes later, when the catalogue may have been replaced, so the callbacks hold a
    // copy of the entry and not the pointer.
    const PurchaseService::CatalogueProduct chosen = *entry;
    if (!s.outcomes.empty()) {
        const auto next = s.outcomes.front();
        s.outcomes.pop_front();
        // This already runs among the posted callbacks, hence true: the result is delivered
        // directly. The dialog's answer comes from a button press, so it passes false and the
        // result is posted.
        SdkCallbacks::Post([chosen, next] { Answer(chosen, next.first, next.second, true); });
        return;
    }
    PurchaseDialog::Show(chosen.title, chosen.priceString, [chosen](bool bought) {
        Answer(chosen, bought ? PurchaseService::Outcome::Approve : PurchaseService::Outcome::Cancel,
               PurchaseFailureReason::Unknown, false);
    });
}

void Controller::ConfirmPendingPurchase(Product& product) {
    PurchaseService::CallLog().Record("ConfirmPendingPurchase", {{"transactionId", product.transactionID()}});
    Transaction* t = FindTransaction(product.transactionID());
    // Confirming twice does nothing: the entry is then gone or finished. A product without a
    // receipt has an empty transaction id and, as a rule, matches no entry.
    if (t == nullptr || t->state != Transaction::State::Unfinished) return;
    if (t->type == ProductType::Consumable) {
        // The id is copied because erasing shifts the vector's elements while the predicate is
        // still comparing.
        const std::string id = t->transactionId;
        std::erase_if(S().transactions, [&](const Transaction& x) { return x.transactionId == id; });
        product.SetReceipt({}, {});
    } else {
        t->state = Transaction::State::Finished;
    }
    SaveTransactions();
}

void Controller::RestoreTransactions(std::function<void(bool)> callback) {
    PurchaseService::CallLog().Record("RestoreTransactions");
    // The state's controller list keeps controllers alive until a reset, so an expired pointer
    // means the store was reset in between and the callback is not called.
    std::weak_ptr<Controller> weak = S().controller;
    SdkCallbacks::Post([weak, callback = std::move(callback)] {
        if (weak.expired()) return;
        // Reading the flag also clears it, so one request fails and the next works again.
        if (std::exchange(S().failRestore, false)) {
            if (callback) callback(false);
            return;
        }
        // Only finished purchases are restored; unfinished ones are delivered at initialisation
        // instead. They are copied first, because a listener may change the list while it is being
        // called.
        std::vector<Transaction> owned;
        for (const Transaction& t : S().transactions)
            if (t.type == ProductType::NonConsumable && t.state == Transaction::State::Finished) owned.push_back(t);
        for (const Transaction& t : owned) Deliver(t.transactionId, t.productId, t.receipt, false);
        if (callback) callback(true);
    });
}

}  // namespace

// EnsureLoaded compares the saved type with this word, so the two must stay in step.
const char* ToString(ProductType type) { return type == ProductType::NonConsumable ? "NonConsumable" : "Consumable"; }

const char* ToString(InitializationFailureReason reason) {
    switch (reason) {
        case InitializationFailureReason::PurchasingUnavailable:
            return "PurchasingUnavailable";
        case InitializationFailureReason::NoProductsAvailable:
            return "NoProductsAvailable";
        case InitializationFailureReason::AppNotKnown:
            return "AppNotKnown";
    }
    return "PurchasingUnavailable";
}

// Builder entries are looked up by these names and receipts carry them, so the text is part of
// both formats. Amazon's name differs from its enumerator.
const char* StoreName(AppStore store) {
    switch (store) {
        case AppStore::GooglePlay:
            return "GooglePlay";
        case AppStore::AppleAppStore:
            return "AppleAppStore";
        case AppStore::AmazonAppStore:
            return "AmazonApps";
        case AppStore::NotSpecified:
            return "";
    }
    return "";
}

PurchasingModule PurchasingModule::Standard() {
    PurchasingModule module;
    if (engine::Application::platform() == engine::RuntimePlatform::IPhonePlayer) module.SetAppStore(AppStore::AppleAppStore);
    return module;
}

// Compares the application's id, where ByStoreId compares the store's. With two products of the
// same id, the one added first is found.
Product* ProductCollection::WithID(const std::string& id) const {
    for (const auto& p : products_)
        if (p->definition().id == id) return p.get();
    return nullptr;
}

std::vector<Product*> ProductCollection::all() const {
    std::vector<Product*> out;
    for (const auto& p : products_) out.push_back(p.get());
    return out;
}

// Returns before the outcome is known; the posted part reports it. A later call replaces the
// listener at once, but the controller only when its own posted part succeeds.
void PurchaseService::Initialize(std::weak_ptr<IStoreListener> listener, const ConfigurationBuilder& builder) {
    CallLog().Record("Initialize", {{"store", StoreName(builder.module().appStore())},
                                    {"products", std::to_string(builder.products().size())}});
    EnsureLoaded();
    S().listener = listener;
    SdkCallbacks::Post([listener, builder] {
        auto target = listener.lock();
        if (!target) return;
        ServiceState& s = S();
        if (s.failInitialization) {
            // Taken out of the state before the call, so it fails one initialisation and the
            // listener may try again from inside OnInitializeFailed.
            const InitializationFailureReason reason = *std::exchange(s.failInitialization, std::nullopt);
            target->OnInitializeFailed(reason);
            return;
        }
        auto controller = std::make_shared<Controller>(builder.module().appStore());
        const std::string storeName = StoreName(builder.module().appStore());
        for (const ConfiguredProduct& configured : builder.products()) {
            auto storeId = configured.storeIds.find(storeName);
            // A product coins with the GooglePlay id coins_100 becomes coins_100 at that store;
            // with no id for the store, or an empty one, it stays coins.
            ProductDefinition definition{
                configured.id, storeId != configured.storeIds.end() && !storeId->second.empty() ? storeId->second : configured.id,
                configured.type};
            const CatalogueProduct* entry = CatalogueEntry(definition.storeSpecificId);
            // Products the store does not sell are left out and the rest go on; only when none
            // remain does initialisation fail. One marked unavailable is still added, and
            // InitiatePurchase refuses it.
            if (entry == nullptr) continue;
            auto product = std::make_unique<Product>(
                definition, ProductMetadata{entry->priceString, entry->price, entry->currencyCode, entry->title},
                entry->available);
            // There is no break, so with several matching transactions the newest receipt is the
            // one that stays.
            for (const Transaction& t : s.transactions)
                if (t.productId == definition.storeSpecificId && t.state != Transaction::State::Deferred)
                    product->SetReceipt(t.receipt, t.transactionId);
            controller->products().Add(std::move(product));
        }
        if (controller->products().all().empty()) {
            target->OnInitializeFailed(InitializationFailureReason::NoProductsAvailable);
            return;
        }
        // Both are set before OnInitialized, because the listener may start a purchase or a
        // restore from within it, and deliveries look the controller up in the state.
        s.controllers.push_back(controller);
        s.controller = controller;
        target->OnInitialized(*controller, *controller);
        // Purchases an earlier run left unfinished are delivered again, as stores do at start.
        std::vector<Transaction> unfinished;
        for (const Transaction& t : s.transactions)
            if (t.state == Transaction::State::Unfinished) unfinished.push_back(t);
        for (const Transaction& t : unfinished) Deliver(t.transactionId, t.productId, t.receipt, true);
    });
}

// The public half of the signing key in Base64, for checking receipts. Asking for it creates and
// saves the key if the folder has none.
std::string PurchaseService::LicenseKey() { return EncodeBase64(RawPublic(StoreKey())); }

// Replaces the list, so the catalogue resource is not loaded afterwards, even when the given list
// is empty. Products of an existing controller keep their old prices.
void PurchaseService::SetCatalogue(std::vector<CatalogueProduct> products) { S().catalogue = std::move(products); }

void PurchaseService::QueueOutcome(Outcome outcome, PurchaseFailureReason reason) { S().outcomes.emplace_back(outcome, reason); }

void PurchaseService::FailNextInitialization(InitializationFailureReason reason) { S().failInitialization = reason; }

void PurchaseService::FailNextRestore() { S().failRestore = true; }

// Settles the oldest deferred purchase, one per call, and does nothing when there is none. It
// works across restarts, since deferred entries are saved.
void PurchaseService::ResolveDeferred(bool approved) {
    EnsureLoaded();
    auto& all = S().transactions;
    auto found =
        std::find_if(all.begin(), all.end(), [](const Transaction& t) { return t.state == Transaction::State::Deferred; });
    if (found == all.end()) return;
    CallLog().Record("ResolveDeferred", {{"productId", found->productId}, {"approved", approved ? "true" : "false"}});
    if (approved) return Approve(*found, false);
    // Copied before the erase, which invalidates found.
    const std::string storeId = found->productId;
    all.erase(found);
    SaveTransactions();
    PostFailure(storeId, PurchaseFailureReason::PaymentDeclined);
}

std::size_t PurchaseService::DeferredCount() {
    EnsureLoaded();
    return static_cast<std::size_t>(std::count_if(S().transactions.begin(), S().transactions.end(),
                                                  [](const Transaction& t) { return t.state == Transaction::State::Deferred; }));
}

std::vector<Transaction> PurchaseService::Transactions() {
    EnsureLoaded();
    return S().transactions;
}

// Delivers a purchase signed by a throwaway key, so its receipt fails a check against LicenseKey.
// It is kept out of both the transactions and the issued receipts.
void PurchaseService::DeliverForgedForTests(const std::string& storeProductId) {
    SdkCallbacks::Post([storeProductId] {
        Key stranger = NewKey();
        const std::string id = "TX." + RandomHex(12);
        const AppStore store = S().controller ? S().controller->store() : AppStore::GooglePlay;
        Deliver(id, storeProductId, SignedReceipt(store, id, storeProductId, stranger.get()), false);
    });
}

// Sends a genuine receipt from this process once more under its old transaction id. An id that was
// not issued here, such as one loaded from the file, is ignored.
void PurchaseService::ReplayForTests(const std::string& transactionId) {
    SdkCallbacks::Post([transactionId] {
        auto found = S().issued.find(transactionId);
        if (found == S().issued.end()) return;
        const Transaction t = found->second;
        Deliver(t.transactionId, t.productId, t.receipt, false);
    });
}

void PurchaseService::SetCrashPointForTests(std::function<void(std::string_view)> hook) { S().crashPoint = std::move(hook); }

SdkCallLog& PurchaseService::CallLog() {
    static SdkCallLog log("iap");
    return log;
}

// Clears memory only. The files stay, and because the loaded folder is forgotten too, the next use
// reads them again, much as a restart would.
void PurchaseService::ResetForTests() {
    S() = ServiceState{};
    CallLog().Clear();
}

}  // namespace sdk::iap

namespace {
// Registers the same reset with the registry, so the state does not carry over when the registry
// runs its entries.
const base::ResetRegistration RESET_PURCHASE_SERVICE{"PurchaseService", [] { sdk::iap::PurchaseService::ResetForTests(); }};
}  // namespace
