/*
 * Carries out uploads, downloads, metadata reads, address lookups and deletes on a storage
 * service, one HTTP request per task. A reference method fills a StorageCall and hands it to Run,
 * which checks the reference, asks for an identity token and continues in Send on the main thread.
 * Send collects the answer in a ByteSink, maps the outcome to a value or a StorageException, and
 * EndOnWorker ends the task on the worker pool. Instances are shared by app name through a
 * process-wide registry that also holds the service address. The address has to be set before an
 * operation starts, since Run reads it at that moment.
 */
#include "platform/sdk/firebase/FirebaseStorage.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/async/WorkerPool.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/MainThreadQueue.h"
#include "platform/engine/http/DownloadHandler.h"
#include "platform/engine/http/HttpRequest.h"
#include "platform/engine/http/PercentEncoding.h"
#include "platform/sdk/firebase/FirebaseAuth.h"

namespace firebase::storage {

namespace {

// Error answers are small JSON documents; more than this is not one.
constexpr std::size_t MAX_ERROR_BODY = 64 * 1024;

// Keeps the body in memory; an answer of success is capped at the caller's limit, an error
// answer at MAX_ERROR_BODY, so a refused download still reads its error document.
class ByteSink : public engine::IDownloadHandler {
public:
    // A limit of 0 means no cap, which is what calls that leave maxBytes untouched get.
    explicit ByteSink(std::uint64_t limit) : limit_(limit) {}

    // Starts over for each response, so bytes of an earlier one never mix with the latest. The cap
    // is chosen here because only the status tells which applies: with a limit of 10, a 404
    // carrying a 300-byte error document still fits under MAX_ERROR_BODY.
    void OnResponseStart(long status, std::int64_t) override {
        data_.clear();
        overflowed_ = false;
        active_ = (status >= 200 && status < 300) ? limit_ : MAX_ERROR_BODY;
    }
    bool OnData(const std::uint8_t* data, std::size_t size) override {
        // The check comes before the append, so the buffer never grows past the cap. With a cap of
        // 100 and 60 bytes held, a chunk of 40 is kept (100 is not above 100), while one of 41
        // sets the flag and is dropped whole.
        if (active_ != 0 && data_.size() + size > active_) {
            overflowed_ = true;
            // Refusing the data makes the request fail as a transport error; Send then asks
            // Overflowed() to tell this case from a lost connection.
            return false;
        }
        data_.insert(data_.end(), data, data + size);
        return true;
    }
    std::string FailureText() const override { return "object larger than the download cap"; }
    std::string Text() const override { return std::string(data_.begin(), data_.end()); }
    const std::vector<std::uint8_t>& Data() const override { return data_; }

