/*
 * Answers requests for content packs, adverts settings and remote-configuration values out of a
 * content folder. A bundle download takes two steps: DlcMetadata hashes the file and signs an
 * address holding its MD5, then BundleFile checks that signature and hash before sending the
 * bytes. Both find the file and its digest through the same helpers, so they agree on which file a
 * name means. One mutex guards the digest cache and the remote values, and it is not held during
 * file reading or hashing.
 */
#include "ContentService.h"

#include "Crypto.h"
#include "Http.h"
#include "IdentityService.h"
#include "Log.h"

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace studio {

using http::Json;

namespace {

// One mebibyte. The same limit applies to remote-config.json.
constexpr size_t MAX_ADS_CONFIG = 1 << 20;
// Signing and checking must pass the same purpose, or the addresses handed out would not be
// accepted.
constexpr const char* BUNDLE_PURPOSE = "bundle";

// On success info is filled in, and callers go on to use its size and modification time. A
// directory counts as no file.
bool IsRegularFile(const std::string& path, struct stat& info) {
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The size is checked before anything is read into memory. Missing, oversized and unreadable files
// all give nullopt, so callers cannot tell them apart.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t maxBytes) {
    struct stat info {};
    if (!IsRegularFile(path, info) || static_cast<size_t>(info.st_size) > maxBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Accepts only lower-case digits, the form Crypto::Hex writes, so a version has a single spelling.
// An MD5 of 16 bytes gives exactly 32.
bool IsHex32(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool IsSuffix(const std::string& text) {
    if (text.empty() || text.size() > 32) return false;
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// auth, signer and baseUrl are kept as references and must outlive this service; the folder and
// the build key are its own copies.
ContentService::ContentService(const std::string& contentDir, const RequestAuth& auth, const TokenSigner& signer,
                               const std::string& baseUrl, std::string gameBuildKey)
    : contentDir_(contentDir), auth_(auth), signer_(signer), baseUrl_(baseUrl), gameBuildKey_(std::move(gameBuildKey)) {}

// The new map is complete before the lock is taken, so a malformed file throws with the current
// values untouched. The version number does not change here.
void ContentService::LoadRemoteConfig() {
    if (contentDir_.empty()) return;
    std::string path = contentDir_ + "/remote-config.json";
    auto text = ReadSmallFile(path, MAX_ADS_CONFIG);
    if (!text) return;
    Json doc = Json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw std::runtime_error(path + ": not a JSON object");
    std::map<std::string, std::string> values;
    // Strings are stored without quotes and anything else as its JSON text, so true becomes "true"
    // and 5 becomes "5".
    for (const auto& [key, value] : doc.items()) values[key] = value.is_string() ? value.get<std::string>() : value.dump();
    std::lock_guard lock(mutex_);
    remoteValues_ = std::move(values);
}

// Replaces the whole set instead of merging: a key absent from entries is gone afterwards. A bad
// body is refused before anything changes.
void ContentService::ReplaceRemoteConfig(const Json& body, httplib::Response& res) {
    if (!body.contains("entries") || !body["entries"].is_object()) {
        return http::SendError(res, 400, "invalid-argument", "entries must be an object");
    }
    std::map<std::string, std::string> values;
    for (const auto& [key, value] : body["entries"].items()) {
        values[key] = value.is_string() ? value.get<std::string>() : value.dump();
    }
    {
        // Values and version change under one lock, so a reader cannot pair new values with the
        // old number. The version starts at 1, so the first replacement makes it 2.
        std::lock_guard lock(mutex_);
        remoteValues_ = std::move(values);
        ++remoteVersion_;
    }
    http::SendJson(res, 200, Json::object());
}

// A bundle in the store's own folder wins over one of the same name in the shared folder.
std::optional<std::string> ContentService::BundlePath(const std::string& store, const std::string& name) const {
    if (contentDir_.empty()) return std::nullopt;
    struct stat info {};
    // Names are checked before they get here: no separators, no leading dot.
    for (const std::string& path : {contentDir_ + "/bundles/" + store + "/" + name, contentDir_ + "/bundles/" + name}) {
        if (IsRegularFile(path, info)) return path;
    }
    return std::nullopt;
}

// Hashing a bundle means reading all of it, so results are cached by path and reused while both
// the modification time and the size still match.
std::optional<ContentService::CachedDigest> ContentService::Digest(const std::string& path) {
    struct stat info {};
    if (!IsRegularFile(path, info)) return std::nullopt;
    // Joined into one number of nanoseconds, so two writes within the same second can still be
    // told apart: 2 s and 500 ns give 2,000,000,500.
    int64_t modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    {
        std::lock_guard lock(mutex_);
        auto it = digests_.find(path);
        if (it != digests_.end() && it->second.modified == modified && it->second.size == static_cast<uint64_t>(info.st_size)) {
            return it->second;
        }
    }
    // The lock is free during the hashing, so a large file does not hold up other requests. Two
    // threads may hash the same file at once; the later one overwrites the entry.
    auto digest = Crypto::DigestFile(path);
    if (!digest) return std::nullopt;
    // The time was taken before the hashing and the size is what was actually read. If the file
    // grows meanwhile, the next call sees a mismatch and hashes again.
    CachedDigest entry{modified, digest->size, digest->md5Hex, digest->crc32};
    std::lock_guard lock(mutex_);
    digests_[path] = entry;
    return entry;
}

// Metadata and download must build exactly this text. The checked parts contain no slash, so
// different triples cannot give the same text.
std::string ContentService::BundleSignatureText(const std::string& store, const std::string& name,
                                                const std::string& version) const {
    return store + "/" + name + "/" + version;
}

// When no user is found this returns without writing an answer, leaving that to GameUser, which is
// given res.
void ContentService::DlcMetadata(const httplib::Request& req, httplib::Response& res) {
    auto uid = auth_.GameUser(req, res);
    if (!uid) return;
    std::string name = req.matches[1];
    std::string store = req.get_param_value("store");
    // Name and store must pass before BundlePath, which puts both straight into a file path.
    if (!http::IsContentName(name)) return http::SendError(res, 400, "invalid-argument", "malformed content-pack name");
    if (!http::IsStore(store)) return http::SendError(res, 400, "invalid-argument", "store must be google, apple or amazon");
    if (req.has_param("scale-suffix") && !IsSuffix(req.get_param_value("scale-suffix"))) {
        return http::SendError(res, 400, "invalid-argument", "malformed scale-suffix");
    }
    auto path = BundlePath(store, name);
    auto digest = path ? Digest(*path) : std::nullopt;
    if (!digest) return http::SendError(res, 404, "not-found", "no such content pack");
    // The MD5 is part of the signed text, so the address is tied to this content and not just to
    // the name.
    std::string signature = signer_.SignText(BUNDLE_PURPOSE, BundleSignatureText(store, name, digest->md5Hex));
    // Rounds up to whole units of 1024 bytes: 1024 gives 1 and 1025 gives 2. An empty file gives
    // 0, which the answer raises to 1.
    auto rawKb = static_cast<int64_t>((digest->size + 1023) / 1024);
    http::SendJson(res, 200,
                   Json{{"dlc_name", name},
                        {"url", baseUrl_ + "/dlc/v1/files/" + store + "/" + name + "?v=" + digest->md5Hex + "&sig=" + signature},
                        {"content_type", "application/vnd.studio.bundle"},
                        {"content_id", digest->md5Hex},
                        {"dlc_size", static_cast<int64_t>(digest->size)},
                        {"raw_size", rawKb < 1 ? 1 : rawKb},
                        {"integrity", std::to_string(digest->crc32)},
                        {"integrity_algorithm", "crc32"}});
}

// No user is looked up here; the signature made by DlcMetadata is what admits the request.
void ContentService::BundleFile(const httplib::Request& req, httplib::Response& res) {
    std::string store = req.matches[1];
    std::string name = req.matches[2];
    std::string version = req.get_param_value("v");
    std::string signature = req.get_param_value("sig");
    if (!http::IsStore(store) || !http::IsContentName(name) || !IsHex32(version)) {
        return http::SendError(res, 400, "invalid-argument", "malformed bundle address");
    }
    // Comes before any disk access, so a wrong signature costs no hashing.
    if (!signer_.CheckText(BUNDLE_PURPOSE, BundleSignatureText(store, name, version), signature)) {
        return http::SendError(res, 403, "forbidden", "bundle address signature wrong");
    }
    auto path = BundlePath(store, name);
    auto digest = path ? Digest(*path) : std::nullopt;
    // If the bundle was replaced after the address was signed, its MD5 differs and the client gets
    // 404 instead of content that does not match its metadata. Asking for the metadata again gives
    // a current address.
    if (!digest || digest->md5Hex != version) {
        return http::SendError(res, 404, "not-found", "bundle changed or gone");
    }
    auto file = std::make_shared<std::ifstream>(*path, std::ios::binary);
    if (!*file) return http::SendError(res, 404, "not-found", "bundle gone");
    http::SendFile(res, file, digest->size, "application/octet-stream");
}

// A key header is required in any case. It is compared only when a build key is configured; with
// none configured, any non-empty key passes.
void ContentService::AdsConfig(const httplib::Request& req, httplib::Response& res) {
    std::string store = req.get_param_value("store");
    if (!http::IsStore(store)) return http::SendError(res, 400, "invalid-argument", "store must be google, apple or amazon");
    std::string key = req.get_header_value("X-Kelvo-Game-Build-Key");
    if (key.empty()) return http::SendError(res, 401, "unauthenticated", "game build key missing");
    if (!gameBuildKey_.empty() && !Crypto::ConstantTimeEquals(key, gameBuildKey_)) {
        return http::SendError(res, 403, "forbidden", "game build key not accepted");
    }
    std::optional<std::string> text;
    if (!contentDir_.empty()) {
        // The store's own file comes first and the common one is the fallback. The store has
        // passed IsStore by now, so it can go into the file name. The text is sent as it stands,
        // without being parsed.
        text = ReadSmallFile(contentDir_ + "/ads-config." + store + ".json", MAX_ADS_CONFIG);
        if (!text) text = ReadSmallFile(contentDir_ + "/ads-config.json", MAX_ADS_CONFIG);
    }
    if (!text) return http::SendError(res, 404, "not-found", "no adverts configuration");
    res.status = 200;
    res.set_content(*text, "application/json");
}

void ContentService::RemoteConfigValues(const httplib::Request& req, httplib::Response& res) {
    std::string project = req.matches[1];
    if (!IdentityService::IsProject(project)) return http::SendError(res, 404, "not-found", "unknown project");
    Json entries = Json::object();
    int64_t version = 0;
    {
        // Entries and version are copied together under the lock; the answer is built and sent
        // after its release.
        std::lock_guard lock(mutex_);
        for (const auto& [key, value] : remoteValues_) entries[key] = value;
        version = remoteVersion_;
    }
    http::SendJson(res, 200, Json{{"entries", entries}, {"templateVersion", version}});
}

// bind turns a member function into a handler that captures this, so the service must stay alive
// as long as the router can call it. Each bracketed group matches one path segment and reaches the
// handler as matches[1], matches[2].
void ContentService::Register(Router& router) {
    auto bind = [this](auto member) {
        return [this, member](const httplib::Request& req, httplib::Response& res) { (this->*member)(req, res); };
    };
    router.Get(R"(/dlc/v1/dlcs/([^/]+)/download)", bind(&ContentService::DlcMetadata));
    router.Get(R"(/dlc/v1/files/([^/]+)/([^/]+))", bind(&ContentService::BundleFile));
    router.Get("/ads-config/v1/configs", bind(&ContentService::AdsConfig));
    router.Get(R"(/remote-config/v1/projects/([^/]+)/values)", bind(&ContentService::RemoteConfigValues));
}

}  // namespace studio
