#pragma once
// Signs and checks the server's compact tokens (base64url header.payload.signature, HMAC-SHA256)
// and the signatures of its download addresses. The key never leaves this object.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace studio {

class TokenSigner {
public:
    explicit TokenSigner(std::string key);

    // The key from keyFile when given (it must exist and hold at least 32 bytes), else from
    // dataDir/signing.key, which is created with owner-only permissions on first start.
    // Throws with a readable message when neither works.
    static TokenSigner Load(const std::string& keyFile, const std::string& dataDir);

    std::string Sign(const nlohmann::json& payload) const;
    // The payload of a well-formed token with a valid signature; none otherwise.
    std::optional<nlohmann::json> Verify(std::string_view token) const;

    // A signature of text under a purpose, as base64url; purposes keep uses apart.
    std::string SignText(std::string_view purpose, std::string_view text) const;
    bool CheckText(std::string_view purpose, std::string_view text, std::string_view signature) const;

private:
    std::string key_;
};

}  // namespace studio
