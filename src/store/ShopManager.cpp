/*
 * Keeps the product catalogue with its purchase counts, sells products for credits or through the
 * store, and delivers what the store reports as bought or restored. Initialize loads the saved
 * state and the catalogue, then hands the products to the store manager, whose two events lead to
 * delivery and to the answer for the waiting buyer. Counts and delivered transaction ids are held
 * in memory beside their saved form, and the ids stop one purchase from being paid out twice.
 * Shutdown saves before it clears anything.
 */
#include "store/ShopManager.h"

#include <exception>
#include <limits>

#include "data/IKLObjectSerializer.h"
#include "data/KLJson.h"
#include "data/KLObjectSerializer.h"
#include "frame/ArgumentException.h"
#include "frame/Extensions.h"
#include "frame/InvalidOperationException.h"
#include "frame/KLDebug.h"
#include "hub/KLApp.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SafeCall.h"
#include "store/ICredits.h"
#include "store/ICreditsPersistence.h"
#include "store/KLProductConfig.h"
#include "store/ShopUtils.h"

namespace kl {
namespace {

// The event is static, so its handlers outlive any one shop; this registration gives the reset
// registry a way to drop them.
const base::ResetRegistration RESET_PURCHASE_ATTEMPTED{"ShopManager.PurchaseAttempted",
                                                       [] { ShopManager::PurchaseAttemptedEvent().Clear(); }};

const char* DeliveryWord(bool fromRestore) { return fromRestore ? "restored" : "purchased"; }

}  // namespace

std::shared_ptr<ShopManager> ShopManager::Create(std::shared_ptr<IIAPManager> iapManager,
                                                 std::shared_ptr<ICredits> creditsManager) {
    return std::make_shared<ShopManager>(std::move(iapManager), std::move(creditsManager), KLObjectSerializer::Instance());
}

ShopManager::ShopManager(std::shared_ptr<IIAPManager> iapManager, std::shared_ptr<ICredits> creditsManager,
                         IKLObjectSerializer& serializer)
    : iapManager(Extensions::ThrowIfNull(std::move(iapManager), "iapManager")),
      creditsManager(Extensions::ThrowIfNull(std::move(creditsManager), "creditsManager")),
      serializer(serializer) {}

ShopManager::~ShopManager() = default;

IShop* ShopManager::Instance() { return KLApp::Shop(); }

ShopManager::PurchaseAttempted& ShopManager::PurchaseAttemptedEvent() {
    static PurchaseAttempted event;
    return event;
}

// --- the catalogue ----------------------------------------------------------------------------

// Counts that do not read as whole numbers of 0 or more are logged: a negative one counts as 0,
// another kind is skipped.
void ShopManager::LoadPurchaseCounts() {
    productPurchaseCount.clear();
    // A JSON null leaves the counts empty without an error, while a missing document or one that
    // is not an object is logged.
    auto document = ShopUtils::ReadSavedJson(serializer, PERSISTENT_PURCHASE_COUNT);
    if (document && document->is_null()) return;
    if (!document || !document->is_object()) {
        Extensions::LogError(this, "The saved purchase counts do not read; every product starts at 0");
        return;
    }
    for (const auto& [name, value] : document->items()) {
        if (!value.is_number_integer()) {
            Extensions::LogWarning(this, "The saved purchase count of {0} is not a whole number; skipped", name);
            continue;
        }
        const auto count = value.get<std::int64_t>();
        if (count < 0) {
            Extensions::LogWarning(this, "The saved purchase count of {0} is negative; it counts as 0", name);
            productPurchaseCount[name] = 0;
        } else {
            // Capped before narrowing, so a saved 3000000000 becomes 2147483647 instead of
            // wrapping to a negative count.
            productPurchaseCount[name] =
                static_cast<std::int32_t>(std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
        }
    }
}

// Rebuilds two views of the same ids: the deque keeps their age for trimming, the lookup answers
// whether an id is known. They must hold the same ids.
void ShopManager::LoadDeliveredPurchases() {
    deliveredPurchases.clear();
    deliveredLookup.clear();
    auto document = ShopUtils::ReadSavedJson(serializer, PERSISTENT_DELIVERED_PURCHASES);
    if (document && document->is_null()) return;
    if (!document || !document->is_array()) {
        Extensions::LogError(this, "The saved delivered purchases do not read");
        return;
    }
    for (const auto& id : *document) {
        if (!id.is_string() || id.get_ref<const std::string&>().empty()) continue;
        // An id goes into the deque only when the lookup did not have it yet, so a repeated id in
        // the saved list is kept once, at its first place.
        if (deliveredLookup.insert(id.get<std::string>()).second) deliveredPurchases.push_back(id.get<std::string>());
    }
}

// Needs the purchase counts loaded first, because each product is built with its count. A bad
// entry costs just that product; the rest of the catalogue still loads.
void ShopManager::LoadCatalogue() {
    KLProductConfig::RegisterLoader();
    for (const auto& config : engine::Resources::LoadAll<KLProductConfig>(PRODUCTS_CONFIGS_PATH)) {
        for (const KLProductConfigEntry& entry : config->products) {
            // The first entry with a name wins, also across config files, so the load order
            // decides between duplicates.
            if (productsByName.contains(entry.Name)) {
                KLDebug::LogWarning("Repeated item name");
                continue;
            }
            // Keeps a saved count or adds 0: with "hat" saved as 2, "hat" starts at 2 and an
            // unsaved "gem" at 0. Saved counts of names no longer in the catalogue stay in the map
            // and are written back on the next save.
            const std::int32_t count = productPurchaseCount.try_emplace(entry.Name, 0).first->second;
            std::shared_ptr<KLProductProtected> product;
            try {
                switch (entry.productType) {
                    case KLProductConfigEntry::KLProductType::KLNonConsumable:
                        product = std::make_shared<ProductNonConsumable>(entry, count);
                        break;
                    case KLProductConfigEntry::KLProductType::KLConsumable:
                        product = std::make_shared<ProductConsumable>(entry, count);
                        break;
                    default:
                        KLDebug::LogError("Invalid Product Type loaded");
                        continue;
                }
            } catch (const std::exception& e) {
                Extensions::LogError(this, "The product {0} is skipped: {1}", entry.Name, e.what());
                continue;
            }
            products.push_back(product);
            productsByName.emplace(entry.Name, std::move(product));
        }
    }
}

// The order matters: the handlers are subscribed and the catalogue is complete before
// InitializeProducts, so a purchase the store delivers straight away finds both its handler and
// its product.
void ShopManager::Initialize() {
    succeededSubscription = iapManager->PurchaseSucceeded().Subscribe(
        [this](IIAPManager& sender, const IAPProductPurchasedEventArgs& args) { OnPurchaseSucceeded(sender, args); });
    failedSubscription = iapManager->PurchaseFailed().Subscribe(
        [this](IIAPManager& sender, const IAPProductPurchaseFailedEventArgs& args) { OnPurchaseFailed(sender, args); });
    LoadPurchaseCounts();
    LoadDeliveredPurchases();
    LoadCatalogue();
    if (products.empty())
        KLDebug::LogError("When using the Product Manager must have at least one product configuration at Resources/KLShop.");
    // From here on Save may write; before this point it would replace the saved data with
    // half-loaded maps.
    loaded = true;
    iapManager->InitializeProducts(products);
}

void ShopManager::Shutdown() {
    // Must come first: Save refuses to write once loaded is false, and the counts it writes are
    // cleared below.
    Save();
    loaded = false;
    products.clear();
    productsByName.clear();
    productPurchaseCount.clear();
    // A reset ends the purchase's screen; the next start begins without one.
    buyCallback.reset();
    succeededSubscription.Unsubscribe();
    failedSubscription.Unsubscribe();
}

// An unknown name gives null, which callers have to handle.
std::shared_ptr<KLProductProtected> ShopManager::Find(const std::string& name) const {
    auto found = productsByName.find(name);
    return found == productsByName.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<KLProduct>> ShopManager::Products() const { return {products.begin(), products.end()}; }

// The list is a snapshot in catalogue order; a product bought later does not leave a list already
// returned.
std::vector<std::shared_ptr<KLProduct>> ShopManager::AvailableProducts() const {
    std::vector<std::shared_ptr<KLProduct>> out;
    for (const auto& product : products)
        if (product->IsPurchasable()) out.push_back(product);
    return out;
}

std::vector<std::shared_ptr<KLProduct>> ShopManager::UnavailableProducts() const {
    std::vector<std::shared_ptr<KLProduct>> out;
    for (const auto& product : products)
        if (!product->IsPurchasable()) out.push_back(product);
    return out;
}

std::shared_ptr<KLProduct> ShopManager::GetProduct(const std::string& name) const { return Find(name); }

// --- purchases --------------------------------------------------------------------------------

bool ShopManager::BuyWithCredits(const std::shared_ptr<KLProduct>& product, const KLProduct::KLProductPrice& price) {
    if (!product) throw ArgumentNullException("product");
    auto* own = dynamic_cast<KLProductProtected*>(product.get());
    if (own == nullptr) throw InvalidCastException("The product is not one of the shop's catalogue");
    // When the product refuses the purchase, the count stays as it was and nothing is saved.
    if (!own->BuyWithCredits(price)) return false;
    IncrementPurchaseCount(*own);
    return true;
}

// One store purchase can wait at a time, and a second call throws until the first is answered. The
// result comes through the store manager's events, not from this call.
void ShopManager::BuyWithIAP(const std::shared_ptr<KLProduct>& product, IAPPurchaseCompleted callback) {
    if (!product) throw ArgumentNullException("product");
    if (dynamic_cast<KLProductProtected*>(product.get()) == nullptr)
        throw InvalidCastException("The product is not one of the shop's catalogue");
    if (buyCallback) throw InvalidOperationException("Cannot buy a product with an ongoing purchase");
    // Set before BuyProduct, so that a result reported during that call already finds the buyer
    // waiting.
    buyCallback = PendingPurchase{product->Name(), std::move(callback)};
    iapManager->BuyProduct(product->Name());
}

// Answers the waiting buyer only when the names match. If "gold" is awaited and a restored "hat"
// arrives, the hat is still delivered but the buyer goes on waiting for "gold".
void ShopManager::AnswerPending(const std::string& productName, bool succeeded, PurchaseFailureReason reason) {
    if (!buyCallback || buyCallback->productName != productName) return;
    // The callback is moved out and the slot emptied before it runs, so the callback itself can
    // start the next purchase without meeting the ongoing-purchase exception.
    IAPPurchaseCompleted callback = std::move(buyCallback->callback);
    buyCallback.reset();
    if (callback) engine::SafeCall("ShopManager", "the purchase answer", [&] { callback(succeeded, reason); });
}

// Delivers first and answers the buyer afterwards, so a success answer means the delivery is done.
// For an unregistered product the args keep the delivery value they came with.
void ShopManager::OnPurchaseSucceeded(IIAPManager&, const IAPProductPurchasedEventArgs& args) {
    auto product = Find(args.ProductName());
    if (!product) {
        Extensions::LogError(this, "The {0} product {1} is not registered and will be skipped",
                             DeliveryWord(args.ProductFromRestore()), args.ProductName());
        AnswerPending(args.ProductName(), false, PurchaseFailureReason::ProductUnavailable);
        return;
    }
    const Delivery delivery = DeliverIapProduct(*product, args);
    // The outcome goes back to the sender through the args, before the buyer's callback runs.
    args.SetDelivery(delivery);
    // A purchase that was delivered before also counts as success for the buyer. The reason passed
    // with a success carries no meaning.
    if (delivery == Delivery::None)
        AnswerPending(args.ProductName(), false, PurchaseFailureReason::Unknown);
    else
        AnswerPending(args.ProductName(), true, PurchaseFailureReason::Unknown);
}

void ShopManager::OnPurchaseFailed(IIAPManager&, const IAPProductPurchaseFailedEventArgs& args) {
    AnswerPending(args.ProductName(), false, args.FailReason());
}

// Pays out one store purchase at most once and reports how it went. None means the delivery failed
// and the store should keep the purchase; the other two results mean the player already has it.
ShopManager::Delivery ShopManager::DeliverIapProduct(KLProductProtected& product, const IAPProductPurchasedEventArgs& args) {
    const bool fromRestore = args.ProductFromRestore();
    // A restored product that is not consumable and has a count above 0 is reported as delivered
    // without new credits. Consumables skip this test and rely on the transaction id below.
    if (fromRestore && product.StoreProductType() != sdk::iap::ProductType::Consumable && product.PurchaseCount() > 0) {
        Extensions::LogWarning(this, "Ignoring product {0} restoration because it was already processed {1} times",
                               product.Name(), product.PurchaseCount());
        return Delivery::Delivered;
    }
    const std::string& transactionId = args.TransactionId();
    // An empty id cannot be recognised again, so such a purchase passes this test and is not
    // remembered later either.
    if (!transactionId.empty() && deliveredLookup.contains(transactionId)) {
        Extensions::LogWarning(this, "The purchase {0} of {1} was delivered before; it is not delivered again", transactionId,
                               product.Name());
        return Delivery::AlreadyDelivered;
    }
    // The bonus belongs to a purchase; a restore gives the base credits alone.
    const CreditMap credits =
        fromRestore ? product.CreditsToReceive() : ShopUtils::ConcatCredits(product.CreditsToReceive(), product.BonusToReceive());

    // The new count and id list are prepared on copies. With a count of 2, the copy says 3 and is
    // written first; if the write fails, the members still say 2 and a later attempt starts from
    // the true state.
    std::map<std::string, std::int32_t> counts = productPurchaseCount;
    counts[product.Name()] = product.PurchaseCount() + 1;
    std::deque<std::string> delivered = deliveredPurchases;
    // Once the list is over its limit the oldest ids drop out, and a purchase with a dropped id
    // would no longer be recognised as delivered.
    if (!transactionId.empty()) {
        delivered.push_back(transactionId);
        while (delivered.size() > DELIVERED_PURCHASES_KEPT) delivered.pop_front();
    }
    try {
        if (auto* persistence = dynamic_cast<ICreditsPersistence*>(creditsManager.get())) {
            // Credits, count and transaction in one write: a crash keeps all of them or none.
            if (!persistence->AddCreditsAndSave(credits, product.Name(),
                                                {{PERSISTENT_PURCHASE_COUNT, CountsText(counts)},
                                                 {PERSISTENT_DELIVERED_PURCHASES, DeliveredText(delivered)}})) {
                Extensions::LogError(this, "The product {0} cannot be saved; the store keeps the purchase", product.Name());
                return Delivery::None;
            }
            // Memory follows only after the write succeeded, so it does not run ahead of the saved
            // state.
            product.IncrementCounter();
            productPurchaseCount = std::move(counts);
            RememberDelivered(std::move(delivered));
        } else {
            creditsManager->AddCredits(credits, product.Name());
            // Comes before the count is raised, because IncrementPurchaseCount ends in Save on
            // this path and Save writes the id list too.
            RememberDelivered(std::move(delivered));
            IncrementPurchaseCount(product);
            creditsManager->ForcePersist();
        }
    } catch (...) {
        Extensions::LogError(this, "The product {0} cannot be delivered; the store keeps the purchase: {1}", product.Name(),
                             engine::ExceptionText(std::current_exception()));
        return Delivery::None;
    }
    Extensions::Log(this, "Product {0} {1} successfully.", product.Name(), DeliveryWord(fromRestore));
    // Raised after saving and outside the try block, so a failing handler cannot turn a saved
    // delivery into None.
    engine::SafeCall("ShopManager", "IAPFinishedEvent", [&] { iapFinishedEvent.Raise(product, IAPFinishedArgs(true)); });
    return Delivery::Delivered;
}

// Replaces the deque and rebuilds the lookup from it, so ids trimmed from one also leave the
// other.
void ShopManager::RememberDelivered(std::deque<std::string> delivered) {
    deliveredPurchases = std::move(delivered);
    deliveredLookup = {deliveredPurchases.begin(), deliveredPurchases.end()};
}

// Raises the product's own counter and copies it into the map that gets saved. A failed write is
// logged but not undone, so the count in memory stands.
void ShopManager::IncrementPurchaseCount(KLProductProtected& product) {
    product.IncrementCounter();
    productPurchaseCount[product.Name()] = product.PurchaseCount();
    if (auto* persistence = dynamic_cast<ICreditsPersistence*>(creditsManager.get())) {
        // The count and the credits just paid and delivered, in one write.
        if (!persistence->AddCreditsAndSave({}, std::nullopt, {{PERSISTENT_PURCHASE_COUNT, CountsText(productPurchaseCount)}}))
            Extensions::LogError(this, "The purchase count of {0} cannot be saved", product.Name());
        return;
    }
    Save();
}

// The promise tells whether the restore as a whole succeeded; restored products arrive one by one
// through OnPurchaseSucceeded. The callback holds its own copy of the promise because it may run
// after this method has returned.
async::Promise<void> ShopManager::RestorePurchases() {
    async::Promise<void> promise;
    iapManager->RestorePurchases([promise](bool restored) {
        if (restored)
            promise.TryResolve();
        else
            Extensions::Reject(promise, "Restore failed");
    });
    return promise;
}

// --- saving -----------------------------------------------------------------------------------

std::string ShopManager::CountsText(const std::map<std::string, std::int32_t>& counts) const {
    KLJson object = KLJson::object();
    for (const auto& [name, count] : counts) object[name] = count;
    return object.dump();
}

// Writes the ids oldest first, the order LoadDeliveredPurchases reads back, so trimming still
// removes the oldest after a restart.
std::string ShopManager::DeliveredText(const std::deque<std::string>& delivered) const {
    KLJson list = KLJson::array();
    for (const auto& id : delivered) list.push_back(id);
    return list.dump();
}

// Returns false without writing before Initialize has loaded the data and after Shutdown, when
// empty maps would overwrite what was saved.
bool ShopManager::Save() {
    if (!loaded) return false;
    if (!serializer.SaveTexts({{PERSISTENT_PURCHASE_COUNT, CountsText(productPurchaseCount)},
                               {PERSISTENT_DELIVERED_PURCHASES, DeliveredText(deliveredPurchases)}})) {
        Extensions::LogError(this, "The purchase counts cannot be saved");
        return false;
    }
    return true;
}

}  // namespace kl
