#pragma once
// IRemoteDLCProvider over the RemoteBundlesConfig asset and the content-pack module KLApp::DLC.
// A bundle download is a RemoteDLCRequest: it fetches the pack (empty variant) and raises
// Completed once, on a later main-thread turn. With no content-pack module every fetch ends
// with none (logged once).

#include <memory>
#include <string>
#include <vector>

#include "game/downloads/IRemoteDLCProvider.h"
#include "game/downloads/RemoteBundlesConfig.h"

namespace game {

class RemoteDLCRequest final : public kl::IBundleDownloadRequest, public std::enable_shared_from_this<RemoteDLCRequest> {
public:
    static std::shared_ptr<RemoteDLCRequest> Create(const std::string& dlcName);

    async::Event<>& Completed() override { return completed_; }
    std::shared_ptr<engine::AssetBundle> Bundle() const override { return bundle_; }
    // True once the fetch has ended, whether or not it delivered a bundle.
    bool IsDone() const { return done_; }
    int ErrorCode() const { return 0; }
    // Null once the fetch has ended.
    std::shared_ptr<kl::DLCRequest> DlcRequest() const { return dlcRequest_.lock(); }

private:
    RemoteDLCRequest() = default;
    void OnFetched(const std::shared_ptr<engine::AssetBundle>& bundle);

    // Kept by the content-pack module while it runs; its callback keeps this request.
    std::weak_ptr<kl::DLCRequest> dlcRequest_;
    std::shared_ptr<engine::AssetBundle> bundle_;
    bool done_ = false;
    async::Event<> completed_;
};

class RemoteDLCProvider final : public IRemoteDLCProvider {
public:
    // Throws ArgumentNullException ("remoteBundlesConfig").
    explicit RemoteDLCProvider(std::shared_ptr<const RemoteBundlesConfig> remoteBundlesConfig);

    std::vector<std::string> GetAllRemoteBundles() override;
    std::shared_ptr<kl::DLCRequest> Fetch(const std::string& dlcName, kl::IDLCManager::BundleCallback callback) override;
    std::shared_ptr<kl::DLCRequest> EnsureCached(const std::string& dlcName, kl::IDLCManager::CachedCallback callback) override;
    bool IsRemoteBundle(const std::string& bundleName) override;
    std::shared_ptr<kl::IBundleDownloadRequest> DownloadBundle(const std::string& bundleName) override;

private:
    std::shared_ptr<const RemoteBundlesConfig> remoteBundlesConfig_;
    RemoteDLCFilter remoteDlcFilter_;
};

}  // namespace game
