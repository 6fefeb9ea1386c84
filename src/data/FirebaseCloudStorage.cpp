/*
 * Moves bytes to and from paths under a storage root and turns the SDK's asynchronous answers into
 * promises. Both transfers take the same route: argument checks that throw, a user check that
 * rejects, then an SDK call whose handlers settle the promise already handed back. Those handlers
 * capture the promise and the path by value and not the adapter, so they do not need it to outlive
 * the transfer. An upload failure is reduced to text, while a download failure goes through
 * ConvertFailure and keeps a status.
 */
#include "data/FirebaseCloudStorage.h"

#include <utility>

#include "frame/BuildConfig.h"
#include "frame/Extensions.h"
#include "frame/ExtensionsPromise.h"
#include "frame/KLDebug.h"
#include "platform/engine/SafeCall.h"

namespace kl {

namespace {

using firebase::storage::StorageError;
using firebase::storage::StorageException;
using firebase::storage::StorageMetadata;

// The adapter's lines, in the per-object form; written from worker threads too.
const std::string TAG = "[FirebaseCloudStorage] ";

void Info(const std::string& message) { KLDebug::Log(TAG + message); }
void Warning(const std::string& message) { KLDebug::LogWarning(TAG + message); }
void Error(const std::string& message) { KLDebug::LogError(TAG + message); }

KLCloudStorageMetadata Describe(const StorageMetadata& stored, std::string downloadUrl) {
    // An object without custom metadata gets no map at all, not an empty one; a listed key without
    // a value is kept with empty text.
    std::optional<KLCloudStorageMetadata::CustomMetadataMap> custom;
    if (!stored.CustomMetadata.empty()) {
        custom.emplace();
        for (const auto& key : stored.CustomMetadataKeys()) (*custom)[key] = stored.GetCustomMetadata(key).value_or("");
    }
    return KLCloudStorageMetadata(stored.Name, stored.ContentType, std::move(downloadUrl), stored.SizeBytes, custom);
}

KLStatusCode StatusOf(int storageErrorCode) {
    switch (storageErrorCode) {
        case StorageError::OBJECT_NOT_FOUND:
            return KLStatusCode::FILE_NOT_FOUND;
        case StorageError::CANCELED:
            return KLStatusCode::OPERATION_CANCELLED;
        default:
            // Any code without a case of its own ends here, so a new one needs a case only if
            // callers must tell it apart.
            return KLStatusCode::ERROR_OPERATION;
    }
}

}  // namespace

FirebaseCloudStorage::FirebaseCloudStorage(std::shared_ptr<IAuthProvider> authProvider,
                                           std::shared_ptr<firebase::storage::FirebaseStorage> storage)
    : authProvider(Extensions::ThrowIfNull(std::move(authProvider), "authProvider")) {
    if (!storage) storage = firebase::storage::FirebaseStorage::DefaultInstance();
    storageRoot = storage->RootReference();
    // The address is static and so shared by all instances: one that is already set wins, and
    // without a build configuration it stays empty.
    if (firebase::storage::FirebaseStorage::ServiceAddress().empty()) {
        if (auto config = BuildConfig::TryGet()) {
            firebase::storage::FirebaseStorage::SetServiceAddress(
                config->IsServerDevEnvironment() ? config->DevelopmentServerAddress() : config->ProductionServerAddress());
        }
    }
}

bool FirebaseCloudStorage::HasGameUser() const { return !authProvider->GetGameUserId().empty(); }

async::Promise<KLCloudStorageMetadata> FirebaseCloudStorage::UploadFile(const std::string& filePath,
                                                                        std::optional<std::vector<std::uint8_t>> uploadData,
                                                                        const KLCloudStorageMetadataChange& customFileMetadata) {
    if (filePath.empty()) throw ArgumentNullException("filePath");
    // Only nullopt counts as missing; an empty vector is present data and passes. Callers must
    // expect a throw for bad arguments but a rejected promise for a missing user.
    if (!uploadData) throw ArgumentNullException("uploadData");
    async::Promise<KLCloudStorageMetadata> promise;
    if (!HasGameUser()) {
        Error(NO_USER_LOGGED);
        Extensions::Reject(promise, NO_USER_LOGGED);
        return promise;
    }

    auto reference = storageRoot.Child(filePath);
    auto failed = [promise, filePath](const std::exception_ptr& error) {
        // The storage's own code is not kept on this path.
        std::string text = "Failed to update the file " + filePath + " through bytes. Error: " + engine::ExceptionText(error);
        Error(text);
        Extensions::Reject(promise, text);
    };
    // The bytes are moved out here, so uploadData must not be read below this line.
    auto put = reference.PutBytesAsync(std::move(*uploadData), customFileMetadata.ToStorageMetadataChange());
    // The promise waits for two requests, the upload and then the download address. The handler
    // named failed belongs to the first one only; the second has its own, which still resolves.
    Extensions::ToPromise(put).Then(
        [promise, reference, filePath](const StorageMetadata& stored) {
            // The object is stored: a download address that cannot be read does not undo that.
            Extensions::ToPromise(reference.GetDownloadUrlAsync())
                .Then(
                    [promise, filePath, stored](const std::string& downloadUrl) {
                        Info(Extensions::FormatInvariant(UPLOAD_SUCCESSFUL, filePath));
                        promise.TryResolve(Describe(stored, downloadUrl));
                    },
                    [promise, filePath, stored](const std::exception_ptr& error) {
                        Warning("The file " + filePath +
                                " was uploaded, but its download address could not be read: " + engine::ExceptionText(error));
                        Info(Extensions::FormatInvariant(UPLOAD_SUCCESSFUL, filePath));
                        // The empty download address is the caller's only sign of this case; the
                        // other fields come from the upload's own answer.
                        promise.TryResolve(Describe(stored, std::string()));
                    });
        },
        failed);
    return promise;
}

async::Promise<std::vector<std::uint8_t>> FirebaseCloudStorage::DownloadFile(const std::string& fileName,
                                                                             std::int64_t maxAllowedFileSize) {
    if (fileName.empty()) throw ArgumentNullException("filePath");
    async::Promise<std::vector<std::uint8_t>> promise;
    if (!HasGameUser()) {
        Error(NO_USER_LOGGED);
        Extensions::Reject(promise, NO_USER_LOGGED);
        return promise;
    }
    auto get = storageRoot.Child(fileName).GetBytesAsync(maxAllowedFileSize);
    Extensions::ToPromise(get).Then(
        [promise, fileName](const std::vector<std::uint8_t>& bytes) {
            Info(Extensions::FormatInvariant(DOWNLOAD_SUCCESSFUL, fileName));
            promise.TryResolve(bytes);
        },
        [promise](const std::exception_ptr& error) {
            // Converting first lets the log line and the rejection carry the same exception.
            auto converted = ConvertFailure(error);
            Error(engine::ExceptionText(converted));
            promise.TryReject(converted);
        });
    return promise;
}

// Rethrowing is how the type behind an exception_ptr is found, so error must not be null. A
// StorageException with OBJECT_NOT_FOUND, for example, becomes a KLException with FILE_NOT_FOUND
// that also carries the original error.
std::exception_ptr FirebaseCloudStorage::ConvertFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const StorageException& storageError) {
        return std::make_exception_ptr(KLException(storageError.what(), StatusOf(storageError.ErrorCode()), error));
    } catch (...) {
        return error;
    }
}

}  // namespace kl
