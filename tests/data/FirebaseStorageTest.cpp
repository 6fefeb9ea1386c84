/*
 * Tests the storage SDK itself: path handling, transfers, metadata, error codes, cancellation,
 * sign-in and what reaches the log. Calls return tasks that complete as engine frames are stepped,
 * so the tests start a call, pump frames through Wait or FailureOf, and then read the result. The
 * SDK's call log shows which requests were sent, and several tests use it to tell a local refusal
 * from one by the server. The service address, the log level and the server's faults are shared
 * state, so tests that change them also set or restore them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CloudTestSupport.h"
#include "platform/async/SdkTask.h"
#include "platform/async/TaskCancellation.h"
#include "platform/async/WorkerPool.h"
#include "platform/engine/Log.h"
#include "platform/sdk/firebase/FirebaseAuth.h"
#include "platform/sdk/firebase/FirebaseStorage.h"

namespace {

using cloudtest::PumpUntil;
using firebase::storage::FirebaseStorage;
using firebase::storage::MetadataChange;
using firebase::storage::StorageError;
using firebase::storage::StorageException;
using firebase::storage::StorageMetadata;
using firebase::storage::StorageReference;
using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(FirebaseStorageReference, PathsAreNormalised) {
    auto storage = FirebaseStorage::GetInstance("paths");
    struct Case {
        std::string base, child, path, name, parent;
    };
    // Empty segments are dropped, so "/cloud-save//u1/" ends as "cloud-save/u1". An empty child
    // leaves the reference where it was. The root has an empty name and is its own parent, and a
    // single segment such as "a" has the root as its parent.
    const Case cases[] = {
        {"", "cloud-save/u1", "cloud-save/u1", "u1", "cloud-save"},
        {"", "/cloud-save//u1/", "cloud-save/u1", "u1", "cloud-save"},
        {"cloud-save", "u1", "cloud-save/u1", "u1", "cloud-save"},
        {"cloud-save/", "/u1", "cloud-save/u1", "u1", "cloud-save"},
        {"", "", "", "", ""},
        {"a", "", "a", "a", ""},
    };
    for (const auto& c : cases) {
        auto reference = storage->GetReference(c.base).Child(c.child);
        EXPECT_EQ(reference.FullPath(), c.path) << c.base << " + " << c.child;
        EXPECT_EQ(reference.Name(), c.name) << c.path;
        EXPECT_EQ(reference.Parent().FullPath(), c.parent) << c.path;
        EXPECT_EQ(reference.Root().FullPath(), "") << c.path;
        EXPECT_EQ(reference.Storage(), storage);
    }
    EXPECT_FALSE(StorageReference().IsValid());
}

// Every test gets an instance of its own, pointed at the shared server, with the token of a
// fresh game user.
class FirebaseStorageThreads : public ::testing::Test {
protected:
    static void TearDownTestSuite() { cloudtest::SharedServer::Stop(); }

    // Also called by the case loops below after a reset, so it must be repeatable: it sets the
    // address and the token source again but keeps the same user. The address ends in a slash here
    // and has none in other tests, and requests have to work with both.
    void SetUp() override {
        FirebaseStorage::SetServiceAddress(server.BaseUrl() + "/");
        storage->SetAuthTokenSource([this] {
            ++tokenAsks;
            return async::SdkTask<std::string>::FromResult(user.idToken);
        });
    }
    // True for a task that ended in any way, so callers still have to check for success.
    template <class T>
    bool Wait(const async::SdkTask<T>& task) {
        return PumpUntil(h, [&] { return task.IsCompleted(); });
    }

    // The failure a task ended with, as the storage reports it.
    template <class T>
    std::optional<StorageException> FailureOf(const async::SdkTask<T>& task) {
        // Pumps the task to its end first. A successful task gives nullopt, so callers either
        // assert that a value is there or read it where a failure is certain to be expected.
        // Cancellation arrives here too, as a fault with the code CANCELED.
        EXPECT_TRUE(Wait(task));
        if (!task.IsFaulted()) return std::nullopt;
        try {
            std::rethrow_exception(task.Exceptions().front());
        } catch (const StorageException& e) {
            return e;
        } catch (...) {
            ADD_FAILURE() << "not a storage failure: " << cloudtest::MessageOf(task.Exceptions().front());
        }
        return std::nullopt;
    }

    std::string Save() const { return "cloud-save/" + user.uid; }

    engine::testing::HeadlessEngine h;
    testsupport::StudioServer& server = cloudtest::SharedServer::Get();
    testsupport::IdentityUser user = server.SignUpAnonymous();
    std::shared_ptr<FirebaseStorage> storage =
        FirebaseStorage::GetInstance(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Atomic because a request, and with it the question for a token, can start on a worker
    // thread.
    std::atomic<int> tokenAsks{0};
};

TEST_F(FirebaseStorageThreads, BytesAndMetadataRoundTripAndTasksEndOnWorkers) {
    Bytes bytes;
    // The cast wraps at 256, so the data is the values 0 to 255 twice over. That includes zero
    // bytes, which would cut the data short if it were handled as C text.
    for (int i = 0; i < 512; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
    MetadataChange change;
    change.ContentType = "application/x-save";
    change.CustomMetadata = std::map<std::string, std::string>{{"header", "{\"a\":\"b\"}\n"}, {"text", "Olá, 世界"}};

    std::atomic<bool> endedOnWorker{false};
    auto reference = storage->RootReference().Child(Save());
    auto put = reference.PutBytesAsync(bytes, change);
    put.ContinueWith([&](const auto&) { endedOnWorker = async::WorkerPool::Shared().IsWorkerThread(); });
    ASSERT_TRUE(Wait(put));
    // The list is tested before it is indexed, since a task may have failed to succeed without
    // holding an exception.
    ASSERT_TRUE(put.IsCompletedSuccessfully()) << cloudtest::MessageOf(put.Exceptions().empty() ? nullptr : put.Exceptions()[0]);
    EXPECT_TRUE(endedOnWorker);

    const StorageMetadata& stored = put.Result();
    EXPECT_EQ(stored.Name, user.uid);
    EXPECT_EQ(stored.Path, Save());
    EXPECT_EQ(stored.ContentType, "application/x-save");
    EXPECT_EQ(stored.SizeBytes, 512);
    EXPECT_EQ(stored.CustomMetadata, *change.CustomMetadata);
    EXPECT_EQ(stored.CustomMetadataKeys(), (std::vector<std::string>{"header", "text"}));
    EXPECT_EQ(stored.GetCustomMetadata("text"), "Olá, 世界");
    EXPECT_EQ(stored.GetCustomMetadata("missing"), std::nullopt);

    auto got = reference.GetBytesAsync(512);
    ASSERT_TRUE(Wait(got));
    ASSERT_TRUE(got.IsCompletedSuccessfully());
    EXPECT_EQ(got.Result(), bytes);

    auto metadata = reference.GetMetadataAsync();
    ASSERT_TRUE(Wait(metadata));
    // The same generation as the upload reported shows that reading the object did not change it.
    EXPECT_EQ(metadata.Result().Generation, stored.Generation);

    auto url = reference.GetDownloadUrlAsync();
    ASSERT_TRUE(Wait(url));
    EXPECT_EQ(url.Result().rfind(server.BaseUrl() + "/storage/v1/download/", 0), 0u);

    auto removed = reference.DeleteAsync();
    ASSERT_TRUE(Wait(removed));
    EXPECT_TRUE(removed.IsCompletedSuccessfully());
    EXPECT_EQ(FailureOf(reference.GetBytesAsync(512))->ErrorCode(), StorageError::OBJECT_NOT_FOUND);

    // One token asked per request; the log names each request by method and path.
    EXPECT_EQ(tokenAsks, 6);
    std::vector<std::string> calls;
    for (const auto& call : storage->CallLog().Calls()) calls.push_back(call.call + " " + call.Argument("path").value_or("?"));
    EXPECT_EQ(calls, (std::vector<std::string>{"PutBytes " + Save(), "GetBytes " + Save(), "GetMetadata " + Save(),
                                               "GetDownloadUrl " + Save(), "Delete " + Save(), "GetBytes " + Save()}));
    EXPECT_EQ(storage->CallLog().Calls("GetBytes").front().Argument("maxSize"), "512");
}

TEST_F(FirebaseStorageThreads, EmptyObjectAndExactCapAreAllowed) {
    auto reference = storage->GetReference(Save());
    auto putEmpty = reference.PutBytesAsync({});
    ASSERT_TRUE(Wait(putEmpty));
    ASSERT_TRUE(putEmpty.IsCompletedSuccessfully()) << cloudtest::MessageOf(putEmpty.Exceptions().front());
    // A cap equal to the size is allowed, even at zero; the five-byte object below passes with a
    // cap of 5 and fails with 4.
    auto empty = reference.GetBytesAsync(0);
    ASSERT_TRUE(Wait(empty));
    ASSERT_TRUE(empty.IsCompletedSuccessfully()) << cloudtest::MessageOf(empty.Exceptions().front());
    EXPECT_TRUE(empty.Result().empty());

    ASSERT_TRUE(Wait(reference.PutBytesAsync(BytesOf("12345"))));
    auto exact = reference.GetBytesAsync(5);
    ASSERT_TRUE(Wait(exact));
    ASSERT_TRUE(exact.IsCompletedSuccessfully());
    EXPECT_EQ(exact.Result(), BytesOf("12345"));
    EXPECT_EQ(FailureOf(reference.GetBytesAsync(4))->ErrorCode(), StorageError::DOWNLOAD_SIZE_EXCEEDED);
}

TEST_F(FirebaseStorageThreads, FailuresCarryTheirCodes) {
    auto other = server.SignUpAnonymous();
    auto root = storage->RootReference();
    // An object must exist at this path, or the refused token and the server fault could be
    // mistaken for a missing object.
    ASSERT_TRUE(Wait(root.Child(Save()).PutBytesAsync(BytesOf("mine"))));

    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<async::SdkTask<StorageMetadata>()> run;
        int code;
        int status;
        std::string message = {};
    };
    // The "-none" case shows that access goes by whole path segments and not by a text prefix,
    // while "/none" lies inside the user's folder and is merely absent. The unreadable answer
    // keeps its HTTP status 200 although the task fails, and it has a message of its own. The '?'
    // must be sent as part of the name; taken as the start of a query, it would ask for a
    // different object.
    const Case cases[] = {
        {"another user's path", [] {}, [&] { return root.Child("cloud-save/" + other.uid).PutBytesAsync(BytesOf("x")); },
         StorageError::NOT_AUTHORIZED, 403},
        {"a folder that only starts like mine", [] {}, [&] { return root.Child(Save() + "-none").GetMetadataAsync(); },
         StorageError::NOT_AUTHORIZED, 403},
        {"no object below my folder", [] {}, [&] { return root.Child(Save() + "/none").GetMetadataAsync(); },
         StorageError::OBJECT_NOT_FOUND, 404},
        {"refused token", [&] { storage->SetAuthTokenSource([] { return async::SdkTask<std::string>::FromResult("bad"); }); },
         [&] { return root.Child(Save()).GetMetadataAsync(); }, StorageError::NOT_AUTHENTICATED, 401},
        {"server fault", [&] { server.FailNext("/storage/v1/objects", 503); },
         [&] { return root.Child(Save()).GetMetadataAsync(); }, StorageError::UNKNOWN, 503},
        {"unreadable answer", [&] { server.AddFault({.pathPrefix = "/storage/v1/objects", .status = 200, .malformed = true}); },
         [&] { return root.Child(Save()).PutBytesAsync(BytesOf("x")); }, StorageError::UNKNOWN, 200,
         "The storage service's answer is not readable."},
        {"a '?' stays in its segment", [] {}, [&] { return root.Child(Save() + "/a?alt=media").GetMetadataAsync(); },
         StorageError::INVALID_ARGUMENT, 400},
    };
    for (const auto& c : cases) {
        FirebaseStorage::ResetForTests();
        // Has to come before arrange, or it would overwrite the token source that a case puts in
        // place.
        SetUp();
        c.arrange();
        auto failure = FailureOf(c.run());
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->ErrorCode(), c.code) << c.name;
        EXPECT_EQ(failure->HttpResultCode(), c.status) << c.name;
        EXPECT_EQ(std::string(failure->what()), c.message.empty() ? StorageException::DefaultMessage(c.code) : c.message)
            << c.name;
        server.ClearFaults();
    }
}

TEST_F(FirebaseStorageThreads, FailuresBeforeAnyRequestSendNothing) {
    // Looks up the storage when it is run, after arrange has changed the token source or the
    // address.
    auto put = [&] { return storage->GetReference(Save()).PutBytesAsync(BytesOf("x")); };
    async::CancellationTokenSource cancelled;
    cancelled.Cancel();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<async::SdkTask<StorageMetadata>()> run;
        int code;
    };
    // A token source that faults, throws or finds nobody signed in gives the same code,
    // NOT_AUTHENTICATED. A missing address counts as a transport failure and not as a bad
    // argument. The dot segment case would resolve to the user's own save, yet it is refused
    // before sending, so paths are not resolved on the way.
    const Case cases[] = {
        {"token source faults",
         [&] {
             storage->SetAuthTokenSource(
                 [] { return async::SdkTask<std::string>::FromException(std::runtime_error("There is no user logged here.")); });
         },
         put, StorageError::NOT_AUTHENTICATED},
        {"nobody signed in to the app", [&] { storage->SetAuthTokenSource(nullptr); }, put, StorageError::NOT_AUTHENTICATED},
        {"token source throws",
         [&] { storage->SetAuthTokenSource([]() -> async::SdkTask<std::string> { throw std::runtime_error("broken"); }); }, put,
         StorageError::NOT_AUTHENTICATED},
        {"no address", [&] { FirebaseStorage::SetServiceAddress(""); }, put, StorageError::RETRY_LIMIT_EXCEEDED},
        {"cancelled already", [] {},
         [&] { return storage->GetReference(Save()).PutBytesAsync(BytesOf("x"), {}, cancelled.Token()); },
         StorageError::CANCELED},
        {"the root is no object", [] {}, [&] { return storage->RootReference().PutBytesAsync(BytesOf("x")); },
         StorageError::INVALID_ARGUMENT},
        {"invalid reference", [] {}, [] { return StorageReference().GetMetadataAsync(); }, StorageError::INVALID_ARGUMENT},
        {"a dot segment", [] {}, [&] { return storage->GetReference(Save() + "/../" + user.uid).GetMetadataAsync(); },
         StorageError::INVALID_ARGUMENT},
        {"custom metadata not UTF-8", [] {},
         [&] {
             MetadataChange change;
             // Neither byte can occur in valid UTF-8.
             change.CustomMetadata = std::map<std::string, std::string>{{"k", std::string("\xff\xfe")}};
             return storage->GetReference(Save()).PutBytesAsync(BytesOf("x"), change);
         },
         StorageError::INVALID_ARGUMENT},
        {"line break in a metadata header", [] {},
         [&] {
             MetadataChange change;
             // Sent as it is, the line break would end this header and start a second one.
             change.ContentType = "text/plain\r\nX-Injected: 1";
             return storage->GetReference(Save()).PutBytesAsync(BytesOf("x"), change);
         },
         StorageError::INVALID_ARGUMENT},
    };
    for (const auto& c : cases) {
        FirebaseStorage::ResetForTests();
        SetUp();
        c.arrange();
        auto failure = FailureOf(c.run());
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->ErrorCode(), c.code) << c.name;
        // Zero means that no HTTP answer was received; together with the empty call log it shows
        // that the refusal was local.
        EXPECT_EQ(failure->HttpResultCode(), 0) << c.name;
        EXPECT_TRUE(storage->CallLog().Calls().empty()) << c.name;
    }
}

TEST_F(FirebaseStorageThreads, TransportFailuresAndCancellationInFlight) {
    // Nothing listens there any more.
    testsupport::StudioServer gone;
    // Read while the server runs, so that after Stop it names a port that was real but no longer
    // answers.
    std::string address = gone.BaseUrl();
    gone.Stop();
    FirebaseStorage::SetServiceAddress(address);
    auto refused = FailureOf(storage->GetReference(Save()).GetBytesAsync(10));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->ErrorCode(), StorageError::RETRY_LIMIT_EXCEEDED);

    // A slow answer cancelled while in flight.
    FirebaseStorage::SetServiceAddress(server.BaseUrl());
    server.AddFault({.pathPrefix = "/storage/v1/objects", .delayMs = 5000});
    async::CancellationTokenSource cancel;
    auto slow = storage->GetReference(Save()).GetBytesAsync(10, cancel.Token());
    // Waits until the request is in the call log. Cancelling earlier would test the case of a
    // token cancelled before sending, which another test covers. The condition is checked before
    // PumpUntil waits for a completion, so the delayed answer need not arrive first.
    ASSERT_TRUE(PumpUntil(h, [&] { return !storage->CallLog().Calls().empty(); }));
    cancel.Cancel();
    auto cancelled = FailureOf(slow);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->ErrorCode(), StorageError::CANCELED);
    server.ClearFaults();
}

TEST_F(FirebaseStorageThreads, ByDefaultTheAppsSignedInUserIsSent) {
    using firebase::auth::FirebaseAuth;
    FirebaseAuth::SetServiceAddress(server.BaseUrl());
    // Hides the fixture's storage. This instance gets no token source here, so it falls back to
    // the user signed in through FirebaseAuth, who is not the fixture's user.
    auto storage = FirebaseStorage::DefaultInstance();
    auto* auth = FirebaseAuth::DefaultInstance();
    auto signIn = auth->SignInAnonymouslyAsync();
    ASSERT_TRUE(Wait(signIn));
    ASSERT_TRUE(signIn.IsCompletedSuccessfully());
    const std::string uid = auth->CurrentUser()->UserId();

    auto put = storage->GetReference("cloud-save/" + uid).PutBytesAsync(BytesOf("signed in"));
    ASSERT_TRUE(Wait(put));
    EXPECT_TRUE(put.IsCompletedSuccessfully());
    // Someone else's folder is still refused with that user's token.
    EXPECT_EQ(FailureOf(storage->GetReference(Save()).GetMetadataAsync())->ErrorCode(), StorageError::NOT_AUTHORIZED);

    auth->SignOut();
    // The object still exists, but without a signed-in user there is no token to send.
    EXPECT_EQ(FailureOf(storage->GetReference("cloud-save/" + uid).GetMetadataAsync())->ErrorCode(),
              StorageError::NOT_AUTHENTICATED);
    async::WorkerPool::Shared().WaitIdle();
}

TEST_F(FirebaseStorageThreads, CallsFromAWorkerThreadStillComplete) {
    async::SdkTask<StorageMetadata> put;
    // Wait blocks until the worker has assigned put, so reading it afterwards is free of a race.
    // No frame is stepped meanwhile, which means the call itself must return without needing one;
    // the frames that complete the task come from the next line.
    async::SdkTask<void>::Run([&] { put = storage->GetReference(Save()).PutBytesAsync(BytesOf("from a worker")); }).Wait();
    ASSERT_TRUE(Wait(put));
    EXPECT_TRUE(put.IsCompletedSuccessfully());
    EXPECT_EQ(put.Result().SizeBytes, 13);
}

TEST_F(FirebaseStorageThreads, NeverLogsTokensOrDownloadAddresses) {
    const auto level = engine::Log::GetLevel();
    // Request lines are checked at Debug level, where the log says the most. The level is global,
    // so it is put back once the calls are done.
    engine::Log::SetLevel(engine::LogLevel::Debug);
    engine::LogCapture log;
    auto reference = storage->GetReference(Save());
    ASSERT_TRUE(Wait(reference.PutBytesAsync(BytesOf("secret bytes"))));
    auto url = reference.GetDownloadUrlAsync();
    ASSERT_TRUE(Wait(url));
    engine::Log::SetLevel(level);
    // Proves that request lines were captured; without it, the searches below would also pass on
    // an empty log.
    EXPECT_TRUE(log.Contains("PutBytes path=" + Save()));
    for (const auto& line : log.Messages()) {
        EXPECT_EQ(line.find(user.idToken), std::string::npos) << line;
        EXPECT_EQ(line.find("token="), std::string::npos) << line;
        EXPECT_EQ(line.find("secret bytes"), std::string::npos) << line;
    }
}

}  // namespace
