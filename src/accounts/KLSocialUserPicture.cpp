// The profile-picture download of KLSocialUser.
#include <memory>
#include <string_view>

#include "accounts/KLSocialUser.h"
#include "frame/Extensions.h"
#include "frame/WebRequests.h"
#include "platform/engine/MainThreadQueue.h"
#include "platform/engine/bundles/DownloadHandlerTexture.h"
#include "platform/engine/http/HttpRequest.h"
#include "platform/engine/ui/Sprite.h"
#include "platform/engine/ui/Texture2D.h"

namespace kl {
namespace {

// The address comes from the network's answers: https only, plain http only to this machine.
bool IsAllowedPictureAddress(std::string_view url) {
    bool secure = url.starts_with("https://");
    if (!secure && !url.starts_with("http://")) return false;
    std::string_view rest = url.substr(secure ? 8 : 7);
    // Without any of these characters find_first_of gives npos, and substr then takes the whole
    // rest.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // User info must be refused before the host is cut out: "localhost:x@host" cut at ':' would
    // pass as localhost.
    if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
    if (secure) return true;
    std::string_view host = authority;
    if (host.starts_with("[")) {
        // An IPv6 host has colons of its own, so it ends at the bracket: "[::1]:8080" gives
        // "[::1]". With no ']' npos + 1 wraps to 0, leaving an empty host that is refused.
        host = host.substr(0, host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

}  // namespace

void KLSocialUser::FetchPictureTexture(PictureCallback callback) const {
    // A null address becomes empty text, fails the scheme test and so ends in a null sprite.
    std::string url = pictureUrl_.value_or("");
    if (!IsAllowedPictureAddress(url)) {
        Extensions::LogWarning(this, "Profile picture not fetched: the address is not a secure one");
        // Never inside the call, like a finished download.
        engine::MainThreadQueue::Post([callback] {
            if (callback) callback(nullptr);
        });
        return;
    }
    auto request = engine::DownloadHandlerTexture::GetTexture(url);
    request->SetTimeout(PICTURE_TIMEOUT_SECONDS);
    // Captures a copy of the callback and not this, so the user object may be gone when the
    // download ends.
    request->Send([callback](engine::HttpRequest& done) {
        // Stays null on a request error or a missing texture, and the callback is still called.
        std::shared_ptr<engine::Sprite> sprite;
        if (!WebRequests::HasError(done)) {
            if (auto texture = engine::DownloadHandlerTexture::GetContent(done)) {
                sprite = engine::Sprite::Create(
                    texture, engine::Rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())),
                    engine::Vector2(0, 0), 1.f);
            }
        }
        if (callback) callback(sprite);
    });
}

}  // namespace kl
