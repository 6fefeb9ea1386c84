/*
 * Fetches an image over HTTP and decodes it on demand: the base class buffers the body,
 * OnResponseStart remembers the status, and the first texture() call decodes the bytes.
 */
#include "platform/engine/bundles/DownloadHandlerTexture.h"

#include <string_view>

namespace engine {

std::shared_ptr<HttpRequest> DownloadHandlerTexture::GetTexture(std::string url) {
    auto request = HttpRequest::Get(std::move(url));
    request->SetDownloadHandler(std::make_shared<DownloadHandlerTexture>());
    return request;
}

std::shared_ptr<Texture2D> DownloadHandlerTexture::GetContent(const HttpRequest& request) {
    if (!request.IsDone()) return nullptr;
    // A request with another kind of handler fails the cast and gives nullptr.
    auto handler = std::dynamic_pointer_cast<DownloadHandlerTexture>(request.DownloadHandler());
    return handler ? handler->texture() : nullptr;
}

void DownloadHandlerTexture::OnResponseStart(long status, std::int64_t contentLength) {
    status_ = status;
    DownloadHandlerBuffer::OnResponseStart(status, contentLength);
}

std::shared_ptr<Texture2D> DownloadHandlerTexture::texture() {
    if (!decoded_) {
        // Set before decoding, so a failure is remembered too and not tried again at each call.
        decoded_ = true;
        if (status_ >= 200 && status_ < 300 && !Data().empty()) {
            const auto& data = Data();
            texture_ =
                Texture2D::FromPng(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), "downloaded");
        }
    }
    return texture_;
}

}  // namespace engine
