#pragma once
// Stand-in of cloud storage: objects with metadata under paths owned by game users, a size cap,
// and download addresses that work without a credential.

#include "Clock.h"
#include "Database.h"
#include "IdentityService.h"
#include "TokenSigner.h"

#include "Router.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace studio {

class StorageService {
public:
    StorageService(Database& database, const IdentityService& identity, const TokenSigner& signer, const Clock& clock,
                   const std::string& baseUrl, const std::string& dataDir, uint64_t maxObjectBytes);

    void Register(Router& router);

    // Segments of 1 to 128 characters from letters, digits, "_", "." and "-" (not "." or ".."),
    // at most 16 of them.
    static bool IsObjectPath(const std::string& path);

private:
    struct ObjectRow {
        std::string path, owner, contentType, file;
        std::optional<std::string> cacheControl, contentEncoding, contentLanguage, customMetadata;
        int64_t size = 0, generation = 0, updated = 0;
    };

    // The uid that may use the path; sends 401, 400 or 403 and gives none otherwise.
    std::optional<std::string> Authorize(const httplib::Request& req, httplib::Response& res, const std::string& path);
    std::optional<ObjectRow> Find(Database::Session& session, const std::string& path);
    nlohmann::json Metadata(const ObjectRow& row) const;
    std::string DownloadToken(const std::string& path, int64_t generation) const;
    std::string FileFor(const std::string& path) const;

    void Upload(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader);
    void Get(const httplib::Request& req, httplib::Response& res);
    void Delete(const httplib::Request& req, httplib::Response& res);
    void Download(const httplib::Request& req, httplib::Response& res);

    Database& database_;
    const IdentityService& identity_;
    const TokenSigner& signer_;
    const Clock& clock_;
    const std::string& baseUrl_;
    std::string folder_;
    uint64_t maxObjectBytes_;
};

}  // namespace studio
