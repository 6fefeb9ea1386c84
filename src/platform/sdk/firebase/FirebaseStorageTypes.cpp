/*
 * Turns the storage service's JSON description of an object into a StorageMetadata and supplies
 * the text of the exception thrown when that description has the wrong shape. FromJson drives the
 * parsing: two local helpers read text and whole-number members, and a value of the wrong kind
 * ends the parse with UNKNOWN. A caller therefore gets either a complete record or an exception.
 */
#include "platform/sdk/firebase/FirebaseStorageTypes.h"

#include <nlohmann/json.hpp>

namespace firebase::storage {

// The base class is built before the members, so the fallback text comes from a static function
// and the errorCode parameter, not from errorCode_.
StorageException::StorageException(int errorCode, int httpResultCode, const std::string& message)
    : std::runtime_error(message.empty() ? DefaultMessage(errorCode) : message),
      errorCode_(errorCode),
      httpResultCode_(httpResultCode) {}

std::string StorageException::DefaultMessage(int errorCode) {
    switch (errorCode) {
        case StorageError::NONE:
            return "No error.";
        case StorageError::OBJECT_NOT_FOUND:
            return "No object exists at this path.";
        case StorageError::QUOTA_EXCEEDED:
            return "The object is larger than the storage service keeps.";
        case StorageError::NOT_AUTHENTICATED:
            return "The request is not signed in, or its identity token was refused.";
        case StorageError::NOT_AUTHORIZED:
            return "The signed-in user may not access this path.";
        case StorageError::RETRY_LIMIT_EXCEEDED:
            return "The storage service could not be reached in time.";
        case StorageError::DOWNLOAD_SIZE_EXCEEDED:
            return "The object is larger than the allowed download size.";
        case StorageError::CANCELED:
            return "The operation was cancelled.";
        case StorageError::INVALID_ARGUMENT:
            return "The storage request was malformed.";
        // UNKNOWN lands here too, together with codes the switch does not list.
        default:
            return "The storage operation failed for an unknown reason.";
    }
}

// The keys come out in ascending order, because the map is sorted by key.
std::vector<std::string> StorageMetadata::CustomMetadataKeys() const {
    std::vector<std::string> keys;
    keys.reserve(CustomMetadata.size());
    for (const auto& entry : CustomMetadata) keys.push_back(entry.first);
    return keys;
}

// Answering nullopt keeps a missing key apart from a key stored with an empty value.
std::optional<std::string> StorageMetadata::GetCustomMetadata(const std::string& key) const {
    auto found = CustomMetadata.find(key);
    if (found == CustomMetadata.end()) return std::nullopt;
    return found->second;
}

namespace {

// A missing member and an explicit null both count as not set; any other value that is not text
// throws.
std::optional<std::string> OptionalText(const nlohmann::json& document, const char* key) {
    auto found = document.find(key);
    if (found == document.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) throw StorageException(StorageError::UNKNOWN, 0, "The storage service's metadata is malformed.");
    return found->get<std::string>();
}

// A missing member reads as 0, but null, text and fractions such as 1.5 throw. Unlike in
// OptionalText, null is not taken as absent.
std::int64_t WholeNumber(const nlohmann::json& document, const char* key) {
    auto found = document.find(key);
    if (found == document.end()) return 0;
    if (!found->is_number_integer())
        throw StorageException(StorageError::UNKNOWN, 0, "The storage service's metadata is malformed.");
    return found->get<std::int64_t>();
}

}  // namespace

StorageMetadata StorageMetadata::FromJson(const nlohmann::json& document) {
    const StorageException malformed(StorageError::UNKNOWN, 0, "The storage service's metadata is malformed.");
    if (!document.is_object()) throw malformed;
    StorageMetadata metadata;
    auto name = OptionalText(document, "name");
    auto path = OptionalText(document, "fullPath");
    // WholeNumber would turn a missing size into 0, so its presence is checked here.
    if (!name || !path || !document.contains("size")) throw malformed;
    metadata.Name = *name;
    metadata.Path = *path;
    metadata.ContentType = OptionalText(document, "contentType").value_or("");
    metadata.CacheControl = OptionalText(document, "cacheControl");
    metadata.ContentEncoding = OptionalText(document, "contentEncoding");
    metadata.ContentLanguage = OptionalText(document, "contentLanguage");
    metadata.SizeBytes = WholeNumber(document, "size");
    metadata.Generation = WholeNumber(document, "generation");
    // The service counts seconds and the record milliseconds: 1700000000 becomes 1700000000000.
    metadata.UpdatedTimeMillis = WholeNumber(document, "updated") * 1000;
    if (metadata.SizeBytes < 0) throw malformed;
    auto custom = document.find("customMetadata");
    if (custom != document.end() && !custom->is_null()) {
        if (!custom->is_object()) throw malformed;
        for (auto it = custom->begin(); it != custom->end(); ++it) {
            // One value that is not text rejects the whole document; the entry is not skipped.
            if (!it->is_string()) throw malformed;
            metadata.CustomMetadata.emplace(it.key(), it->get<std::string>());
        }
    }
    return metadata;
}

}  // namespace firebase::storage