    bool Overflowed() const { return overflowed_; }
    // Moves the bytes out, so the sink's content must not be relied on afterwards. Send takes them
    // once, on the success path; error answers are read through Data() instead.
    std::vector<std::uint8_t> Take() { return std::move(data_); }

private:
    std::uint64_t limit_;
    std::uint64_t active_ = 0;
    bool overflowed_ = false;
    std::vector<std::uint8_t> data_;
};

// Splits at slashes and drops empty segments, which is what normalizes paths here: "/a//b/" gives
// "a" and "b", and "" or "/" gives an empty list, the root. "." and ".." pass through unchanged.
std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    // The bound includes path.size() so that a last segment without a slash is handled like the
    // others; start then becomes size + 1 and ends the loop.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) segments.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return segments;
}

// Counterpart of SplitPath: no leading or trailing slash, and an empty string for no segments.
std::string JoinPath(const std::vector<std::string>& segments) {
    std::string joined;
    for (const auto& segment : segments) {
        if (!joined.empty()) joined += '/';
        joined += segment;
    }
    return joined;
}

// Each segment encoded on its own, so a segment can never add a separator or a query.
std::string EncodedPath(const std::string& path) {
    std::string encoded;
    for (const auto& segment : SplitPath(path)) {
        if (!encoded.empty()) encoded += '/';
        encoded += engine::PercentEncode(segment);
    }
    return encoded;
}

// A status of 0 marks a failure that has no HTTP status to report, such as a refused argument, a
// time-out or a cancelled call.
std::exception_ptr Failure(int code, int status, const std::string& message = {}) {
    return std::make_exception_ptr(StorageException(code, status, message));
}

// The storage error of an error answer: by the service's code word, else by the status.
int ErrorCodeOf(long status, const std::vector<std::uint8_t>& body) {
    static const std::map<std::string, int> BY_WORD = {
        {"object-not-found", StorageError::OBJECT_NOT_FOUND},
        {"unauthenticated", StorageError::NOT_AUTHENTICATED},
        {"forbidden", StorageError::NOT_AUTHORIZED},
        {"payload-too-large", StorageError::QUOTA_EXCEEDED},
        {"download-size-exceeded", StorageError::DOWNLOAD_SIZE_EXCEEDED},
        {"invalid-argument", StorageError::INVALID_ARGUMENT},
        {"invalid-json", StorageError::INVALID_ARGUMENT},
        // An unknown route is the client's or the set-up's fault, not a missing object.
        {"not-found", StorageError::UNKNOWN},
    };
    // The last argument turns parser exceptions off. An unreadable body becomes a discarded value,
    // which is not an object, so the status decides below.
    auto document = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (document.is_object()) {
        auto code = document.find("code");
        if (code != document.end() && code->is_string()) {
            auto found = BY_WORD.find(code->get<std::string>());
            // A known word wins over the status: a 404 saying "not-found" is UNKNOWN, while a 404
            // with no readable body ends as OBJECT_NOT_FOUND. A word missing from the table falls
            // through to the status as well.
            if (found != BY_WORD.end()) return found->second;
        }
    }
    switch (status) {
        case 400:
            return StorageError::INVALID_ARGUMENT;
        case 401:
            return StorageError::NOT_AUTHENTICATED;
        case 403:
            return StorageError::NOT_AUTHORIZED;
        case 404:
            return StorageError::OBJECT_NOT_FOUND;
        case 413:
            return StorageError::QUOTA_EXCEEDED;
        default:
            return StorageError::UNKNOWN;
    }
}

// Throws instead of returning an error. The parsers call it inside Send's try block, which turns
// the exception into the task's failure.
nlohmann::json ParseDocument(const std::vector<std::uint8_t>& body) {
    auto document = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (document.is_discarded()) {
        throw StorageException(StorageError::UNKNOWN, 200, "The storage service's answer is not readable.");
    }
    return document;
}

}  // namespace

// One request of a task: what to send and how to read a successful answer.
struct StorageCall {
    // The form in which a result of type T is kept; for void it is an empty placeholder, so Run
    // and Send need no separate version.
    template <class T>
    using Value = async::detail::SdkStored<T>;
    // Gets the body as a mutable reference so that a download can move the bytes out rather than
    // copy them. It may throw to fail the task.
    template <class T>
    using Parser = std::function<Value<T>(std::vector<std::uint8_t>& body)>;

    // Used for the call log only; it has no effect on the request.
    std::string operation;
    std::string method;
    // Filled in by Run from the reference; the callers leave it empty.
    std::string path;
    // Appended to the address as it stands, so it must bring its own "?" and be encoded already.
    std::string query;
    std::vector<std::uint8_t> body;
    engine::HttpHeaderList headers;
    // Selects the transfer time-out instead of the operation time-out.
    bool transfer = false;
    // The sink's cap for a successful answer; 0 leaves it uncapped.
    std::uint64_t maxBytes = 0;
    // The cap as the caller gave it, for the log. It is separate from maxBytes because a requested
    // 0 is handed to the sink as 1.
    std::optional<std::int64_t> maxSize;

