/*
 * Keeps the values given for one uploaded object and renders them as a single line for logs, with
 * the custom metadata printed by the static MapToString, which KLCloudStorageMetadataChange calls
 * too.
 */
#include "data/KLCloudStorageMetadata.h"

#include "frame/Extensions.h"

namespace kl {

KLCloudStorageMetadata::KLCloudStorageMetadata(std::string name, std::string contentType, std::string downloadUrl,
                                               std::int64_t sizeBytes, const std::optional<CustomMetadataMap>& customMetadata)
    : name_(std::move(name)), contentType_(std::move(contentType)), downloadUrl_(std::move(downloadUrl)), sizeBytes_(sizeBytes) {
    // An empty map leaves the member unset, so ToString prints null for it and not {}.
    if (customMetadata && !customMetadata->empty()) CustomMetadata = *customMetadata;
}

std::string KLCloudStorageMetadata::MapToString(const std::optional<CustomMetadataMap>& map) {
    if (!map) return "null";
    std::string text = "{";
    for (const auto& [key, value] : *map) {
        // A length of 1 means only the opening brace is there, so the first pair gets no comma:
        // {a=1, b=2}.
        if (text.size() > 1) text += ", ";
        text += key + "=" + value;
    }
    return text + "}";
}

std::string KLCloudStorageMetadata::ToString() const {
    // The address carries a read credential of its own.
    const std::string shownUrl = downloadUrl_.empty() ? std::string() : std::string("<hidden>");
    return "[KLCloudStorageMetadata: name=" + name_ + ", contentType=" + contentType_ + ", downloadUrl=" + shownUrl + ", " +
           Extensions::FormatInvariant("sizeBytes={0}, customMetadata={1}]", sizeBytes_, MapToString(CustomMetadata));
}

}  // namespace kl
