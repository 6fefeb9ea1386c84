#pragma once
// The records of the cloud-storage stand-in: the metadata the service reports for a stored
// object, the metadata a caller sets with an upload, and the failure every storage task faults
// with.

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace firebase::storage {

// Numeric codes of StorageException::ErrorCode.
struct StorageError {
    static constexpr int NONE = 0;
    static constexpr int UNKNOWN = -13000;
    static constexpr int OBJECT_NOT_FOUND = -13010;
    // The object is larger than the service stores.
    static constexpr int QUOTA_EXCEEDED = -13013;
    static constexpr int NOT_AUTHENTICATED = -13020;
    // Signed in, but the path belongs to another user.
    static constexpr int NOT_AUTHORIZED = -13021;
    // No answer: the service could not be reached, or the time-out passed.
    static constexpr int RETRY_LIMIT_EXCEEDED = -13030;
    // The object is larger than the caller's download cap.
    static constexpr int DOWNLOAD_SIZE_EXCEEDED = -13032;
    static constexpr int CANCELED = -13040;
    // The request was malformed (path, metadata).
    static constexpr int INVALID_ARGUMENT = -13050;
};

class StorageException : public std::runtime_error {
public:
    // An empty message takes the code's fixed text.
    StorageException(int errorCode, int httpResultCode, const std::string& message = {});

    int ErrorCode() const noexcept { return errorCode_; }
    // The answer's HTTP status; 0 when no answer came.
    int HttpResultCode() const noexcept { return httpResultCode_; }

    // The fixed English text of a code.
    static std::string DefaultMessage(int errorCode);

private:
    int errorCode_;
    int httpResultCode_;
};

// What the service reports for a stored object.
struct StorageMetadata {
    // The object's last path segment.
    std::string Name;
    // The object's path below the bucket's root.
    std::string Path;
    std::string ContentType;
    std::optional<std::string> CacheControl;
    std::optional<std::string> ContentEncoding;
    std::optional<std::string> ContentLanguage;
    std::int64_t SizeBytes = 0;
    // Raised by every upload of the object.
    std::int64_t Generation = 0;
    std::int64_t UpdatedTimeMillis = 0;
    std::map<std::string, std::string> CustomMetadata;

    std::vector<std::string> CustomMetadataKeys() const;
    std::optional<std::string> GetCustomMetadata(const std::string& key) const;

    // The service's JSON form; throws StorageException(UNKNOWN) for a document of another shape.
    static StorageMetadata FromJson(const nlohmann::json& document);
};

// Metadata to set with an upload; a member left empty is not set.
struct MetadataChange {
    std::optional<std::string> ContentType;
    std::optional<std::string> CacheControl;
    std::optional<std::string> ContentEncoding;
    std::optional<std::string> ContentLanguage;
    std::optional<std::map<std::string, std::string>> CustomMetadata;
};

}  // namespace firebase::storage
