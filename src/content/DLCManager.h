#pragma once
// The framework's content-pack module (IDLCManager.h), the first module of the hub's table.
//
// Metadata of a pack comes from the shipped copy ("<store>/<name><variant>.json" under the
// packaged-files folder), else the studio server ("/dlc/v1/dlcs/<name><variant>/download"),
// else the copy cached after the last successful download ("<store>/<name><variant>.json" under
// the persistent data folder). Pack names and variants are limited to A-Z a-z 0-9 _ . - and
// never take server text into a path.
//
// Sign-in: when no game user exists the module signs in once (anonymous) and holds the server
// fetches until the sign-in answers; a failed token skips the server and uses the cached copy.
// The token answer is awaited at most TOKEN_TIMEOUT_SECONDS. Answers that arrive on other
// threads are handed to the main thread first. Main thread otherwise.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "content/DLCMetadata.h"
#include "content/IDLCManager.h"
#include "frame/IKLAppComponent.h"

namespace kl {

class DLCRequest;
class IDLCAnalytics;
class IKLObjectSerializer;

class DLCManager final : public IDLCManager, public IKLAppComponent, public std::enable_shared_from_this<DLCManager> {
public:
    static constexpr const char* METADATA_EXTENSION = ".json";
    static constexpr const char* SUCCESS_LOG = "fetched metadata from ({0}) with success: {1}";
    static constexpr const char* ERROR_LOG = "no valid metadata found for {0} in ({1}).";
    static constexpr int METADATA_TIMEOUT_SECONDS = 20;
    static constexpr float TOKEN_TIMEOUT_SECONDS = 15.f;

    using MetadataCallback = std::function<void(std::shared_ptr<const DLCMetadata> metadata)>;

    // Throws ArgumentNullException ("objectSerializer", "dlcAnalytics").
    DLCManager(IKLObjectSerializer* objectSerializer, std::shared_ptr<IDLCAnalytics> dlcAnalytics);
    ~DLCManager() override;

    // IDLCManager
    std::shared_ptr<DLCRequest> Fetch(const std::string& dlcName, const std::string& variant, BundleCallback callback) override;
    std::shared_ptr<DLCRequest> Fetch(const std::string& dlcName, BundleCallback callback) override;
    void DeleteFromCache(const std::string& dlcName, const std::string& variant, std::function<void()> callback) override;
    void DeleteFromCache(const std::string& dlcName, std::function<void()> callback) override;
    std::shared_ptr<DLCRequest> EnsureCached(const std::string& dlcName, const std::string& variant,
                                             CachedCallback callback) override;

    // IKLAppComponent: nothing to do; always ready.
    void Initialize() override {}
    bool Initialized() const override { return true; }

    // The metadata step alone; the callback runs once, with the metadata or null.
    void Fetch(const std::string& dlcName, const std::string& variant, MetadataCallback callback);
    // The cached copy, read and checked now; null when missing or invalid.
    std::shared_ptr<const DLCMetadata> FetchFromCache(const std::string& dlcName, const std::string& variant);
    // Whether the pack's metadata is shipped (answered at once).
    void IsDLCOnDisk(const std::string& dlcName, const std::string& variant, const std::function<void(bool)>& callback);

    // The folder of shipped packs: the packaged-files folder.
    std::string LocalPath();
    // Runs after each request's own callback, with the same bundle (optional).
    BundleCallback OnFetchAssetBundle;

    // Parses metadata text; null for anything that is not a valid record.
    std::shared_ptr<const DLCMetadata> DeserializeFromJson(const std::string& text);
    IDLCAnalytics& Analytics() { return *dlcAnalytics_; }

private:
    friend class DLCRequest;
    using Fetcher = std::function<void()>;

    void SetLocalPath(const std::string& path);
    std::shared_ptr<const DLCMetadata> FetchFromPath(const std::string& folder, const std::string& folderLabel,
                                                     const std::string& dlcName, const std::string& variant);
    void FetchFromServer(const std::string& dlcName, const std::string& variant, MetadataCallback callback);
    void AuthenticatedFetchDLC(const std::string& dlcName, const std::string& variant, MetadataCallback callback);
    void FetchDlcFromServer(const std::string& dlcName, const std::string& variant, const std::string& token,
                            MetadataCallback callback);
    void OnLoginAnswered();

    std::string localPath_;
    IKLObjectSerializer* objectSerializer_;
    std::shared_ptr<IDLCAnalytics> dlcAnalytics_;
    std::vector<Fetcher> authenticatedFetchRequests_;
    // From their creation until their callback ran, whether or not the caller keeps them.
    std::set<std::shared_ptr<DLCRequest>> runningRequests_;
    bool isLoggingIn_ = false;
};

}  // namespace kl