    // A storage failure of the token source as it is; any other as NOT_AUTHENTICATED.
    static std::exception_ptr TokenFailure(const async::SdkTask<std::string>& ended) {
        // A task can end without success and without an exception; front() on an empty list would
        // be undefined behaviour.
        if (ended.Exceptions().empty()) return Failure(StorageError::NOT_AUTHENTICATED, 0, "No identity token.");
        try {
            std::rethrow_exception(ended.Exceptions().front());
        } catch (const StorageException&) {
            return std::current_exception();
        } catch (const std::exception& error) {
            return Failure(StorageError::NOT_AUTHENTICATED, 0, std::string("No identity token: ") + error.what());
        } catch (...) {}
        return Failure(StorageError::NOT_AUTHENTICATED, 0, "No identity token.");
    }

    // Ends the task from a pool thread, so continuations never run inside the SDK call or in the
    // HTTP callback. Either error is set or value holds something: without an error, value is
    // dereferenced unchecked for a non-void T.
    template <class T>
    static void EndOnWorker(const async::SdkTaskCompletionSource<T>& source, std::optional<Value<T>> value,
                            std::exception_ptr error) {
        async::WorkerPool::Shared().Post([source, value = std::move(value), error]() mutable {
            if (error) {
                source.TrySetException(error);
            } else if constexpr (std::is_void_v<T>) {
                source.TrySetResult();
            } else {
                source.TrySetResult(std::move(*value));
            }
        });
    }

    // Reports a failure found before sending through the task, so callers have one place to look
    // for errors and nothing is thrown at them.
    template <class T>
    static async::SdkTask<T> Fail(std::exception_ptr error) {
        async::SdkTaskCompletionSource<T> source;
        EndOnWorker<T>(source, std::nullopt, std::move(error));
        return source.Task();
    }

    // Checks what needs no network first, then obtains the token, then sends. Each refusal returns
    // a task that faults on a worker, and nothing is logged for it, since recording happens in
    // Send.
    template <class T>
    static async::SdkTask<T> Run(const StorageReference& reference, StorageCall call, async::CancellationToken cancel,
                                 Parser<T> parse) {
        if (!reference.IsValid()) return Fail<T>(Failure(StorageError::INVALID_ARGUMENT, 0, "The reference names no storage."));
        if (reference.FullPath().empty()) {
            return Fail<T>(Failure(StorageError::INVALID_ARGUMENT, 0, "An object operation needs a path below the root."));
        }
        for (const auto& segment : SplitPath(reference.FullPath())) {
            // The HTTP layer would fold these away and address another object.
            if (segment == "." || segment == "..") {
                return Fail<T>(Failure(StorageError::INVALID_ARGUMENT, 0, "An object path may not hold \".\" or \"..\"."));
            }
        }
        auto storage = reference.Storage();
        // A copy taken under the storage's lock. Later changes to time-outs or token source don't
        // touch this call, and the token source runs below without the lock held, so it may call
        // back into the storage.
        auto settings = storage->CurrentSettings();
        const std::string address = FirebaseStorage::ServiceAddress();
        if (address.empty()) {
            // Uses the same code as an unreachable service, so callers handle both alike.
            return Fail<T>(Failure(StorageError::RETRY_LIMIT_EXCEEDED, 0, "The storage service's address is not set."));
        }
        if (cancel.IsCancellationRequested()) return Fail<T>(Failure(StorageError::CANCELED, 0));

        async::SdkTask<std::string> token;
        try {
            // A configured source takes precedence over the signed-in user. It is foreign code
            // that may throw right away, hence the try block around the call itself and not only
            // around the task's end.
            token = settings.tokenSource ? settings.tokenSource() : storage->SignedInUserToken();
        } catch (const std::exception& error) {
            return Fail<T>(Failure(StorageError::NOT_AUTHENTICATED, 0, std::string("No identity token: ") + error.what()));
        }
        // A source may return an empty task handle; continuing on it would leave the caller's task
        // without an end.
        if (!token) return Fail<T>(Failure(StorageError::NOT_AUTHENTICATED, 0, "No identity token."));

        call.path = reference.FullPath();
        // The address and time-out are worked out here because call is moved into the continuation
        // below and must not be read after that.
        std::string url = address + "/storage/v1/objects/" + EncodedPath(call.path) + call.query;
        int timeout = call.transfer ? settings.transferTimeout : settings.operationTimeout;
        async::SdkTaskCompletionSource<T> source;
        // The continuation owns all it needs, including a shared pointer to the storage, so the
        // caller may drop the reference while the token is still on its way.
        token.ContinueWith([storage, call = std::move(call), url = std::move(url), timeout, cancel, parse = std::move(parse),
                            source](const async::SdkTask<std::string>& ended) mutable {
            if (!ended.IsCompletedSuccessfully()) {
                EndOnWorker<T>(source, std::nullopt, TokenFailure(ended));
                return;
            }
            auto send = [storage, call = std::move(call), url = std::move(url), timeout, cancel, parse = std::move(parse), source,
                         tokenText = ended.Result()]() mutable {
                Send<T>(storage, std::move(call), url, tokenText, timeout, cancel, std::move(parse), source);
            };
            // HTTP requests belong to the main thread.
            if (engine::Engine::IsMainThread()) {
                send();
            } else {
                engine::MainThreadQueue::Post(std::move(send));
            }
        });
        return source.Task();
    }

