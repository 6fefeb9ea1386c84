/*
 * Turns a set of optional upload values into the storage SDK's record and into log text, without
 * replacing unset values by empty ones.
 */
#include "data/KLCloudStorageMetadataChange.h"

#include "data/KLCloudStorageMetadata.h"
#include "frame/Extensions.h"

namespace kl {

firebase::storage::MetadataChange KLCloudStorageMetadataChange::ToStorageMetadataChange() const {
    firebase::storage::MetadataChange change;
    change.ContentType = ContentType;
    change.CacheControl = CacheControl;
    change.ContentEncoding = ContentEncoding;
    change.ContentLanguage = ContentLanguage;
    // An empty map is passed on as it is, where KLCloudStorageMetadata would turn it into none.
    change.CustomMetadata = CustomMetadata;
    return change;
}

std::string KLCloudStorageMetadataChange::ToString() const {
    // An empty text prints nothing after the equals sign, so it can be told from null.
    auto text = [](const std::optional<std::string>& value) { return value ? *value : std::string("null"); };
    return "[KLCloudStorageMetadataChange: contentType=" + text(ContentType) + ", cacheControl=" + text(CacheControl) +
           ", contentEncoding=" + text(ContentEncoding) + ", contentLanguage=" + text(ContentLanguage) + ", " +
           Extensions::FormatInvariant("customMetadata={0}]", KLCloudStorageMetadata::MapToString(CustomMetadata));
}

}  // namespace kl
