#pragma once
// What the cloud storage reports for an uploaded object.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kl {

class KLCloudStorageMetadata {
public:
    using CustomMetadataMap = std::map<std::string, std::string>;

    // customMetadata: copied; an empty map is kept as none.
    KLCloudStorageMetadata(std::string name, std::string contentType, std::string downloadUrl, std::int64_t sizeBytes,
                           const std::optional<CustomMetadataMap>& customMetadata);

    const std::string& Name() const { return name_; }
    const std::string& ContentType() const { return contentType_; }
    // Reads the object without credentials while it is not replaced: a secret, never logged.
    // Empty when the storage could not tell it.
    const std::string& DownloadUrl() const { return downloadUrl_; }
    std::int64_t SizeBytes() const { return sizeBytes_; }

    // None when the object has no custom metadata.
    std::optional<CustomMetadataMap> CustomMetadata;

    // "[KLCloudStorageMetadata: name=..., contentType=..., downloadUrl=..., sizeBytes=..,
    // customMetadata=...]". The download address is masked: the text form is made to be logged.
    std::string ToString() const;

    // "{key=value, ...}", or "null" for none.
    static std::string MapToString(const std::optional<CustomMetadataMap>& map);

private:
    std::string name_;
    std::string contentType_;
    std::string downloadUrl_;
    std::int64_t sizeBytes_;
};

}  // namespace kl
