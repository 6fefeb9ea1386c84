#pragma once
// Uploads bytes to a path of the game's cloud bucket and downloads them back, for the signed-in
// game user only. Both operations answer through promises that settle on the storage's worker
// thread: handlers that touch module or engine state hand their work to the main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/KLCloudStorageMetadata.h"
#include "data/KLCloudStorageMetadataChange.h"
#include "platform/async/Promise.h"

namespace kl {

class ICloudStorage {
public:
    virtual ~ICloudStorage() = default;

    // A missing path (empty) or missing data throws ArgumentNullException ("filePath",
    // "uploadData") before any promise is made.
    virtual async::Promise<KLCloudStorageMetadata> UploadFile(const std::string& filePath,
                                                              std::optional<std::vector<std::uint8_t>> uploadData,
                                                              const KLCloudStorageMetadataChange& customFileMetadata) = 0;
    // Rejected with KLException: FILE_NOT_FOUND when nothing is stored at the path,
    // OPERATION_CANCELLED when the transfer was cancelled, ERROR_OPERATION otherwise (an object
    // above the cap included).
    virtual async::Promise<std::vector<std::uint8_t>> DownloadFile(const std::string& fileName,
                                                                   std::int64_t maxAllowedFileSize) = 0;
};

}  // namespace kl
