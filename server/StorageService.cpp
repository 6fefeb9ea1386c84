/*
 * Stores uploaded objects as files in one folder, describes each in a row of storage_objects, and
 * serves both over HTTP. Upload, Get and Delete first pass through Authorize, which ties the path
 * to the caller's uid, while Download is opened by a signed token that Get hands out. The database
 * session stays open while an object's file is opened, moved into place or removed, so that row
 * and file are handled as a pair. A generation number, raised by each stored upload, ties a
 * download address to one content of the object.
 */
#include "StorageService.h"

#include "Crypto.h"
#include "Http.h"
#include "Log.h"
#include "platform/base/AtomicFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace studio {

using http::Json;

namespace {

// Mixed into the signed text by SignText, so a signature made with the same key for another
// purpose does not open a download.
constexpr const char* DOWNLOAD_PURPOSE = "storage-download";
constexpr size_t MAX_HEADER_VALUE = 256;
constexpr size_t MAX_CUSTOM_METADATA = 8192;
constexpr size_t MAX_CUSTOM_ENTRIES = 64;

// Empty parts are kept, so that IsObjectPath can refuse them: "a//b" gives "a", "" and "b", "a/"
// gives "a" and "", and an empty path gives one empty segment.
std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> segments;
    size_t start = 0;
    while (true) {
        size_t slash = path.find('/', start);
        // Without a further slash the count is huge, and substr cuts it down to the rest of the
        // path.
        segments.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return segments;
}

// An empty value passes. Bytes from 0x80 up, so also UTF-8 text outside ASCII, fail the upper
// bound.
bool IsPlainHeaderValue(const std::string& value) {
    if (value.size() > MAX_HEADER_VALUE) return false;
    // Printable ASCII only: the values come back inside JSON answers.
    for (unsigned char c : value) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

}  // namespace

// baseUrl is kept as a reference, so the caller's string must outlive the service; the folder name
// is a copy of its own.
StorageService::StorageService(Database& database, const IdentityService& identity, const TokenSigner& signer, const Clock& clock,
                               const std::string& baseUrl, const std::string& dataDir, uint64_t maxObjectBytes)
    : database_(database),
      identity_(identity),
      signer_(signer),
      clock_(clock),
      baseUrl_(baseUrl),
      folder_(dataDir + "/storage"),
      maxObjectBytes_(maxObjectBytes) {
    // mkdir makes one level only, so dataDir must exist already. A folder left by an earlier run
    // is accepted through EEXIST.
    if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot create " + folder_);
    }
}

