#pragma once
// The purchase service's products as the application sees them: a definition (id, type and the
// id at the device's store), the store's metadata (localized price, currency), availability and
// the receipt of the purchase being delivered or of a non-consumable the player owns.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sdk::iap {

enum class ProductType { Consumable = 0, NonConsumable = 1 };

const char* ToString(ProductType type);

struct ProductDefinition {
    // The application's id of the product.
    std::string id;
    // The product's id at the device's store (the id itself when none was given for it).
    std::string storeSpecificId;
    ProductType type = ProductType::Consumable;
};

struct ProductMetadata {
    // As the store shows it in the player's language and currency ("R$ 4,99").
    std::string localizedPriceString;
    double localizedPrice = 0;
    // ISO 4217 ("BRL").
    std::string isoCurrencyCode;
    std::string localizedTitle;
};

class Product {
public:
    Product(ProductDefinition definition, ProductMetadata metadata, bool availableToPurchase)
        : definition_(std::move(definition)), metadata_(std::move(metadata)), availableToPurchase_(availableToPurchase) {}

    const ProductDefinition& definition() const { return definition_; }
    const ProductMetadata& metadata() const { return metadata_; }
    bool availableToPurchase() const { return availableToPurchase_; }
    bool hasReceipt() const { return !receipt_.empty(); }
    // The store's signed receipt (JSON text); empty when there is none.
    const std::string& receipt() const { return receipt_; }
    const std::string& transactionID() const { return transactionId_; }

    // The service's own bookkeeping.
    void SetReceipt(std::string receipt, std::string transactionId) {
        receipt_ = std::move(receipt);
        transactionId_ = std::move(transactionId);
    }

private:
    ProductDefinition definition_;
    ProductMetadata metadata_;
    bool availableToPurchase_;
    std::string receipt_;
    std::string transactionId_;
};

// The products the store knows, of those the application registered.
class ProductCollection {
public:
    // None when the store does not know the id.
    Product* WithID(const std::string& id) const;
    std::vector<Product*> all() const;

    void Add(std::unique_ptr<Product> product) { products_.push_back(std::move(product)); }

private:
    std::vector<std::unique_ptr<Product>> products_;
};

}  // namespace sdk::iap
