/*
 * Builds a user from a Graph object and prints it as text. FromGraph takes id and name from the
 * top level and the picture address from two levels down, with Text turning unusable members into
 * null.
 */
#include "accounts/KLSocialUser.h"

#include <nlohmann/json.hpp>

#include "frame/Extensions.h"

namespace kl {
namespace {

std::optional<std::string> Text(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

KLSocialUser::KLSocialUser(std::optional<std::string> id, std::optional<std::string> pictureUrl, std::optional<std::string> name)
    : id_(std::move(id)), pictureUrl_(std::move(pictureUrl)), name_(std::move(name)) {}

std::string KLSocialUser::ToString() const {
    // A null field prints as empty text.
    return Extensions::FormatInvariant("[KLSocialUser: Id={0}, PictureUrl={1}, Name={2}]", id_.value_or(""),
                                       pictureUrl_.value_or(""), name_.value_or(""));
}

KLSocialUser KLSocialUser::FromGraph(const nlohmann::json& user) {
    std::optional<std::string> pictureUrl;
    if (user.is_object()) {
        auto picture = user.find("picture");
        // A "picture" of another shape costs only the address; id and name are still read. "data"
        // needs no check of its own, since Text refuses non-objects.
        if (picture != user.end() && picture->is_object()) {
            auto data = picture->find("data");
            if (data != picture->end()) pictureUrl = Text(*data, "url");
        }
    }
    return KLSocialUser(Text(user, "id"), std::move(pictureUrl), Text(user, "name"));
}

}  // namespace kl
