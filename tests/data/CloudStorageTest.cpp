/*
 * Exercises the layer that turns Firebase storage tasks into promises of KL types, from text forms
 * and error mapping up to real transfers against a local server. The first three tests need no
 * server: they build records and exceptions directly, or misuse the API and expect a throw. The
 * fixture tests start transfers as a freshly signed-up user, drive engine frames where a promise
 * has to settle, then look at the result and the log. They share one server and one HTTP client,
 * so a fault set on the server must be cleared before other requests are made.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "CloudFakes.h"
#include "CloudTestSupport.h"
#include "data/CloudStorageFactory.h"
#include "data/FirebaseCloudStorage.h"
#include "data/KLCloudStorageMetadata.h"
#include "data/KLCloudStorageMetadataChange.h"
#include "frame/ArgumentException.h"
#include "frame/KLException.h"
#include "platform/async/WorkerPool.h"
#include "platform/engine/Log.h"
#include "platform/sdk/firebase/FirebaseStorage.h"

namespace {

using cloudtest::MessageOf;
using cloudtest::PumpUntil;
using firebase::storage::FirebaseStorage;
using firebase::storage::StorageError;
using firebase::storage::StorageException;
using kl::FirebaseCloudStorage;
using kl::KLCloudStorageMetadata;
using kl::KLCloudStorageMetadataChange;
using kl::KLException;
using kl::KLStatusCode;
using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The KLException a promise was rejected with.
template <class T>
std::optional<KLException> RejectionOf(const async::Promise<T>& promise) {
    std::optional<KLException> found;
    promise.Catch([&](const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const KLException& e) {
            found.emplace(e);
        } catch (...) {
            ADD_FAILURE() << "not a KLException: " << MessageOf(error);
        }
    });
    return found;
}

TEST(CloudStorageRecords, TextFormsNeverShowTheDownloadAddress) {
    // The address carries a token, so ToString prints a placeholder for it, while DownloadUrl
    // still returns the full text, as checked below.
    KLCloudStorageMetadata metadata("u1", "application/octet-stream", "http://127.0.0.1:1/storage/v1/download/x?token=SECRET", 12,
                                    std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}});
    EXPECT_EQ(metadata.ToString(),
              "[KLCloudStorageMetadata: name=u1, contentType=application/octet-stream, downloadUrl=<hidden>, sizeBytes=12, "
              "customMetadata={a=1, b=2}]");
    EXPECT_EQ(metadata.DownloadUrl().find("SECRET") != std::string::npos, true);

    // An empty map is stored as no value and prints as null. An empty address prints as nothing
    // rather than <hidden>, which keeps a missing address apart from a concealed one.
    KLCloudStorageMetadata bare("u1", "", "", 0, std::map<std::string, std::string>{});
    EXPECT_FALSE(bare.CustomMetadata.has_value());
    EXPECT_EQ(bare.ToString(), "[KLCloudStorageMetadata: name=u1, contentType=, downloadUrl=, sizeBytes=0, customMetadata=null]");

    // Fields left as nullopt print as null and stay unset in the SDK's change, which keeps "not
    // given" apart from an empty text.
    KLCloudStorageMetadataChange change("text/plain", std::nullopt, "gzip", std::nullopt,
                                        std::map<std::string, std::string>{{"k", "v"}});
    EXPECT_EQ(change.ToString(),
              "[KLCloudStorageMetadataChange: contentType=text/plain, cacheControl=null, contentEncoding=gzip, "
              "contentLanguage=null, customMetadata={k=v}]");
    auto sdk = change.ToStorageMetadataChange();
    EXPECT_EQ(sdk.ContentType, "text/plain");
    EXPECT_EQ(sdk.CacheControl, std::nullopt);
    EXPECT_EQ(sdk.ContentEncoding, "gzip");
    EXPECT_EQ(sdk.ContentLanguage, std::nullopt);
    EXPECT_EQ(sdk.CustomMetadata, change.CustomMetadata);
}

TEST(CloudStorageFailures, StorageCodesBecomeStatusCodes) {
    struct Case {
        int storageCode;
        KLStatusCode status;
    };
    const Case cases[] = {{StorageError::OBJECT_NOT_FOUND, KLStatusCode::FILE_NOT_FOUND},
                          {StorageError::CANCELED, KLStatusCode::OPERATION_CANCELLED},
                          {StorageError::NOT_AUTHORIZED, KLStatusCode::ERROR_OPERATION},
                          {StorageError::DOWNLOAD_SIZE_EXCEEDED, KLStatusCode::ERROR_OPERATION},
                          {StorageError::UNKNOWN, KLStatusCode::ERROR_OPERATION}};
    for (const auto& c : cases) {
        auto original = std::make_exception_ptr(StorageException(c.storageCode, 0, "storage says no"));
        auto converted = FirebaseCloudStorage::ConvertFailure(original);
        try {
            std::rethrow_exception(converted);
        } catch (const KLException& e) {
            EXPECT_EQ(e.ErrorCode, c.status) << c.storageCode;
            EXPECT_STREQ(e.what(), "storage says no");
            // Exception pointers are equal when they refer to the same object, so the inner
            // exception has to be the very one passed in.
            EXPECT_EQ(e.InnerException(), original);
        } catch (...) {
            ADD_FAILURE() << c.storageCode;
        }
    }
    // Anything else passes unchanged, its type kept.
    auto other = std::make_exception_ptr(std::invalid_argument("bad"));
    EXPECT_EQ(FirebaseCloudStorage::ConvertFailure(other), other);
}

TEST(CloudStorageArguments, MisuseFailsBeforeAnyPromise) {
    auto auth = std::make_shared<cloudtest::FakeAuth>();
    EXPECT_THROW(kl::CloudStorageFactory::Create(nullptr), kl::ArgumentNullException);
    FirebaseStorage::SetServiceAddress("http://127.0.0.1:1");
    FirebaseCloudStorage storage(auth, FirebaseStorage::GetInstance("arguments"));
    // Returns the parameter name from the exception, or a marker text when nothing is thrown, so
    // that a missing throw shows up as a readable mismatch. Another exception type leaves the
    // lambda and fails the test.
    auto paramOf = [](auto&& call) {
        try {
            call();
        } catch (const kl::ArgumentNullException& e) {
            return e.ParamName();
        }
        return std::string("(no failure)");
    };
    EXPECT_EQ(paramOf([&] { storage.UploadFile("", Bytes{1}, {}); }), "filePath");
    EXPECT_EQ(paramOf([&] { storage.UploadFile("cloud-save/u1", std::nullopt, {}); }), "uploadData");
    EXPECT_EQ(paramOf([&] { storage.DownloadFile("", 10); }), "filePath");
}

// Wires a signed-up user, an SDK instance and the storage under test to the suite's server.
// Members are initialised in the order they are declared, and that order matters: the sign-up
// needs the server, and the storage needs auth and sdk. The constructor body runs after them.
class CloudStorageThreads : public ::testing::Test {
protected:
    static void TearDownTestSuite() { cloudtest::SharedServer::Stop(); }

    CloudStorageThreads() {
        FirebaseStorage::SetServiceAddress(server.BaseUrl());
        sdk->SetAuthTokenSource([this] { return async::SdkTask<std::string>::FromResult(user.idToken); });
        // Two checks have to pass for a transfer: the storage refuses to act when this id is
        // empty, and the server goes by the user of the token set above.
        auth->gameUserId = user.uid;
    }

    template <class T>
    bool Settled(const async::Promise<T>& promise) {
        return PumpUntil(h, [&] { return !promise.IsPending(); });
    }

    std::string Save() const { return "cloud-save/" + user.uid; }

    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
    testsupport::StudioServer& server = cloudtest::SharedServer::Get();
    testsupport::IdentityUser user = server.SignUpAnonymous();
    std::shared_ptr<cloudtest::FakeAuth> auth = std::make_shared<cloudtest::FakeAuth>();
    // Naming the instance after the running test keeps its call log apart from those of other
    // tests, which the check for an empty log relies on.
    std::shared_ptr<FirebaseStorage> sdk =
        FirebaseStorage::GetInstance(::testing::UnitTest::GetInstance()->current_test_info()->name());
    FirebaseCloudStorage storage{auth, sdk};
};

TEST_F(CloudStorageThreads, UploadAndDownloadSettleOnTheStorageThread) {
    // Atomic because the callbacks set these on a worker thread and this thread reads them.
    std::atomic<bool> uploadOnWorker{false}, downloadOnWorker{false};
    KLCloudStorageMetadataChange change(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                        std::map<std::string, std::string>{{"game-metadata", "[ coins, 10 ]\n"}});
    auto uploaded = storage.UploadFile(Save(), BytesOf("archive bytes"), change);
    std::optional<KLCloudStorageMetadata> metadata;
    // Attached before frames are driven, while the upload is still under way. On a settled promise
    // the callback runs at once on the calling thread, as RejectionOf relies on, and the worker
    // check would say nothing.
    uploaded.Then([&](const KLCloudStorageMetadata& m) {
        uploadOnWorker = async::WorkerPool::Shared().IsWorkerThread();
        metadata = m;
    });
    ASSERT_TRUE(Settled(uploaded));
    ASSERT_TRUE(uploaded.IsResolved()) << log.Messages().back();
    EXPECT_TRUE(uploadOnWorker);
    EXPECT_EQ(metadata->Name(), user.uid);
    EXPECT_EQ(metadata->ContentType(), "application/octet-stream");
    EXPECT_EQ(metadata->SizeBytes(), 13);
    EXPECT_EQ(metadata->DownloadUrl().rfind(server.BaseUrl() + "/storage/v1/download/", 0), 0u);
    EXPECT_EQ(metadata->CustomMetadata, change.CustomMetadata);
    EXPECT_TRUE(log.Contains("[FirebaseCloudStorage] Upload of the file " + Save() + " was successful."));

    auto downloaded = storage.DownloadFile(Save(), 100);
    Bytes bytes;
    downloaded.Then([&](const Bytes& b) {
        downloadOnWorker = async::WorkerPool::Shared().IsWorkerThread();
        bytes = b;
    });
    ASSERT_TRUE(Settled(downloaded));
    EXPECT_TRUE(downloadOnWorker);
    EXPECT_EQ(bytes, BytesOf("archive bytes"));
    EXPECT_TRUE(log.Contains("[FirebaseCloudStorage] Download of the file " + Save() + " was successful."));

    // An object without custom metadata reports none.
    auto plain = storage.UploadFile(Save(), BytesOf("x"), {});
    std::optional<KLCloudStorageMetadata> plainMetadata;
    plain.Then([&](const KLCloudStorageMetadata& m) { plainMetadata = m; });
    ASSERT_TRUE(Settled(plain));
    // The first upload left custom metadata at this same path, so this also shows that a new
    // upload replaces it instead of merging.
    EXPECT_FALSE(plainMetadata->CustomMetadata.has_value());

    // The lines cover both uploads and the download. The text token= would give away a download
    // address, and the id token authorises requests; neither may reach the log.
    for (const auto& line : log.Messages()) {
        EXPECT_EQ(line.find("token="), std::string::npos) << line;
        EXPECT_EQ(line.find(user.idToken), std::string::npos) << line;
    }
}

TEST_F(CloudStorageThreads, WithoutAGameUserNothingIsSent) {
    // The SDK still has a valid token, so the refusal has to come from the storage's own look at
    // the game user.
    auth->gameUserId.clear();
    auto uploaded = storage.UploadFile(Save(), BytesOf("x"), {});
    auto downloaded = storage.DownloadFile(Save(), 100);
    // No frame was driven, so both promises must already be rejected when the calls return.
    for (auto failure : {RejectionOf(uploaded), RejectionOf(downloaded)}) {
        ASSERT_TRUE(failure);
        EXPECT_STREQ(failure->what(), "There is no user logged in.");
        EXPECT_EQ(failure->ErrorCode, KLStatusCode::ERROR_OPERATION);
    }
    EXPECT_EQ(log.Count("[FirebaseCloudStorage] There is no user logged in."), 2);
    // Lets queued work finish first, so that a request started in the background would be in the
    // call log by now.
    async::WorkerPool::Shared().WaitIdle();
    EXPECT_TRUE(sdk->CallLog().Calls().empty());
}

TEST_F(CloudStorageThreads, FailuresCarryTheirStatusAndText) {
    auto other = server.SignUpAnonymous();
    struct Case {
        const char* name;
        std::function<std::optional<KLException>()> run;
        KLStatusCode status;
        std::string message;
    };
    auto upload = [&](const std::string& path) {
        auto promise = storage.UploadFile(path, BytesOf("x"), {});
        Settled(promise);
        return RejectionOf(promise);
    };
    auto download = [&](const std::string& path, std::int64_t cap) {
        auto promise = storage.DownloadFile(path, cap);
        Settled(promise);
        return RejectionOf(promise);
    };
    // The order matters: the download with no object must run before the last case, which stores
    // one at the same path. An upload's failure text names the file and wraps the SDK's message,
    // while a download passes that message on as it is. The last case stores ten bytes and asks
    // for at most nine.
    const Case cases[] = {
        {"upload to another user's save", [&] { return upload("cloud-save/" + other.uid); }, KLStatusCode::ERROR_OPERATION,
         "Failed to update the file cloud-save/" + other.uid +
             " through bytes. Error: " + StorageException::DefaultMessage(StorageError::NOT_AUTHORIZED)},
        {"download with no object", [&] { return download(Save(), 100); }, KLStatusCode::FILE_NOT_FOUND,
         StorageException::DefaultMessage(StorageError::OBJECT_NOT_FOUND)},
        {"download of another user's save", [&] { return download("cloud-save/" + other.uid, 100); },
         KLStatusCode::ERROR_OPERATION, StorageException::DefaultMessage(StorageError::NOT_AUTHORIZED)},
        {"download above the cap",
         [&] {
             Settled(storage.UploadFile(Save(), BytesOf("0123456789"), {}));
             return download(Save(), 9);
         },
         KLStatusCode::ERROR_OPERATION, StorageException::DefaultMessage(StorageError::DOWNLOAD_SIZE_EXCEEDED)},
    };
    for (const auto& c : cases) {
        // Without this, a line from an earlier case could satisfy the log check below.
        log.Clear();
        auto failure = c.run();
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->ErrorCode, c.status) << c.name;
        EXPECT_EQ(std::string(failure->what()), c.message) << c.name;
        // Logged as it is rejected.
        EXPECT_TRUE(log.Contains("[FirebaseCloudStorage] " + c.message)) << c.name;
    }
}

TEST_F(CloudStorageThreads, AnUploadWhoseAddressCannotBeReadStillSucceeds) {
    // Fails GET requests and leaves other methods alone, so the bytes are stored but the read of
    // the download address that follows does not work.
    server.AddFault({.pathPrefix = "/storage/v1/objects", .method = "GET", .status = 500});
    auto uploaded = storage.UploadFile(Save(), BytesOf("kept"), {});
    std::optional<KLCloudStorageMetadata> metadata;
    uploaded.Then([&](const KLCloudStorageMetadata& m) { metadata = m; });
    ASSERT_TRUE(Settled(uploaded));
    // The download further down uses this server too, so the fault has to go first.
    server.ClearFaults();
    ASSERT_TRUE(metadata);
    // An empty address stands for one that could not be read; the size is still reported.
    EXPECT_EQ(metadata->DownloadUrl(), "");
    EXPECT_EQ(metadata->SizeBytes(), 4);
    EXPECT_TRUE(log.Contains("was uploaded, but its download address could not be read"));

    auto downloaded = storage.DownloadFile(Save(), 100);
    Bytes bytes;
    downloaded.Then([&](const Bytes& b) { bytes = b; });
    ASSERT_TRUE(Settled(downloaded));
    EXPECT_EQ(bytes, BytesOf("kept"));
}

}  // namespace
