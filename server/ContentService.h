#pragma once
// What the server hands out from the content folder: content-pack metadata and bundle files,
// the adverts configuration, and the remote-configuration values.

#include "RequestAuth.h"
#include "TokenSigner.h"

#include "Router.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace studio {

struct FileDigest;

class ContentService {
public:
    ContentService(const std::string& contentDir, const RequestAuth& auth, const TokenSigner& signer, const std::string& baseUrl,
                   std::string gameBuildKey);

    // Reads remote-config.json; a missing file gives no values. Throws when it is malformed.
    void LoadRemoteConfig();
    // Test switch: the values until the server stops. Sends the answer.
    void ReplaceRemoteConfig(const nlohmann::json& body, httplib::Response& res);

    void Register(Router& router);

private:
    struct CachedDigest {
        int64_t modified = 0;
        uint64_t size = 0;
        std::string md5Hex;
        uint32_t crc32 = 0;
    };

    std::optional<std::string> BundlePath(const std::string& store, const std::string& name) const;
    std::optional<CachedDigest> Digest(const std::string& path);
    std::string BundleSignatureText(const std::string& store, const std::string& name, const std::string& version) const;

    void DlcMetadata(const httplib::Request& req, httplib::Response& res);
    void BundleFile(const httplib::Request& req, httplib::Response& res);
    void AdsConfig(const httplib::Request& req, httplib::Response& res);
    void RemoteConfigValues(const httplib::Request& req, httplib::Response& res);

    std::string contentDir_;
    const RequestAuth& auth_;
    const TokenSigner& signer_;
    const std::string& baseUrl_;
    std::string gameBuildKey_;

    std::mutex mutex_;  // guards the digests and the remote values
    std::map<std::string, CachedDigest> digests_;
    std::map<std::string, std::string> remoteValues_;
    int64_t remoteVersion_ = 1;
};

}  // namespace studio
