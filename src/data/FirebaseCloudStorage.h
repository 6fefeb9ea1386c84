#pragma once
// The cloud storage over the storage SDK: the game's bucket, for the signed-in game user only.
// The user test asks the authentication module at every call; the SDK sends that user's identity
// token with every request and the storage service checks that the path is the user's own.
//
// Promises settle on the SDK's worker thread (the adapter keeps no state of its own, so calls may
// overlap). Failures are KLException: uploads ERROR_OPERATION with "Failed to update the file
// <path> through bytes. Error: <why>"; downloads by the storage's error code (FILE_NOT_FOUND for
// no object, OPERATION_CANCELLED for a cancelled transfer, ERROR_OPERATION otherwise). No line
// written here holds a token or a download address.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/IAuthProvider.h"
#include "data/ICloudStorage.h"
#include "platform/sdk/firebase/FirebaseStorage.h"

namespace kl {

class FirebaseCloudStorage : public ICloudStorage {
public:
    static constexpr const char* NO_USER_LOGGED = "There is no user logged in.";
    static constexpr const char* UPLOAD_SUCCESSFUL = "Upload of the file {0} was successful.";
    static constexpr const char* DOWNLOAD_SUCCESSFUL = "Download of the file {0} was successful.";

    // storage: the SDK instance whose bucket root is used (the default app's when null). When
    // the storage service's address is not set yet, it is taken from the build configuration
    // (the studio server this build talks to).
    explicit FirebaseCloudStorage(std::shared_ptr<IAuthProvider> authProvider,
                                  std::shared_ptr<firebase::storage::FirebaseStorage> storage = nullptr);

    async::Promise<KLCloudStorageMetadata> UploadFile(const std::string& filePath,
                                                      std::optional<std::vector<std::uint8_t>> uploadData,
                                                      const KLCloudStorageMetadataChange& customFileMetadata) override;
    async::Promise<std::vector<std::uint8_t>> DownloadFile(const std::string& fileName, std::int64_t maxAllowedFileSize) override;

    // A storage failure as KLException with the status its code stands for; any other failure
    // unchanged.
    static std::exception_ptr ConvertFailure(const std::exception_ptr& error);

private:
    bool HasGameUser() const;

    std::shared_ptr<IAuthProvider> authProvider;
    firebase::storage::StorageReference storageRoot;
};

}  // namespace kl