    // Main thread.
    template <class T>
    static void Send(const std::shared_ptr<FirebaseStorage>& storage, StorageCall call, const std::string& url,
                     const std::string& token, int timeout, const async::CancellationToken& cancel, Parser<T> parse,
                     const async::SdkTaskCompletionSource<T>& source) {
        // Checked again because time may have passed waiting for the token or in the queue.
        // Stopping here avoids a request that would be aborted straight away.
        if (cancel.IsCancellationRequested()) {
            EndOnWorker<T>(source, std::nullopt, Failure(StorageError::CANCELED, 0));
            return;
        }
        std::shared_ptr<engine::HttpRequest> request;
        auto sink = std::make_shared<ByteSink>(call.maxBytes);
        try {
            request = engine::HttpRequest::Create(call.method, url);
            // An empty token text is accepted and sends the request without an Authorization
            // header, unlike a failed token task, which ends the call.
            if (!token.empty()) request->SetRequestHeader("Authorization", "Bearer " + token);
            for (auto& [name, value] : call.headers) request->SetRequestHeader(name, value);
            request->SetBody(std::move(call.body));
            request->SetTimeout(timeout);
            request->SetDownloadHandler(sink);
        } catch (const std::invalid_argument&) {
            EndOnWorker<T>(source, std::nullopt,
                           Failure(StorageError::INVALID_ARGUMENT, 0, "The upload's metadata holds a line break or NUL."));
            return;
        }
        std::vector<sdk::SdkArgument> arguments{{"path", call.path}};
        if (call.maxSize) arguments.push_back({"maxSize", std::to_string(*call.maxSize)});
        // Recorded only once the request could be built and just before it is sent, so the log
        // lists requests and not refused calls.
        storage->callLog_.Record(call.operation, std::move(arguments));

        // Shared because the completion handler needs to dispose of it and the handler is created
        // before Send returns. It stays empty for a token that cannot be cancelled.
        auto registration = std::make_shared<async::CancellationRegistration>();
        if (cancel.CanBeCanceled()) {
            // Weak, so a long-lived cancellation token does not keep a finished request alive.
            std::weak_ptr<engine::HttpRequest> weak = request;
            *registration = cancel.Register([weak] {
                // Cancellation can come from any thread, but the request may only be touched on
                // the main thread, so the abort is queued. If the request is gone by then, lock()
                // gives null and nothing happens.
                engine::MainThreadQueue::Post([weak] {
                    if (auto live = weak.lock()) live->Abort();
                });
            });
        }
        request->Send([sink, parse = std::move(parse), source, registration](engine::HttpRequest& done) mutable {
            // Drops the cancellation callback first, as the request has ended and there is nothing
            // left to abort.
            registration->Dispose();
            std::optional<Value<T>> value;
            std::exception_ptr error;
            const int status = static_cast<int>(done.ResponseCode());
            switch (done.ErrorKind()) {
                case engine::HttpErrorKind::Aborted:
                    error = Failure(StorageError::CANCELED, 0);
                    break;
                case engine::HttpErrorKind::Timeout:
                    error = Failure(StorageError::RETRY_LIMIT_EXCEEDED, 0);
                    break;
                case engine::HttpErrorKind::Transport:
                    // The sink's refusal also arrives as a transport error. Without this test, an
                    // object over the cap would look like a network failure that is worth
                    // retrying.
                    error = sink->Overflowed() ? Failure(StorageError::DOWNLOAD_SIZE_EXCEEDED, status)
                                               : Failure(StorageError::RETRY_LIMIT_EXCEEDED, 0);
                    break;
                case engine::HttpErrorKind::HttpStatus:
                    error = Failure(ErrorCodeOf(status, sink->Data()), status);
                    break;
                case engine::HttpErrorKind::None:
                    // An answer can be free of transport and status errors and still not be a
                    // success, for example an unfollowed redirect; its body must not reach the
                    // parser.
                    if (status < 200 || status >= 300) {
                        error = Failure(StorageError::UNKNOWN, status, "The storage service gave an unexpected answer.");
                        break;
                    }
                    try {
                        auto body = sink->Take();
                        value.emplace(parse(body));
                    } catch (...) {
                        // Keeps the parser's own exception, so a StorageException about an
                        // unreadable answer reaches the caller unchanged.
                        error = std::current_exception();
                    }
                    break;
            }
            EndOnWorker<T>(source, std::move(value), error);
        });
    }
};

