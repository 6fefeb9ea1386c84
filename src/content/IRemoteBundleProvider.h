#pragma once
// The bundle loader's hook for bundles that are not packaged with the game: a provider claims
// names and downloads them (the game's content-pack provider does, through the content-pack
// module).

#include <memory>
#include <string>

#include "platform/async/Event.h"

namespace engine {
class AssetBundle;
}

namespace kl {

// One download of a remote bundle.
class IBundleDownloadRequest {
public:
    virtual ~IBundleDownloadRequest() = default;
    // Raised once, on the main thread, when the download has ended; never inside the call that
    // made the request, so a caller always subscribes in time.
    virtual async::Event<>& Completed() = 0;
    // The delivered bundle; null before completion and when the download failed.
    virtual std::shared_ptr<engine::AssetBundle> Bundle() const = 0;
};

class IRemoteBundleProvider {
public:
    virtual ~IRemoteBundleProvider() = default;
    virtual bool IsRemoteBundle(const std::string& bundleName) = 0;
    virtual std::shared_ptr<IBundleDownloadRequest> DownloadBundle(const std::string& bundleName) = 0;
};

}  // namespace kl
