#pragma once
// A user of the social network. Every field may be null: a member missing from the network's
// answer stays null.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace engine {
class Sprite;
}

namespace kl {

class KLSocialUser {
public:
    using PictureCallback = std::function<void(std::shared_ptr<engine::Sprite> sprite)>;

    // Longest wait for a profile picture.
    static constexpr int PICTURE_TIMEOUT_SECONDS = 20;

    KLSocialUser() = default;
    KLSocialUser(std::optional<std::string> id, std::optional<std::string> pictureUrl, std::optional<std::string> name);
    virtual ~KLSocialUser() = default;
    KLSocialUser(const KLSocialUser&) = default;
    KLSocialUser& operator=(const KLSocialUser&) = default;

    const std::optional<std::string>& Id() const { return id_; }
    void SetId(std::optional<std::string> id) { id_ = std::move(id); }
    const std::optional<std::string>& PictureUrl() const { return pictureUrl_; }
    void SetPictureUrl(std::optional<std::string> url) { pictureUrl_ = std::move(url); }
    const std::optional<std::string>& Name() const { return name_; }
    void SetName(std::optional<std::string> name) { name_ = std::move(name); }

    // "[KLSocialUser: Id={0}, PictureUrl={1}, Name={2}]"
    virtual std::string ToString() const;

    // Downloads the picture and hands a sprite of the whole image (pivot at the lower-left
    // corner, 1 pixel per unit) to the callback on the main thread, or null when the download
    // or the image failed. Only https addresses (plain http on loopback) are fetched. A null
    // callback is allowed.
    void FetchPictureTexture(PictureCallback callback) const;

    // A Graph user object: "id", "name", and "picture" then "data" then "url". Members that are
    // missing or not text give null; anything but an object gives a user of nulls.
    static KLSocialUser FromGraph(const nlohmann::json& user);

private:
    std::optional<std::string> id_;
    std::optional<std::string> pictureUrl_;
    std::optional<std::string> name_;
};

}  // namespace kl
