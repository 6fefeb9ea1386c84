#pragma once
// The cloud-storage stand-in: one storage instance per app, references to object paths below
// the bucket's root, and tasks that put, get and delete an object's bytes and read its metadata
// and download address. It talks to the storage service of the studio server over loopback.
//
//   auto root = firebase::storage::FirebaseStorage::DefaultInstance()->RootReference();
//   root.Child("cloud-save/" + uid).PutBytesAsync(bytes, change).ContinueWith(...);
//
// Threads: the calls may be made on any thread while an engine runs. Every request carries the
// identity token of the app's signed-in user, asked for before each request; the transfer runs
// on the engine's HTTP client (started on the main thread), and every task ends on a worker of
// async::WorkerPool::Shared(), never inside the call that started it. Each path segment is
// percent-encoded on its own, so no segment can add a separator or a query.
//
// Nothing here logs a token, a download address or an object's bytes.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/SdkTask.h"
#include "platform/async/TaskCancellation.h"
#include "platform/sdk/SdkCallLog.h"
#include "platform/sdk/firebase/FirebaseApp.h"
#include "platform/sdk/firebase/FirebaseStorageTypes.h"

namespace firebase::storage {

class FirebaseStorage;
struct StorageCall;

// A path below the bucket's root ("" is the root itself). Cheap to copy. The tasks of the root,
// and of a path with a "." or ".." segment, fault with INVALID_ARGUMENT.
class StorageReference {
public:
    // An invalid reference: its tasks fault with INVALID_ARGUMENT.
    StorageReference() = default;

    bool IsValid() const { return storage_ != nullptr; }
    // The path below the root, segments joined by '/', no leading or trailing '/'.
    const std::string& FullPath() const { return path_; }
    // The last segment; empty for the root.
    std::string Name() const;
    const std::shared_ptr<FirebaseStorage>& Storage() const { return storage_; }

    // The path joined to this one; empty segments ("a//b", a leading '/') are dropped.
    StorageReference Child(std::string_view path) const;
    StorageReference Parent() const;
    StorageReference Root() const;

    // Stores the bytes as the object at this path, replacing any earlier one, with the given
    // metadata; answers what the service then reports.
    async::SdkTask<StorageMetadata> PutBytesAsync(std::vector<std::uint8_t> bytes, MetadataChange metadata = {},
                                                  async::CancellationToken cancel = {}) const;
    // The object's bytes. An object larger than maxDownloadSizeBytes faults with
    // DOWNLOAD_SIZE_EXCEEDED and nothing beyond the cap is kept.
    async::SdkTask<std::vector<std::uint8_t>> GetBytesAsync(std::int64_t maxDownloadSizeBytes,
                                                            async::CancellationToken cancel = {}) const;
    // An address that reads the object without credentials while it is not replaced: a secret.
    async::SdkTask<std::string> GetDownloadUrlAsync() const;
    async::SdkTask<StorageMetadata> GetMetadataAsync() const;
    async::SdkTask<void> DeleteAsync() const;

private:
    friend class FirebaseStorage;
    StorageReference(std::shared_ptr<FirebaseStorage> storage, std::string path)
        : storage_(std::move(storage)), path_(std::move(path)) {}

    std::shared_ptr<FirebaseStorage> storage_;
    std::string path_;
};

class FirebaseStorage : public std::enable_shared_from_this<FirebaseStorage> {
public:
    static constexpr const char* DEFAULT_APP_NAME = sdk::firebase::FirebaseApp::DEFAULT_APP_NAME;
    static constexpr int DEFAULT_TRANSFER_TIMEOUT_SECONDS = 600;
    static constexpr int DEFAULT_OPERATION_TIMEOUT_SECONDS = 120;

    // Yields the identity token to send, or faults when there is none. Called once per request,
    // on the thread that starts the task.
    using AuthTokenSource = std::function<async::SdkTask<std::string>()>;

    // The instance of the default app, and of another app; made on first use, kept for the
    // process. Any thread.
    static std::shared_ptr<FirebaseStorage> DefaultInstance();
    static std::shared_ptr<FirebaseStorage> GetInstance(const sdk::firebase::FirebaseApp& app);
    static std::shared_ptr<FirebaseStorage> GetInstance(const std::string& appName);

    const std::string& AppName() const { return appName_; }
    StorageReference RootReference();
    StorageReference GetReference(std::string_view path);

    // The storage service's base address ("http://127.0.0.1:PORT", no trailing '/'), shared by
    // every app. Until set, every task faults with RETRY_LIMIT_EXCEEDED. Any thread.
    static void SetServiceAddress(std::string baseAddress);
    static std::string ServiceAddress();

    // Where the identity token comes from. By default: the signed-in user of this app's
    // authentication instance (a fresh token while it holds one); with nobody signed in a task
    // faults with NOT_AUTHENTICATED before anything is sent.
    void SetAuthTokenSource(AuthTokenSource source);
    // Whole seconds: uploads and downloads of bytes, and the other calls.
    void SetTransferTimeout(int seconds);
    void SetOperationTimeout(int seconds);

    // One record per request sent: "PutBytes", "GetBytes", "GetDownloadUrl", "GetMetadata" or
    // "Delete", with the argument "path" (and "maxSize" for GetBytes).
    const sdk::SdkCallLog& CallLog() const { return callLog_; }

    // Every instance back to its first state (default token source, time-outs, empty log) and
    // the address cleared.
    static void ResetForTests();

    explicit FirebaseStorage(std::string appName);

private:
    friend class StorageReference;
    friend struct StorageCall;
    struct Settings {
        AuthTokenSource tokenSource;
        int transferTimeout = DEFAULT_TRANSFER_TIMEOUT_SECONDS;
        int operationTimeout = DEFAULT_OPERATION_TIMEOUT_SECONDS;
    };
    Settings CurrentSettings() const;
    // The token of this app's signed-in user.
    async::SdkTask<std::string> SignedInUserToken() const;
    void Reset();

    const std::string appName_;
    mutable std::mutex mutex_;
    Settings settings_;
    sdk::SdkCallLog callLog_{"firebase:storage"};
};

}  // namespace firebase::storage
