#pragma once
// Texture downloads: an HttpRequest whose body becomes a Texture2D (profile pictures).
//
//   auto request = DownloadHandlerTexture::GetTexture(pictureUrl);
//   request->Send([](HttpRequest& r) {
//       auto texture = r.HasError() ? nullptr : DownloadHandlerTexture::GetContent(r);
//   });
//
// The body is kept in memory up to MAX_BYTES (a larger one fails the request) and decoded on
// the main thread when first asked for. Only a 2xx answer whose body is a readable PNG within
// the decoder's size limits gives a texture; anything else gives nullptr (logged as a warning).

#include <cstddef>
#include <memory>
#include <string>

#include "platform/engine/http/DownloadHandler.h"
#include "platform/engine/http/HttpRequest.h"
#include "platform/engine/ui/Texture2D.h"

namespace engine {

class DownloadHandlerTexture final : public DownloadHandlerBuffer {
public:
    static constexpr std::size_t MAX_BYTES = 16u << 20;

    DownloadHandlerTexture() : DownloadHandlerBuffer(MAX_BYTES) {}

    // A GET of the address with this handler; no headers, no time-out.
    static std::shared_ptr<HttpRequest> GetTexture(std::string url);
    // The texture of a finished request made with this handler; nullptr otherwise.
    static std::shared_ptr<Texture2D> GetContent(const HttpRequest& request);

    void OnResponseStart(long status, std::int64_t contentLength) override;
    // Main thread, after completion. Decoded once; the same texture afterwards.
    std::shared_ptr<Texture2D> texture();

private:
    long status_ = 0;
    bool decoded_ = false;
    std::shared_ptr<Texture2D> texture_;
};

}  // namespace engine