// The last segment: "a/b" gives "b", "a" gives "a", and the root gives an empty name.
std::string StorageReference::Name() const {
    auto slash = path_.rfind('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

// Appends below this reference, never replacing it: "a" with "/b//c/" gives "a/b/c", and an empty
// path gives the same place. A ".." is kept as a segment and refused later by Run, not resolved.
StorageReference StorageReference::Child(std::string_view path) const {
    auto segments = SplitPath(path_);
    for (auto& segment : SplitPath(path)) segments.push_back(std::move(segment));
    return StorageReference(storage_, JoinPath(segments));
}

// "a/b" gives "a"; both "a" and the root itself give the root, so climbing stops there without an
// error.
StorageReference StorageReference::Parent() const {
    auto slash = path_.rfind('/');
    return StorageReference(storage_, slash == std::string::npos ? std::string() : path_.substr(0, slash));
}

StorageReference StorageReference::Root() const { return StorageReference(storage_, std::string()); }

async::SdkTask<StorageMetadata> StorageReference::PutBytesAsync(std::vector<std::uint8_t> bytes, MetadataChange metadata,
                                                                async::CancellationToken cancel) const {
    StorageCall call;
    call.operation = "PutBytes";
    call.method = "PUT";
    call.transfer = true;
    call.body = std::move(bytes);
    const std::pair<const char*, const std::optional<std::string>*> plain[] = {
        {"X-Storage-Content-Type", &metadata.ContentType},
        {"X-Storage-Cache-Control", &metadata.CacheControl},
        {"X-Storage-Content-Encoding", &metadata.ContentEncoding},
        {"X-Storage-Content-Language", &metadata.ContentLanguage},
    };
    for (const auto& [name, value] : plain) {
        // Absent fields send no header, leaving the choice to the service; a field that is set but
        // empty is still sent.
        if (*value) call.headers.emplace_back(name, **value);
    }
    // An empty map is treated like an absent one and sends no header.
    if (metadata.CustomMetadata && !metadata.CustomMetadata->empty()) {
        try {
            // One line of ASCII: everything else travels as \uXXXX.
            call.headers.emplace_back("X-Storage-Custom-Metadata", nlohmann::json(*metadata.CustomMetadata).dump(-1, ' ', true));
        } catch (const nlohmann::json::exception&) {
            return StorageCall::Fail<StorageMetadata>(
                Failure(StorageError::INVALID_ARGUMENT, 0, "The upload's custom metadata is not valid UTF-8."));
        }
    }
    // The service answers an upload with the object's metadata document, read just as in
    // GetMetadataAsync.
    return StorageCall::Run<StorageMetadata>(*this, std::move(call), std::move(cancel), [](std::vector<std::uint8_t>& body) {
        return StorageMetadata::FromJson(ParseDocument(body));
    });
}

async::SdkTask<std::vector<std::uint8_t>> StorageReference::GetBytesAsync(std::int64_t maxDownloadSizeBytes,
                                                                          async::CancellationToken cancel) const {
    // Refused before the cast below, which would turn -1 into a huge unsigned cap.
    if (maxDownloadSizeBytes < 0) {
        return StorageCall::Fail<std::vector<std::uint8_t>>(
            Failure(StorageError::INVALID_ARGUMENT, 0, "The download cap must not be negative."));
    }
    StorageCall call;
    call.operation = "GetBytes";
    call.method = "GET";
    call.transfer = true;
    // The cap is applied twice: the service can refuse a large object before sending it, and the
    // sink stops a body that exceeds it anyway.
    call.query = "?alt=media&maxSize=" + std::to_string(maxDownloadSizeBytes);
    call.maxSize = maxDownloadSizeBytes;
    // 0 would mean "no cap" to the sink: an empty object is all a cap of 0 allows.
    call.maxBytes = maxDownloadSizeBytes == 0 ? 1 : static_cast<std::uint64_t>(maxDownloadSizeBytes);
    return StorageCall::Run<std::vector<std::uint8_t>>(*this, std::move(call), std::move(cancel),
                                                       [](std::vector<std::uint8_t>& body) { return std::move(body); });
}

async::SdkTask<std::string> StorageReference::GetDownloadUrlAsync() const {
    StorageCall call;
    call.operation = "GetDownloadUrl";
    call.method = "GET";
    call.query = "?alt=downloadUrl";
    return StorageCall::Run<std::string>(*this, std::move(call), {}, [](std::vector<std::uint8_t>& body) {
        auto document = ParseDocument(body);
        auto url = document.is_object() ? document.find("downloadUrl") : document.end();
        // A readable answer may still be an array, lack the member or hold another type; each case
        // becomes a StorageException rather than a JSON library error.
        if (!document.is_object() || url == document.end() || !url->is_string()) {
            throw StorageException(StorageError::UNKNOWN, 200, "The storage service's answer holds no download address.");
        }
        return url->get<std::string>();
    });
}

async::SdkTask<StorageMetadata> StorageReference::GetMetadataAsync() const {
    StorageCall call;
    call.operation = "GetMetadata";
    call.method = "GET";
    return StorageCall::Run<StorageMetadata>(*this, std::move(call), {}, [](std::vector<std::uint8_t>& body) {
        return StorageMetadata::FromJson(ParseDocument(body));
    });
}

async::SdkTask<void> StorageReference::DeleteAsync() const {
    StorageCall call;
    call.operation = "Delete";
    call.method = "DELETE";
    // A successful status is the whole result; the body is ignored and the placeholder only
    // satisfies the parser's type.
    return StorageCall::Run<void>(*this, std::move(call), {}, [](std::vector<std::uint8_t>&) { return std::monostate{}; });
}

namespace {

// The mutex guards both the address and the map. Per-instance settings have their own lock.
struct Registry {
    std::mutex mutex;
    std::string address;
    std::map<std::string, std::shared_ptr<FirebaseStorage>> instances;
};

Registry& Instances() {
    static Registry* registry = new Registry();  // kept to the end: tasks may still name an instance
    return *registry;
}

}  // namespace

FirebaseStorage::FirebaseStorage(std::string appName) : appName_(std::move(appName)) {}

std::shared_ptr<FirebaseStorage> FirebaseStorage::DefaultInstance() { return GetInstance(DEFAULT_APP_NAME); }

std::shared_ptr<FirebaseStorage> FirebaseStorage::GetInstance(const sdk::firebase::FirebaseApp& app) {
    return GetInstance(app.Name());
}

std::shared_ptr<FirebaseStorage> FirebaseStorage::GetInstance(const std::string& appName) {
    auto& registry = Instances();
    std::lock_guard lock(registry.mutex);
    // The lookup inserts an empty slot for a new name. The lock is held until it is filled, so two
    // threads asking for one name get the same instance.
    auto& slot = registry.instances[appName];
    if (!slot) slot = std::make_shared<FirebaseStorage>(appName);
    return slot;
}

// Needs an instance owned by a shared_ptr, as GetInstance makes them; otherwise shared_from_this
// throws. The reference then keeps its storage alive.
StorageReference FirebaseStorage::RootReference() { return StorageReference(shared_from_this(), std::string()); }

StorageReference FirebaseStorage::GetReference(std::string_view path) { return RootReference().Child(path); }

// Trailing slashes are removed because Run appends a path that starts with one: "base//" becomes
// "base". An address of slashes alone becomes empty and counts as not set.
void FirebaseStorage::SetServiceAddress(std::string baseAddress) {
    while (!baseAddress.empty() && baseAddress.back() == '/') baseAddress.pop_back();
    auto& registry = Instances();
    std::lock_guard lock(registry.mutex);
    registry.address = std::move(baseAddress);
}

std::string FirebaseStorage::ServiceAddress() {
    auto& registry = Instances();
    std::lock_guard lock(registry.mutex);
    return registry.address;
}

// Applies to calls started afterwards. An empty source returns to the signed-in user's token.
void FirebaseStorage::SetAuthTokenSource(AuthTokenSource source) {
    std::lock_guard lock(mutex_);
    settings_.tokenSource = std::move(source);
}

void FirebaseStorage::SetTransferTimeout(int seconds) {
    if (seconds < 0) throw std::invalid_argument("a time-out must not be negative");
    std::lock_guard lock(mutex_);
    settings_.transferTimeout = seconds;
}

void FirebaseStorage::SetOperationTimeout(int seconds) {
    if (seconds < 0) throw std::invalid_argument("a time-out must not be negative");
    std::lock_guard lock(mutex_);
    settings_.operationTimeout = seconds;
}

FirebaseStorage::Settings FirebaseStorage::CurrentSettings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

// With no user, the result is a faulted task rather than a throw, so it takes the same way as a
// failed token request, and TokenFailure passes its StorageException on unchanged.
async::SdkTask<std::string> FirebaseStorage::SignedInUserToken() const {
    auto user = auth::FirebaseAuth::GetAuth(appName_)->CurrentUser();
    if (!user) {
        return async::SdkTask<std::string>::FromException(
            StorageException(StorageError::NOT_AUTHENTICATED, 0, "No user is signed in."));
    }
    return user->TokenAsync(false);
}

void FirebaseStorage::Reset() {
    std::lock_guard lock(mutex_);
    settings_ = Settings{};
    callLog_.Clear();
}

// Instances are reset in place and stay registered, so references held elsewhere remain usable.
// The registry's lock is taken before each instance's lock; code holding an instance's lock must
// not call into the registry, or the two could deadlock.
void FirebaseStorage::ResetForTests() {
    auto& registry = Instances();
    std::lock_guard lock(registry.mutex);
    registry.address.clear();
    for (auto& entry : registry.instances) entry.second->Reset();
}

}  // namespace firebase::storage

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_FIREBASESTORAGE{"FirebaseStorage",
                                                    [] { firebase::storage::FirebaseStorage::ResetForTests(); }};
}  // namespace
