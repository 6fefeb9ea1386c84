/*
 * Adds the access token's text and user id to the base class's profile fields and formats the user
 * as one line of text.
 */
#include "accounts/KLLoginUser.h"

#include "frame/Extensions.h"

namespace kl {

KLLoginUser::KLLoginUser(std::optional<std::string> id, std::optional<std::string> pictureUrl, std::optional<std::string> name,
                         std::string accessToken, std::string userId)
    : KLSocialUser(std::move(id), std::move(pictureUrl), std::move(name)),
      accessToken_(std::move(accessToken)),
      userId_(std::move(userId)) {}

std::string KLLoginUser::ToString() const {
    // A missing optional prints as empty text, so a user without a picture shows "PictureUrl=,".
    return Extensions::FormatInvariant("[KLLoginUser: UserId={0}, Id={1}, PictureUrl={2}, Name={3}]", userId_, Id().value_or(""),
                                       PictureUrl().value_or(""), Name().value_or(""));
}

}  // namespace kl
