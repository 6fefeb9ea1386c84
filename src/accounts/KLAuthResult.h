#pragma once
// The answer of an identity-token request. The token is a credential: the text form leaves it
// out, so a result can be logged as it is.

#include <functional>
#include <string>

#include "accounts/Providers.h"

namespace kl {

class KLAuthResult {
public:
    KLAuthResult(bool success, std::string message, std::string token, std::string userId, Providers providerId)
        : Success(success),
          Token(std::move(token)),
          Message(std::move(message)),
          UserId(std::move(userId)),
          ProviderId(providerId) {}

    // "[KLAuthResult: Success=True, Message=..., UserId=...]"
    std::string ToString() const;

    bool Success;
    std::string Token;
    std::string Message;
    std::string UserId;
    Providers ProviderId;
};

// Receives the result of a token request.
using IKLAuthResult = std::function<void(const KLAuthResult& result)>;

}  // namespace kl
