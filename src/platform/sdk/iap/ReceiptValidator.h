#pragma once
// Checks the purchase service's receipts on the device: the store signs each receipt's payload
// with its private key, and the application holds the store's public key (the "license key" of
// its store listing). A receipt whose signature, fields or transaction id do not check out is
// refused with the reason.
//
// Receipt: {"Store": ..., "TransactionID": ..., "Payload": "<payload JSON text>",
//           "Signature": "<base64 Ed25519 signature of the payload's bytes>"}
// Payload: {"orderId": <the transaction id>, "productId": <the store's product id>,
//           "purchaseTime": <milliseconds since 1970>}

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/Result.h"

namespace sdk::iap {

struct VerifiedReceipt {
    std::string store;
    std::string transactionId;
    // The product's id at the store.
    std::string productId;
    std::int64_t purchaseTime = 0;
};

class ReceiptValidator {
public:
    // Longer receipts are refused unread.
    static constexpr std::size_t MAX_RECEIPT_BYTES = 64 * 1024;

    // The store's public key: base64 of the raw 32-byte Ed25519 key. A key that does not read
    // refuses every receipt.
    explicit ReceiptValidator(std::string publicKey);

    base::Result<VerifiedReceipt> Validate(std::string_view receipt) const;

private:
    std::string publicKey_;
};

// Base64 (standard alphabet, padded), as receipts carry bytes.
std::string EncodeBase64(std::string_view bytes);
// None for text that is not canonical base64.
base::Result<std::string> DecodeBase64(std::string_view text);

}  // namespace sdk::iap
