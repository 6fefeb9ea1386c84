#pragma once
// The signed-in player of the social network, with the access token that signs its calls.

#include <optional>
#include <string>

#include "accounts/KLSocialUser.h"

namespace kl {

class KLLoginUser : public KLSocialUser {
public:
    KLLoginUser(std::optional<std::string> id, std::optional<std::string> pictureUrl, std::optional<std::string> name,
                std::string accessToken, std::string userId);

    // The user the access token belongs to.
    const std::string& UserId() const { return userId_; }
    // A credential: never logged, never part of ToString.
    const std::string& AccessTokenString() const { return accessToken_; }

    // "[KLLoginUser: UserId={0}, Id={1}, PictureUrl={2}, Name={3}]"
    std::string ToString() const override;

private:
    std::string accessToken_;
    std::string userId_;
};

}  // namespace kl
