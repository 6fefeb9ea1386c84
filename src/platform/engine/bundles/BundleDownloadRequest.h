#pragma once
// A bundle download through the versioned cache (BundleCache.h): the key is the address and a
// 128-bit version.
//
//   auto request = BundleDownloadRequest::Get(url, Hash128::Parse(contentId), crc);
//   request->SetRequestHeader("Content-Type", "application/octet-stream");
//   request->SetTimeout(40);
//   request->Send([](BundleDownloadRequest& r) {
//       if (r.assetBundle()) ... else Log(r.Error());
//   });
//   // each frame: r.DownloadProgress(), r.DownloadedBytes(); r.Abort() to give up
//
// Rules:
//  - A version in the cache is read from the device without any network; a file there that
//    fails its check is removed and downloaded again.
//  - Otherwise the body goes to a temporary file beside its place in the cache; it is stored
//    (renamed into place) only when the answer was 2xx, complete, a sound bundle and, with a crc
//    other than 0, of that CRC-32. A download that fails in any way stores nothing and the
//    request completes without a bundle and with Error() telling why.
//  - One download per key at a time: requests for a key whose download is running share it (its
//    headers and time-out are those of the first); each still completes on its own, checked
//    against its own crc. Abort ends only that request; the transfer stops once no request waits
//    for it.
//  - Addresses must be https, or http on a loopback address (127.0.0.0/8, [::1]); http is not
//    redirected. The version must be a valid (non-zero) hash. Otherwise the request fails
//    without any network.
//  - Completion is on the main thread in phase 6 of a later frame than Send, never inside a call;
//    handlers run once each, in the order added. A request is a custom wait (co_await it).
//  - EnsureCached makes sure the version is in the cache without loading the bundle.
//  - Nothing here logs the address.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/Lifetime.h"
#include "platform/engine/Routine.h"
#include "platform/engine/bundles/Hash128.h"
#include "platform/engine/http/HttpRequest.h"

namespace engine {

class AssetBundle;

namespace detail {
struct BundleDownloadJob;
class BundleDownloads;
}  // namespace detail

class BundleDownloadRequest : public std::enable_shared_from_this<BundleDownloadRequest>, public CustomYieldInstruction {
public:
    using CompletionHandler = std::function<void(BundleDownloadRequest&)>;

    // crc 0: no check of the whole file.
    static std::shared_ptr<BundleDownloadRequest> Get(std::string url, Hash128 version, std::uint32_t crc = 0);
    static std::shared_ptr<BundleDownloadRequest> EnsureCached(std::string url, Hash128 version, std::uint32_t crc = 0);

    // http and https addresses that the cache accepts (see above).
    static bool IsAllowedAddress(std::string_view url);

    ~BundleDownloadRequest() override;
    BundleDownloadRequest(const BundleDownloadRequest&) = delete;
    BundleDownloadRequest& operator=(const BundleDownloadRequest&) = delete;

    // --- before Send (afterwards std::logic_error) -------------------------------------------
    // Throws std::invalid_argument as HttpRequest does for a bad name or value.
    void SetRequestHeader(std::string name, std::string value);
    // Whole seconds; 0 means none.
    void SetTimeout(int seconds);
    Hash128 version() const { return version_; }
    std::uint32_t crc() const { return crc_; }

    // --- running ----------------------------------------------------------------------------
    // Once per request (a second Send throws std::logic_error).
    BundleDownloadRequest& Send();
    BundleDownloadRequest& Send(CompletionHandler onCompleted) { return OnCompleted(std::move(onCompleted)).Send(); }
    // After completion, the handler runs in a later phase 6.
    BundleDownloadRequest& OnCompleted(CompletionHandler handler);
    BundleDownloadRequest& OnCompleted(async::LifetimeToken owner, CompletionHandler handler);
    // Completes the request as Aborted in a later phase (no effect once done).
    void Abort();

    // --- state and result -------------------------------------------------------------------
    bool IsSent() const { return sent_; }
    bool IsDone() const { return done_; }
    bool keepWaiting() override { return !done_; }

    // 0 to 1; 1 once done.
    float DownloadProgress() const;
    // Bytes received from the network (0 for a version read from the cache).
    std::uint64_t DownloadedBytes() const;
    // The server's status; 0 when there was no answer (the cache served it, or no transfer).
    long ResponseCode() const { return responseCode_; }
    HttpErrorKind ErrorKind() const { return errorKind_; }
    const std::string& Error() const { return error_; }
    bool HasError() const { return errorKind_ != HttpErrorKind::None; }
    // True when the version came from the cache without a download.
    bool FromCache() const { return fromCache_; }
    // The bundle (Get only); nullptr when the request failed.
    const std::shared_ptr<AssetBundle>& assetBundle() const { return bundle_; }

private:
    friend class detail::BundleDownloads;

    struct Completion {
        async::LifetimeToken owner;
        CompletionHandler handler;
    };

    BundleDownloadRequest(std::string url, Hash128 version, std::uint32_t crc, bool loadBundle);
    void CheckNotSent() const;

    std::string url_;
    Hash128 version_;
    std::uint32_t crc_ = 0;
    bool loadBundle_ = true;
    HttpHeaderList headers_;
    int timeoutSeconds_ = 0;

    bool sent_ = false;
    bool done_ = false;
    bool abortRequested_ = false;
    int startFrame_ = 0;
    std::shared_ptr<detail::BundleDownloadJob> job_;
    std::vector<Completion> completions_;

    long responseCode_ = 0;
    HttpErrorKind errorKind_ = HttpErrorKind::None;
    std::string error_;
    bool fromCache_ = false;
    std::uint64_t downloadedBytes_ = 0;
    std::shared_ptr<AssetBundle> bundle_;
};

}  // namespace engine
