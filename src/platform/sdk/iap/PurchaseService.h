#pragma once
// Stand-in of the platform's in-app purchase service, with the store behind it.
//
// The application side: Initialize with a listener and a product configuration; the listener
// gets the controller (products by id, purchases) and the extensions (Apple restore). Purchases
// the store approves are delivered through ProcessPurchase with a receipt signed by the store;
// the application answers Complete (the store finishes the transaction) or Pending (the store
// keeps it and delivers it again at the next initialisation, as after a crash). Every call back
// runs at the end of a frame on the main thread (SdkCallbacks), never inside the call.
//
// The store side keeps its catalogue (localized prices), the player's transactions and its
// signing key under the persistent data folder ("PurchaseService/"), so purchases outlive the
// process like a real store's. What the player answers to a purchase comes from the queued
// outcomes (tests), else from the placeholder dialog (PurchaseDialog).
//
//   PurchaseService::QueueOutcome(PurchaseService::Outcome::Approve);   // next purchase is bought
//   PurchaseService::QueueOutcome(PurchaseService::Outcome::Defer);     // waits for approval
//   PurchaseService::ResolveDeferred(true);                              // ... which comes now
//
// Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdk/SdkCallLog.h"
#include "platform/sdk/iap/ConfigurationBuilder.h"
#include "platform/sdk/iap/IStoreListener.h"

namespace sdk::iap {

class PurchaseService {
public:
    static constexpr const char* CATALOGUE_RESOURCE = "PurchaseService/Catalogue";
    static constexpr const char* STATE_FOLDER = "PurchaseService";

    // --- the application side -------------------------------------------------------------------
    // The listener is held weakly: one that is gone gets nothing.
    static void Initialize(std::weak_ptr<IStoreListener> listener, const ConfigurationBuilder& builder);
    // The store's public key for this application, which verifies its receipts (ReceiptValidator).
    static std::string LicenseKey();

    // --- the store side ---------------------------------------------------------------------------
    struct CatalogueProduct {
        // The product's id at the store.
        std::string id;
        ProductType type = ProductType::Consumable;
        std::string title;
        std::string priceString;
        double price = 0;
        std::string currencyCode;
        bool available = true;
    };
    // Replaces the store's catalogue; otherwise it is read from CATALOGUE_RESOURCE when first needed.
    static void SetCatalogue(std::vector<CatalogueProduct> products);

    enum class Outcome {
        Approve,
        Cancel,   // UserCancelled
        Decline,  // PaymentDeclined
        Fail,     // the reason given
        Defer,    // waits for a parent's approval or a pending payment; no answer until resolved
    };
    // The player's answers to the next purchases, in order.
    static void QueueOutcome(Outcome outcome, PurchaseFailureReason reason = PurchaseFailureReason::Unknown);
    static void FailNextInitialization(InitializationFailureReason reason);
    static void FailNextRestore();
    // Deferred purchases end now, oldest first: approved ones are delivered, others fail with
    // PaymentDeclined.
    static void ResolveDeferred(bool approved);
    static std::size_t DeferredCount();

    struct Transaction {
        enum class State { Deferred, Unfinished, Finished };
        std::string transactionId;
        // The store's product id.
        std::string productId;
        ProductType type = ProductType::Consumable;
        State state = State::Unfinished;
        std::string receipt;
    };
    // What the store holds: deferred and unfinished purchases, and owned non-consumables
    // (finished consumables are gone).
    static std::vector<Transaction> Transactions();

    // --- tests ---
    // Delivers a purchase of the product whose receipt the store did not sign.
    static void DeliverForgedForTests(const std::string& storeProductId);
    // Delivers an earlier transaction's receipt again (finished ones included).
    static void ReplayForTests(const std::string& transactionId);
    // Called at each step of a purchase ("approved", "delivering", "answered", "finished").
    static void SetCrashPointForTests(std::function<void(std::string_view step)> hook);
    static SdkCallLog& CallLog();
    static void ResetForTests();
};

}  // namespace sdk::iap
