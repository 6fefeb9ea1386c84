/*
 * Checks a signed receipt in two layers. Validate reads the outer JSON, decodes its signature with
 * DecodeBase64 and has VerifySignature check it over the payload text; the payload's own fields
 * are parsed only after that succeeds. Each failed check returns at once with its reason, so a
 * VerifiedReceipt exists only when every check has passed. The validator's one piece of state is
 * the encoded key, which is decoded again on each call.
 */
#include "platform/sdk/iap/ReceiptValidator.h"

#include <openssl/evp.h>

#include <memory>
#include <nlohmann/json.hpp>

namespace sdk::iap {
namespace {

constexpr std::size_t ED25519_KEY_BYTES = 32;
constexpr std::size_t ED25519_SIGNATURE_BYTES = 64;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

bool VerifySignature(const std::string& rawKey, std::string_view message, const std::string& signature) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(rawKey.data()), rawKey.size()));
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!key || !context) return false;
    // Ed25519 hashes internally, so the digest argument must stay null, and the message has to go
    // through the one-shot EVP_DigestVerify rather than in pieces.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // OpenSSL returns 1 for a match and 0 or a negative value otherwise; comparing with 1 keeps a
    // negative error from converting to true.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

base::Result<std::string> StringMember(const nlohmann::json& object, const char* name) {
    auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return base::Fail(std::string("no text member ") + name);
    return found->get<std::string>();
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
    // Every started group of 3 bytes takes 4 characters: 4 bytes give 4 * (6 / 3) = 8.
    // EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

base::Result<std::string> DecodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return base::Fail("base64 length is not a multiple of 4");
    std::string out(3 * (text.size() / 4), '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (written < 0) return base::Fail("not base64");
    // EVP_DecodeBlock counts padding as zero bytes: "TQ==" reports 3 bytes, and taking off 2
    // leaves "M". "TR==" also decodes to "M" but encodes back to "TQ==", so the comparison below
    // refuses it.
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    out.resize(static_cast<std::size_t>(written) - padding);
    // Only the canonical form: decoding and encoding again must give the same text.
    if (EncodeBase64(out) != text) return base::Fail("not canonical base64");
    return out;
}

ReceiptValidator::ReceiptValidator(std::string publicKey) : publicKey_(std::move(publicKey)) {}

base::Result<VerifiedReceipt> ReceiptValidator::Validate(std::string_view receipt) const {
    if (receipt.empty()) return base::Fail("no receipt");
    if (receipt.size() > MAX_RECEIPT_BYTES) return base::Fail("receipt too long");
    auto key = DecodeBase64(publicKey_);
    if (!key || key->size() != ED25519_KEY_BYTES) return base::Fail("the store's key does not read");

    // With exceptions turned off, malformed text yields a discarded value, which becomes an
    // ordinary failure.
    nlohmann::json document = nlohmann::json::parse(receipt, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return base::Fail("receipt is not a JSON object");
    auto store = StringMember(document, "Store");
    auto transactionId = StringMember(document, "TransactionID");
    auto payload = StringMember(document, "Payload");
    auto signatureText = StringMember(document, "Signature");
    if (!store || !transactionId || !payload || !signatureText) return base::Fail("receipt lacks a member");
    auto signature = DecodeBase64(*signatureText);
    if (!signature || signature->size() != ED25519_SIGNATURE_BYTES) return base::Fail("signature does not read");
    // The signature covers the payload's exact characters, so the string is checked as received;
    // parsing and writing it out again could change its bytes.
    if (!VerifySignature(*key, *payload, *signature)) return base::Fail("signature does not match");

    nlohmann::json fields = nlohmann::json::parse(*payload, nullptr, false);
    if (fields.is_discarded() || !fields.is_object()) return base::Fail("payload is not a JSON object");
    auto orderId = StringMember(fields, "orderId");
    auto productId = StringMember(fields, "productId");
    auto time = fields.find("purchaseTime");
    if (!orderId || !productId || time == fields.end() || !time->is_number_integer()) return base::Fail("payload lacks a member");
    // Ties the outer id to the signed one: "T1" outside with "T2" in the payload is refused. Two
    // empty ids would be equal, hence the separate test.
    if (*orderId != *transactionId || orderId->empty()) return base::Fail("transaction id does not match the payload");
    return VerifiedReceipt{*store, *orderId, *productId, time->get<std::int64_t>()};
}

}  // namespace sdk::iap