// Other code leans on this narrow alphabet: a path without line breaks keeps the text signed in
// DownloadToken unambiguous, and one without "?", "&" or "%" goes into the download address
// unescaped.
bool StorageService::IsObjectPath(const std::string& path) {
    // The total length has its own limit: 16 segments of 128 characters with 15 slashes would make
    // 2063, which is refused here.
    if (path.empty() || path.size() > 2048) return false;
    auto segments = Segments(path);
    if (segments.size() > 16) return false;
    for (const auto& segment : segments) {
        if (segment.empty() || segment.size() > 128 || segment == "." || segment == "..") return false;
        for (char c : segment) {
            bool ok =
                (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
            if (!ok) return false;
        }
    }
    return true;
}

// Checks run from the token to the path's form to its owner, so a caller without a valid token
// gets 401 whatever the path is. When this gives no uid the answer is already set, and the caller
// must not send another.
std::optional<std::string> StorageService::Authorize(const httplib::Request& req, httplib::Response& res,
                                                     const std::string& path) {
    std::string reason;
    auto uid = identity_.VerifyIdToken(IdentityService::GAME_PROJECT, http::BearerToken(req), reason);
    if (!uid) {
        http::SendError(res, 401, "unauthenticated", reason);
        return std::nullopt;
    }
    if (!IsObjectPath(path)) {
        http::SendError(res, 400, "invalid-argument", "malformed object path");
        return std::nullopt;
    }
    auto segments = Segments(path);
    // Each user has the folders <anything>/<uid>/...; nobody reads or writes another's.
    if (segments.size() < 2 || segments[1] != *uid) {
        http::SendError(res, 403, "forbidden", "the path does not belong to the caller");
        return std::nullopt;
    }
    return uid;
}

// Hashing turns a path with slashes into one flat name of fixed length, so no subfolders are
// needed. The same path gives the same file, which is how a new upload replaces the old content.
std::string StorageService::FileFor(const std::string& path) const { return folder_ + "/" + Crypto::Sha256Hex(path) + ".bin"; }

// Binds the token to one path and one generation; Download computes it again and compares, so no
// token is stored.
std::string StorageService::DownloadToken(const std::string& path, int64_t generation) const {
    return signer_.SignText(DOWNLOAD_PURPOSE, path + "\n" + std::to_string(generation));
}

// Takes the caller's session, so that the caller can open or remove the file before that session
// ends. The column numbers below follow the order of the SELECT list, counted from 0, whereas Bind
// counts from 1; change them together.
std::optional<StorageService::ObjectRow> StorageService::Find(Database::Session& session, const std::string& path) {
    auto query = session.Prepare(
        "SELECT path, owner, content_type, file, cache_control, content_encoding, content_language, custom_metadata, "
        "size, generation, updated FROM storage_objects WHERE path = ?");
    query.Bind(1, path);
    if (!query.Step()) return std::nullopt;
    ObjectRow row;
    row.path = query.Text(0);
    row.owner = query.Text(1);
    row.contentType = query.Text(2);
    row.file = query.Text(3);
    // These four may be NULL in the row, and then stay unset and are left out of the metadata
    // answer.
    row.cacheControl = query.OptionalText(4);
    row.contentEncoding = query.OptionalText(5);
    row.contentLanguage = query.OptionalText(6);
    row.customMetadata = query.OptionalText(7);
    row.size = query.Int(8);
    row.generation = query.Int(9);
    row.updated = query.Int(10);
    return row;
}

// For "saves/u1/a.bin" the name is "a.bin" and fullPath is the whole path.
Json StorageService::Metadata(const ObjectRow& row) const {
    auto slash = row.path.rfind('/');
    Json out{{"name", slash == std::string::npos ? row.path : row.path.substr(slash + 1)},
             {"fullPath", row.path},
             {"contentType", row.contentType},
             {"size", row.size},
             {"generation", row.generation},
             {"updated", row.updated}};
    if (row.cacheControl) out["cacheControl"] = *row.cacheControl;
    if (row.contentEncoding) out["contentEncoding"] = *row.contentEncoding;
    if (row.contentLanguage) out["contentLanguage"] = *row.contentLanguage;
    if (row.customMetadata) {
        // Parsing without exceptions gives a discarded value for broken text; that is no object,
        // so the member is left out and the request still succeeds.
        Json custom = Json::parse(*row.customMetadata, nullptr, false);
        if (custom.is_object() && !custom.empty()) out["customMetadata"] = custom;
    }
    return out;
}

// The reader is null when the route without streaming was taken, and the body is then in req.body.
// Authorization and header checks come before the file is created, the database is touched only
// after the whole body is written, and the row is committed last.
void StorageService::Upload(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
    // A refused upload still reads its body, so the connection stays in step for the next request.
    auto drain = [&] {
        if (reader) (*reader)([](const char*, size_t) { return true; });
    };
    std::string path = req.matches[1];
    auto uid = Authorize(req, res, path);
    if (!uid) return drain();

    // Indexes match names below: 0 content type, 1 cache control, 2 encoding, 3 language. The same
    // numbers are used again when the row is filled.
    std::optional<std::string> headers[4];
    const char* names[4] = {"X-Storage-Content-Type", "X-Storage-Cache-Control", "X-Storage-Content-Encoding",
                            "X-Storage-Content-Language"};
    for (int i = 0; i < 4; ++i) {
        // A missing header stays unset, but one sent empty is stored as an empty string, so the
        // default content type applies only when the header is absent.
        if (!req.has_header(names[i])) continue;
        std::string value = req.get_header_value(names[i]);
        if (!IsPlainHeaderValue(value)) {
            drain();
            return http::SendError(res, 400, "invalid-argument", std::string(names[i]) + " malformed");
        }
        headers[i] = value;
    }
    std::optional<std::string> custom;
    if (req.has_header("X-Storage-Custom-Metadata")) {
        std::string text = req.get_header_value("X-Storage-Custom-Metadata");
        // Text over the limit is not parsed at all; it becomes a null value, which fails the
        // object test below like broken JSON does.
        Json doc = text.size() <= MAX_CUSTOM_METADATA ? Json::parse(text, nullptr, false) : Json();
        bool ok = doc.is_object() && doc.size() <= MAX_CUSTOM_ENTRIES;
        // The loop ends at the first member that is not a string, since ok is part of its
        // condition.
        for (auto it = doc.begin(); ok && it != doc.end(); ++it) ok = it->is_string();
        if (!ok) {
            drain();
            return http::SendError(res, 400, "invalid-argument", "X-Storage-Custom-Metadata must be an object of strings");
        }
        // An empty object counts as no custom metadata, and the column stays NULL.
        if (!doc.empty()) custom = doc.dump();
    }

    // Nothing shows at the object's file until the commit below; a refused upload leaves nothing.
    auto file = base::AtomicFileWriter::Create(FileFor(path), {.ownerOnly = true});
    uint64_t size = 0;
    bool tooLarge = false;
    // A writer that could not be created is only noted here, so the body is still read before the
    // 500 is sent.
    bool writeFailed = !file;
    bool complete = true;
    // Returns true even after a failure, so that the reader goes on to the body's end. Size is
    // added before the test: with a cap of 100, chunks of 60 and 40 pass, and one more byte sets
    // tooLarge and stops the writing.
    auto write = [&](const char* data, size_t length) {
        size += length;
        if (size > maxObjectBytes_) tooLarge = true;
        if (!tooLarge && !writeFailed) writeFailed = !file->Write(std::string_view(data, length));
        return true;
    };
    if (reader)
        complete = (*reader)(write);
    else
        write(req.body.data(), req.body.size());
    if (!complete) {
        // The body did not arrive whole (over the cap, or the client went away).
        return http::SendError(res, res.status == 413 ? 413 : 400, res.status == 413 ? "payload-too-large" : "invalid-argument",
                               "object body incomplete or over the size cap");
    }
    if (tooLarge || writeFailed) {
        if (tooLarge) return http::SendError(res, 413, "payload-too-large", "object over the size cap");
        Log::Error("cannot write an uploaded object");
        return http::SendError(res, 500, "internal", "cannot store the object");
    }

    ObjectRow row;
    {
        auto session = database_.Open();
        Database::Transaction tx(session);
        // The first upload creates the counter at 1 and later ones add 1. Since the counter is
        // apart from the object's row, deleting an object and uploading it again gives a higher
        // generation, and old download addresses stay invalid.
        session
            .Prepare(
                "INSERT INTO counters (name, value) VALUES ('storage_generation', 1) "
                "ON CONFLICT (name) DO UPDATE SET value = value + 1")
            .Run();
        // Read inside the same transaction, so the value is the one this upload has just made; the
        // statement above ensures that the row exists.
        auto counter = session.Prepare("SELECT value FROM counters WHERE name = 'storage_generation'");
        counter.Step();
        row.path = path;
        row.owner = *uid;
        row.contentType = headers[0].value_or("application/octet-stream");
        row.cacheControl = headers[1];
        row.contentEncoding = headers[2];
        row.contentLanguage = headers[3];
        row.customMetadata = custom;
        row.size = static_cast<int64_t>(size);
        row.generation = counter.Int(0);
        row.updated = clock_.Now();
        row.file = FileFor(path);
        // Columns are filled from this upload alone: metadata of the replaced object is not
        // carried over when a header is missing now.
        session
            .Prepare(
                "INSERT OR REPLACE INTO storage_objects (path, owner, size, content_type, cache_control, "
                "content_encoding, content_language, custom_metadata, generation, updated, file) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .Bind(1, row.path)
            .Bind(2, row.owner)
            .Bind(3, row.size)
            .Bind(4, row.contentType)
            .Bind(5, row.cacheControl)
            .Bind(6, row.contentEncoding)
            .Bind(7, row.contentLanguage)
            .Bind(8, row.customMetadata)
            .Bind(9, row.generation)
            .Bind(10, row.updated)
            .Bind(11, row.file)
            .Run();
        // Replaced under the lock: a reader opens either the old file or the new one, whole.
        if (!file->Commit()) {
            Log::Error("cannot move an uploaded object into place");
            return http::SendError(res, 500, "internal", "cannot store the object");
        }
        // Reached only when the file is in place, so a failed move returns without committing the
        // new row.
        tx.Commit();
    }
    http::SendJson(res, 200, Metadata(row));
}

// Without alt the answer is the metadata, with "media" the content, and with "downloadUrl" a
// signed address.
void StorageService::Get(const httplib::Request& req, httplib::Response& res) {
    std::string path = req.matches[1];
    if (!Authorize(req, res, path)) return;
    std::string alt = req.get_param_value("alt");
    if (!alt.empty() && alt != "media" && alt != "downloadUrl") {
        return http::SendError(res, 400, "invalid-argument", "alt must be media or downloadUrl");
    }
    std::optional<int64_t> maxSize;
    if (req.has_param("maxSize")) {
        maxSize = http::ParseCount(req.get_param_value("maxSize"));
        if (!maxSize) return http::SendError(res, 400, "invalid-argument", "maxSize must be a whole number");
    }
    std::shared_ptr<std::ifstream> file;
    ObjectRow row;
    {
        auto session = database_.Open();
        auto found = Find(session, path);
        if (!found) return http::SendError(res, 404, "object-not-found", "no object at this path");
        row = *found;
        if (alt == "media") {
            // An object of exactly maxSize bytes passes. The limit is applied to "media" only; for
            // the other answers it is just checked for its form.
            if (maxSize && row.size > *maxSize) {
                return http::SendError(res, 413, "download-size-exceeded", "object larger than maxSize");
            }
            // Opened before the session ends, so the stream and row.size belong to the same
            // upload. The pointer is shared because SendFile takes the stream over after this
            // block.
            file = std::make_shared<std::ifstream>(row.file, std::ios::binary);
            if (!*file) return http::SendError(res, 500, "internal", "object file missing");
        }
    }
    // The content goes out as plain bytes; the stored content type is reported in the metadata
    // only.
    if (alt == "media") return http::SendFile(res, file, static_cast<uint64_t>(row.size), "application/octet-stream");
    if (alt == "downloadUrl") {
        return http::SendJson(
            res, 200,
            Json{{"downloadUrl", baseUrl_ + "/storage/v1/download/" + path + "?generation=" + std::to_string(row.generation) +
                                     "&token=" + DownloadToken(path, row.generation)}});
    }
    http::SendJson(res, 200, Metadata(row));
}

void StorageService::Delete(const httplib::Request& req, httplib::Response& res) {
    std::string path = req.matches[1];
    if (!Authorize(req, res, path)) return;
    auto session = database_.Open();
    auto row = Find(session, path);
    if (!row) return http::SendError(res, 404, "object-not-found", "no object at this path");
    session.Prepare("DELETE FROM storage_objects WHERE path = ?").Bind(1, path).Run();
    // The row goes first: if the process stops in between, a file without a row is left, which
    // Find never leads to and a new upload to the path replaces.
    std::remove(row->file.c_str());
    http::SendJson(res, 200, Json::object());
}

// Needs no ID token, because the signed token in the address stands for the permission.
void StorageService::Download(const httplib::Request& req, httplib::Response& res) {
    std::string path = req.matches[1];
    auto generation = http::ParseCount(req.get_param_value("generation"));
    if (!IsObjectPath(path) || !generation) return http::SendError(res, 400, "invalid-argument", "malformed address");
    // The token is computed for the generation named in the request and compared before the
    // database is opened, so a wrong token gets 403 whether or not the object exists.
    if (!Crypto::ConstantTimeEquals(DownloadToken(path, *generation), req.get_param_value("token"))) {
        return http::SendError(res, 403, "forbidden", "download token wrong");
    }
    std::shared_ptr<std::ifstream> file;
    int64_t size = 0;
    {
        auto session = database_.Open();
        auto row = Find(session, path);
        // A correctly signed address can still be outdated: one made for generation 7 gets 404
        // once generation 8 is stored.
        if (!row || row->generation != *generation) {
            return http::SendError(res, 404, "object-not-found", "object gone or replaced");
        }
        file = std::make_shared<std::ifstream>(row->file, std::ios::binary);
        if (!*file) return http::SendError(res, 500, "internal", "object file missing");
        // Copied out because the row ends with this block, while the size is needed for sending.
        size = row->size;
    }
    http::SendFile(res, file, static_cast<uint64_t>(size), "application/octet-stream");
}

void StorageService::Register(Router& router) {
    // The group also matches slashes, so matches[1] holds the whole object path.
    const std::string objects = R"(/storage/v1/objects/(.+))";
    router.PutStreamed(objects, [this](const httplib::Request& req, httplib::Response& res,
                                       const httplib::ContentReader& reader) { Upload(req, res, &reader); });
    // An empty body does not go through the content reader.
    router.Put(objects, [this](const httplib::Request& req, httplib::Response& res) { Upload(req, res, nullptr); });
    router.Get(objects, [this](const httplib::Request& req, httplib::Response& res) { Get(req, res); });
    router.Delete(objects, [this](const httplib::Request& req, httplib::Response& res) { Delete(req, res); });
    router.Get(R"(/storage/v1/download/(.+))",
               [this](const httplib::Request& req, httplib::Response& res) { Download(req, res); });
}

}  // namespace studio
