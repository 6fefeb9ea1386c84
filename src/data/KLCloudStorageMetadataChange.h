#pragma once
// The metadata to set with an upload; every member may be none (then it is not set).

#include <map>
#include <optional>
#include <string>

#include "platform/sdk/firebase/FirebaseStorageTypes.h"

namespace kl {

class KLCloudStorageMetadataChange {
public:
    using CustomMetadataMap = std::map<std::string, std::string>;

    KLCloudStorageMetadataChange() = default;
    KLCloudStorageMetadataChange(std::optional<std::string> contentType, std::optional<std::string> cacheControl,
                                 std::optional<std::string> contentEncoding, std::optional<std::string> contentLanguage,
                                 std::optional<CustomMetadataMap> customMetadata)
        : ContentType(std::move(contentType)),
          CacheControl(std::move(cacheControl)),
          ContentEncoding(std::move(contentEncoding)),
          ContentLanguage(std::move(contentLanguage)),
          CustomMetadata(std::move(customMetadata)) {}

    std::optional<std::string> ContentType;
    std::optional<std::string> CacheControl;
    std::optional<std::string> ContentEncoding;
    std::optional<std::string> ContentLanguage;
    std::optional<CustomMetadataMap> CustomMetadata;

    // The storage SDK's record with the same five values.
    firebase::storage::MetadataChange ToStorageMetadataChange() const;

    // "[KLCloudStorageMetadataChange: contentType=..., cacheControl=..., contentEncoding=...,
    // contentLanguage=..., customMetadata=...]"; none is written "null".
    std::string ToString() const;
};

}  // namespace kl
