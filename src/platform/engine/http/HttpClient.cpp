/*
 * Moves a request from the main thread to a transfer thread and its result back. Start copies the
 * request into a Submission, Run picks it up, and Begin, Configure and the curl callbacks carry it
 * until Done either follows a redirect on the same Transfer or ends it through Finish. Finish
 * posts the result under the request's id, which DispatchCompletions looks up in inFlight_ to
 * complete the request. The two sides meet in two mutex-guarded queues, a stop flag, the Progress
 * atomics and the download handler. The thread must be joined before its Worker is destroyed.
 */
#include "platform/engine/http/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <string_view>

#include "platform/base/ResetRegistry.h"
#include "platform/base/StringUtils.h"
#include "platform/engine/FrameHooks.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"

namespace engine {
namespace {

// The transfer thread wakes at least this often even when curl has nothing due.
constexpr int POLL_MS = 1000;

const char* const ABORTED_TEXT = "Request aborted";
const char* const TIMEOUT_TEXT = "Request timeout";

// Two addresses share an origin when scheme, host and port all match; FollowRedirect compares them
// to decide whether the caller's headers may travel on.
struct Origin {
    bool valid = false;
    std::string scheme;
    std::string host;
    std::string port;
};

// Empty when the part is absent or cannot be read. curl allocates the text, so it is copied and
// then released with curl_free.
std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
    std::string value(text);
    curl_free(text);
    return value;
}

// Only absolute http and https addresses are valid.
Origin ParseOrigin(const std::string& address) {
    Origin origin;
    CURLU* url = curl_url();
    if (url == nullptr) return origin;
    if (curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK) {
        origin.scheme = base::ToLower(UrlPart(url, CURLUPART_SCHEME));
        origin.host = base::ToLower(UrlPart(url, CURLUPART_HOST));
        origin.port = UrlPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        origin.valid = (origin.scheme == "http" || origin.scheme == "https") && !origin.host.empty();
    }
    curl_url_cleanup(url);
    return origin;
}

// Other 3xx answers, such as 304, are delivered to the caller as ordinary responses.
bool IsRedirectStatus(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

// Everything the transfer thread owns.
struct HttpClient::Worker {
    // A copy of what the transfer needs, so the thread does not read the HttpRequest itself. The
    // handler and the progress counters are shared with it instead.
    struct Submission {
        std::uint64_t id = 0;
        std::string method;
        std::string url;
        HttpHeaderList headers;
        std::vector<std::uint8_t> body;
        int timeoutSeconds = 0;
        int redirectLimit = 0;
        std::shared_ptr<IDownloadHandler> handler;
        std::shared_ptr<HttpRequest::Progress> progress;
    };

    // One request from Begin to Finish, across all its redirects. A redirect rewrites the url, and
    // sometimes the method and body, inside request.
    struct Transfer {
        Submission request;
        CURL* easy = nullptr;
        curl_slist* headerList = nullptr;
        // Cleared by the first redirect to another origin and not set again, even if a later
        // redirect leads back.
        bool keepCallerHeaders = true;
        int redirects = 0;
        // Set once in Begin and kept across redirects, so the time-out covers the whole chain.
        std::chrono::steady_clock::time_point start;
        // The response being received.
        long status = 0;
        std::string statusLine;
        HttpHeaderList headers;
        bool redirecting = false;  // this response is a redirect that will be followed
        bool bodyStarted = false;
        bool handlerFailed = false;
        std::string handlerFailure;
        bool finished = false;
    };

    explicit Worker(HttpClient& owner) : client(owner), multi(curl_multi_init()) {}
    // Easy handles have to leave the multi handle before it is cleaned up.
    ~Worker() {
        for (auto& [id, t] : transfers) Release(*t);
        if (multi != nullptr) curl_multi_cleanup(multi);
    }

    void Submit(Submission submission) {
        {
            std::lock_guard lock(mutex);
            submissions.push_back(std::move(submission));
        }
        // Wakes the poll in Run, which could otherwise sleep for up to POLL_MS before seeing the
        // submission.
        curl_multi_wakeup(multi);
    }

    void Stop() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        curl_multi_wakeup(multi);
    }

    void Run();
    void Begin(Submission submission);
    CURLcode Configure(Transfer& t);
    // Configures the transfer and hands it to the multi handle, or fails it.
    void ConfigureAndAdd(Transfer& t);
    void Done(Transfer& t, CURLcode code);
    void FollowRedirect(Transfer& t, const std::string& location);
    void Finish(Transfer& t, HttpRequest::Result result);
    // Ends a transfer without asking curl for a status. Aborted and Transport report code 0; a
    // time-out keeps whatever status had been received.
    void Fail(Transfer& t, HttpErrorKind kind, std::string error) {
        HttpRequest::Result result;
        result.responseCode = kind == HttpErrorKind::Aborted || kind == HttpErrorKind::Transport ? 0 : t.status;
        result.errorKind = kind;
        result.error = std::move(error);
        Finish(t, std::move(result));
    }
    // The easy handle goes first because curl refers to the header list without copying it.
    // Nulling both pointers makes a second call harmless, as when Finish has released a transfer
    // that is destroyed later.
    void Release(Transfer& t) {
        if (t.easy != nullptr) {
            curl_multi_remove_handle(multi, t.easy);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        if (t.headerList != nullptr) {
            curl_slist_free_all(t.headerList);
            t.headerList = nullptr;
        }
    }

    // A throw from a download handler must never cross curl's C frames.
    template <class F>
    static bool Guard(Transfer& t, F&& call) {
        try {
            if (call()) return true;
            // FailureText is the handler's code too, so it is called inside the try.
            t.handlerFailure = t.request.handler->FailureText();
        } catch (...) {
            t.handlerFailure = "download handler failed: " + engine::ExceptionText(std::current_exception());
        }
        // Makes Done report the handler's text rather than curl's generic write error.
        t.handlerFailed = true;
        return false;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user);
    static size_t OnBody(char* data, size_t size, size_t count, void* user);

    HttpClient& client;
    // Used on the transfer thread, except for curl_multi_wakeup, which libcurl allows from any
    // thread.
    CURLM* multi;
    // Guards submissions and stop.
    std::mutex mutex;
    std::deque<Submission> submissions;
    bool stop = false;
    // Transfer thread only.
    std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers;
    // Ids of finished transfers. Run erases them after its loops, because erasing inside Finish
    // would destroy the Transfer its callers still use and invalidate the iterator walking the
    // map.
    std::vector<std::uint64_t> ended;
};

// curl calls this once per header line. The status line resets the collected headers, the other
// lines add to them, and the blank line decides what happens to the body.
size_t HttpClient::Worker::OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    std::string_view line(data, length);
    std::string_view trimmed = base::Trim(line);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response (after a 1xx, or the first one).
        t.statusLine = std::string(trimmed);
        t.headers.clear();
        t.status = 0;
        auto space = trimmed.find(' ');
        if (space != std::string_view::npos) {
            // For "HTTP/1.1 404 Not Found" the space is at index 8, so the three characters from
            // index 9 give 404. Text that is not a number leaves the status 0.
            std::string_view code = trimmed.substr(space + 1, 3);
            std::from_chars(code.data(), code.data() + code.size(), t.status);
        }
        return length;
    }
    if (trimmed.empty()) {
        if (t.status < 200) return length;  // an interim answer; the real one follows
        bool hasLocation = std::any_of(t.headers.begin(), t.headers.end(),
                                       [](const auto& h) { return base::EqualsIgnoreCase(h.first, "Location"); });
        // With a limit of 2, redirects is 0 and then 1 for the two that are followed; a third
        // finds 2 and is delivered as the final response. A limit of 0 follows none.
        t.redirecting = IsRedirectStatus(t.status) && hasLocation && t.redirects < t.request.redirectLimit;
        // bodyStarted keeps OnResponseStart to one call per transfer.
        if (!t.redirecting && !t.bodyStarted) {
            std::int64_t expected = -1;
            for (const auto& [name, value] : t.headers) {
                if (!base::EqualsIgnoreCase(name, "Content-Length")) continue;
                std::int64_t n = -1;
                auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
                // The whole value has to be a non-negative number: "12, 12" stops parsing at the
                // comma and is ignored, leaving -1 for unknown.
                if (ec == std::errc() && end == value.data() + value.size() && n >= 0) expected = n;
            }
            t.request.progress->expected.store(expected);
            t.bodyStarted = true;
            if (t.request.handler && !Guard(t, [&] {
                    t.request.handler->OnResponseStart(t.status, expected);
                    return true;
                })) {
                // Returning anything but the given length makes curl end the transfer with an
                // error, which brings it to Done.
                return 0;
            }
        }
        return length;
    }
    auto colon = trimmed.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        t.headers.emplace_back(std::string(base::Trim(trimmed.substr(0, colon))),
                               std::string(base::Trim(trimmed.substr(colon + 1))));
    }
    return length;
}

size_t HttpClient::Worker::OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    // Reported as consumed, so curl reads on to the end of the response and Done can then start
    // the next hop.
    if (t.redirecting) return length;  // the body of a redirect that is followed
    // Body bytes arrived before OnHeader announced a response: announce it now with an unknown
    // length, so the handler still sees OnResponseStart before OnData.
    if (!t.bodyStarted) {
        t.bodyStarted = true;
        if (t.request.handler && !Guard(t, [&] {
                t.request.handler->OnResponseStart(t.status, -1);
                return true;
            })) {
            return 0;
        }
    }
    // Counted before the handler sees the bytes, so that whoever the handler wakes reads them.
    t.request.progress->received.fetch_add(length);
    if (t.request.handler &&
        !Guard(t, [&] { return t.request.handler->OnData(reinterpret_cast<const std::uint8_t*>(data), length); })) {
        return 0;
    }
    return length;
}

// Each round takes the queued work, ends aborted transfers, lets curl progress, settles what curl
// has finished and then sleeps until there is more to do.
void HttpClient::Worker::Run() {
    for (;;) {
        std::deque<Submission> incoming;
        bool stopping;
        {
            std::lock_guard lock(mutex);
            // Swapped out so that the lock is not held while transfers are started, and the main
            // thread can submit meanwhile.
            incoming.swap(submissions);
            stopping = stop;
        }
        if (stopping) {
            for (auto& [id, t] : transfers) {
                try {
                    // Handlers are told of the failure, but no result is posted: Shutdown
                    // completes the requests itself once the thread has been joined.
                    if (t->request.handler) t->request.handler->OnTransferEnd(false);
                } catch (...) {}
                Release(*t);
            }
            transfers.clear();
            return;
        }
        for (auto& s : incoming) Begin(std::move(s));
        for (auto& [id, t] : transfers) {
            // Begin may already have finished some of these; the finished flag makes a second Fail
            // do nothing.
            if (t->request.progress->abort.load()) Fail(*t, HttpErrorKind::Aborted, ABORTED_TEXT);
        }
        for (auto id : ended) transfers.erase(id);
        ended.clear();

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            // Copied out first: Done may remove or clean up the easy handle, after which the
            // message is no longer valid.
            CURL* easy = message->easy_handle;
            CURLcode code = message->data.result;
            Transfer* t = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &t);
            if (t != nullptr) Done(*t, code);
        }
        for (auto id : ended) transfers.erase(id);
        ended.clear();
        // A wakeup sent while the thread was busy makes this poll return at once, so a submission
        // or abort arriving since the top of the loop is not left waiting.
        curl_multi_poll(multi, nullptr, 0, POLL_MS, nullptr);
    }
}

void HttpClient::Worker::Begin(Submission submission) {
    // On the heap because curl keeps the Transfer's address as callback data; it must not move
    // while the handle is in use.
    auto transfer = std::make_unique<Transfer>();
    Transfer& t = *transfer;
    t.request = std::move(submission);
    t.start = std::chrono::steady_clock::now();
    // Entered before anything can fail, since Finish leaves the id in ended for Run to erase from
    // this map.
    transfers.emplace(t.request.id, std::move(transfer));
    if (t.request.progress->abort.load()) {
        Fail(t, HttpErrorKind::Aborted, ABORTED_TEXT);
        return;
    }
    t.easy = curl_easy_init();
    if (t.easy == nullptr) {
        Fail(t, HttpErrorKind::Transport, "HTTP transfer could not be created");
        return;
    }
    ConfigureAndAdd(t);
}

void HttpClient::Worker::ConfigureAndAdd(Transfer& t) {
    CURLcode code = Configure(t);
    // The time-out code here comes from Configure, which returns it when redirects have used up
    // the allowed time before this hop could start.
    if (code != CURLE_OK) {
        Fail(t, code == CURLE_OPERATION_TIMEDOUT ? HttpErrorKind::Timeout : HttpErrorKind::Transport,
             code == CURLE_OPERATION_TIMEDOUT ? TIMEOUT_TEXT : curl_easy_strerror(code));
        return;
    }
    curl_multi_add_handle(multi, t.easy);
}

// Sets every option afresh, for the first hop and again after each redirect has reset the handle.
// The url and body pointers refer into t.request, which therefore must not change while the hop is
// running.
CURLcode HttpClient::Worker::Configure(Transfer& t) {
    CURL* easy = t.easy;
    const Submission& r = t.request;
    CURLcode code = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        // The first error sticks, and later options are skipped.
        if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_URL, r.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PRIVATE, static_cast<void*>(&t));
    set(CURLOPT_HEADERFUNCTION, &Worker::OnHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&t));
    set(CURLOPT_WRITEFUNCTION, &Worker::OnBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&t));
    set(CURLOPT_FOLLOWLOCATION, 0L);
    if (r.timeoutSeconds > 0) {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t.start);
        // What is left of the total: 10 seconds with 4200 ms already spent gives 10000 - 4200 =
        // 5800 ms.
        long remaining = static_cast<long>(r.timeoutSeconds) * 1000L - static_cast<long>(elapsed.count());
        // Zero must not reach curl, where it means no time-out at all.
        if (remaining <= 0) return CURLE_OPERATION_TIMEDOUT;
        set(CURLOPT_TIMEOUT_MS, remaining);
    }

    const bool hasBody = !r.body.empty();
    // Methods that carry a body send one even when it is empty, so the peer sees Content-Length: 0.
    const bool sendsBody = hasBody || r.method == "POST" || r.method == "PUT" || r.method == "PATCH";
    // Tested first, so a HEAD request sends no body even if one was set.
    if (r.method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (sendsBody) {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        set(CURLOPT_POSTFIELDS, hasBody ? reinterpret_cast<const char*>(r.body.data()) : "");
        // CURLOPT_POST would name the method POST. This replaces only the name, so a PUT, or a GET
        // with a body, goes out under its own.
        if (r.method != "POST") set(CURLOPT_CUSTOMREQUEST, r.method.c_str());
    } else if (r.method == "GET") {
        set(CURLOPT_HTTPGET, 1L);
    } else {
        set(CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }

    // Exactly the caller's headers: blank out what curl would add by itself.
    if (t.headerList != nullptr) {
        // A list left from the previous hop. The handle has been reset since, so curl no longer
        // refers to it.
        curl_slist_free_all(t.headerList);
        t.headerList = nullptr;
    }
    bool hasContentType = false;
    bool hasAccept = false;
    auto append = [&](const std::string& line) {
        // On failure curl returns null and leaves the old list intact, so t.headerList is kept for
        // Release to free.
        curl_slist* next = curl_slist_append(t.headerList, line.c_str());
        if (next == nullptr) {
            if (code == CURLE_OK) code = CURLE_OUT_OF_MEMORY;
            return;
        }
        t.headerList = next;
    };
    for (const auto& [name, value] : r.headers) {
        bool isContentType = base::EqualsIgnoreCase(name, "Content-Type");
        bool isAccept = base::EqualsIgnoreCase(name, "Accept");
        // After a change of origin only these two go along; an Authorization or Cookie header set
        // by the caller stays behind.
        if (!t.keepCallerHeaders && !isContentType && !isAccept) continue;
        hasContentType |= isContentType;
        hasAccept |= isAccept;
        // "Name;" is how curl sends a header with an empty value.
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    // A name with a colon and no value tells curl to leave out its own header of that name.
    if (!hasContentType) append("Content-Type:");
    if (!hasAccept) append("Accept:");
    // Otherwise curl may announce a larger body with Expect: 100-continue and hold it back for an
    // interim answer.
    append("Expect:");
    set(CURLOPT_HTTPHEADER, t.headerList);
    return code;
}

// Settles one finished hop. An abort wins even over a transfer that completed, then comes a
// redirect to follow, then the result.
void HttpClient::Worker::Done(Transfer& t, CURLcode code) {
    if (t.request.progress->abort.load()) {
        Fail(t, HttpErrorKind::Aborted, ABORTED_TEXT);
        return;
    }
    if (code == CURLE_OK && t.redirecting) {
        char* location = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
        if (location != nullptr) {
            // location points into the easy handle's memory. The string parameter makes a copy,
            // which is needed because FollowRedirect resets that handle.
            FollowRedirect(t, location);
            return;
        }
    }
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    HttpRequest::Result result;
    result.responseCode = status;
    // Tested before the curl code, since a refusing handler also makes curl report an error.
    if (t.handlerFailed) {
        result.errorKind = HttpErrorKind::Transport;
        result.error = t.handlerFailure;
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        result.errorKind = HttpErrorKind::Timeout;
        result.error = TIMEOUT_TEXT;
    } else if (code != CURLE_OK) {
        result.errorKind = HttpErrorKind::Transport;
        result.error = curl_easy_strerror(code);
    } else if (status >= 400) {
        // The body has reached the handler by now, so the text of an error response can still be
        // read.
        result.errorKind = HttpErrorKind::HttpStatus;
        result.error = t.statusLine.empty() ? "HTTP error " + std::to_string(status) : t.statusLine;
    }
    if (result.errorKind == HttpErrorKind::Transport) result.responseCode = 0;
    Finish(t, std::move(result));
}

void HttpClient::Worker::FollowRedirect(Transfer& t, const std::string& location) {
    Origin from = ParseOrigin(t.request.url);
    Origin to = ParseOrigin(location);
    if (!to.valid) {
        Fail(t, HttpErrorKind::Transport, "Redirect to an unsupported address");
        return;
    }
    if (from.scheme == "https" && to.scheme == "http") {
        Fail(t, HttpErrorKind::Transport, "Redirect from https to http refused");
        return;
    }
    // Compared with the hop just made, not with the first address of the chain.
    if (from.scheme != to.scheme || from.host != to.host || from.port != to.port) t.keepCallerHeaders = false;
    Submission& r = t.request;
    // A 303 turns every method but HEAD into GET, while 301 and 302 do so only for POST: a PUT
    // stays a PUT after 302 but becomes a GET after 303. 307 and 308 repeat method and body. This
    // has to run before t.status is cleared below.
    if (r.method != "HEAD" && (t.status == 303 || ((t.status == 301 || t.status == 302) && r.method == "POST"))) {
        r.method = "GET";
        r.body.clear();
    }
    r.url = location;
    ++t.redirects;
    t.status = 0;
    t.statusLine.clear();
    t.headers.clear();
    t.redirecting = false;
    // A finished handle starts again only after it has been taken out of the multi handle and
    // added back.
    curl_multi_remove_handle(multi, t.easy);
    // Drops the old hop's options, so that a POST turned into a GET does not keep its body
    // settings.
    curl_easy_reset(t.easy);
    ConfigureAndAdd(t);
}

void HttpClient::Worker::Finish(Transfer& t, HttpRequest::Result result) {
    // A transfer can be failed twice, by Begin and then by Run's abort check; only the first
    // result counts.
    if (t.finished) return;
    t.finished = true;
    // An HTTP error status still means that the whole response arrived.
    const bool received = result.errorKind == HttpErrorKind::None || result.errorKind == HttpErrorKind::HttpStatus;
    if (t.request.handler) {
        try {
            // Called before the result is posted, so the handler is done with the body by the time
            // the main thread reads it. A false answer matters only for a received transfer;
            // otherwise the earlier error stands.
            if (!t.request.handler->OnTransferEnd(received) && received) {
                result.errorKind = HttpErrorKind::Transport;
                result.error = t.request.handler->FailureText();
                result.responseCode = 0;
            }
        } catch (...) {
            if (received) {
                result.errorKind = HttpErrorKind::Transport;
                result.error = "download handler failed: " + engine::ExceptionText(std::current_exception());
                result.responseCode = 0;
            }
        }
    }
    result.headers = std::move(t.headers);
    Release(t);
    client.PostFinished({t.request.id, std::move(result)});
    ended.push_back(t.request.id);
}

// --- main-thread side ----------------------------------------------------------------------

HttpClient& HttpClient::Shared() {
    static HttpClient client;
    return client;
}

HttpClient::HttpClient() {
    // The transfer thread may log while the client is torn down at exit: build the log first
    // so that it outlives the client.
    Log::RemoveHook(0);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    AddFrameHook(FramePhase::AsyncCompletions, [this] { DispatchCompletions(); });
}

HttpClient::~HttpClient() { Shutdown(); }

void HttpClient::EnsureWorker() {
    if (worker_) return;
    // Created on demand, and again for the first request after a Shutdown.
    worker_ = std::make_unique<Worker>(*this);
    thread_ = std::thread([worker = worker_.get()] { worker->Run(); });
}

void HttpClient::Start(const std::shared_ptr<HttpRequest>& request) {
    const std::uint64_t id = nextId_++;
    request->id_ = id;
    inFlight_.emplace(id, request);
    if (request->abortBeforeSend_) {
        // Goes through the queue like any other result, so the completion handlers run from
        // DispatchCompletions and not inside Send. No thread is needed for it.
        PostFinished({id, {0, HttpErrorKind::Aborted, ABORTED_TEXT, {}}});
        return;
    }
    if (!ParseOrigin(request->url_).valid) {
        PostFinished({id, {0, HttpErrorKind::Transport, "Malformed or unsupported address", {}}});
        return;
    }
    EnsureWorker();
    Worker::Submission s;
    s.id = id;
    s.method = request->method_;
    s.url = request->url_;
    s.headers = request->requestHeaders_;
    s.body = request->body_;
    s.timeoutSeconds = request->timeoutSeconds_;
    s.redirectLimit = request->redirectLimit_;
    s.handler = request->downloadHandler_;
    s.progress = request->progress_;
    worker_->Submit(std::move(s));
}

void HttpClient::Wake() {
    if (worker_) curl_multi_wakeup(worker_->multi);
}

void HttpClient::PostFinished(Finished finished) {
    {
        std::lock_guard lock(mutex_);
        finished_.push_back(std::move(finished));
    }
    finishedReady_.notify_all();
}

void HttpClient::QueueLateCompletion(std::shared_ptr<HttpRequest> request, HttpRequest::Completion completion) {
    late_.push_back({std::move(request), std::move(completion)});
}

void HttpClient::AbortAll() {
    // Abort only raises flags and leaves inFlight_ alone, so walking the map here is fine.
    for (auto& [id, request] : inFlight_) request->Abort();
}

// The order matters: with the thread joined nothing can post any more, so clearing finished_ is
// final, and results not yet delivered end as Aborted too.
void HttpClient::Shutdown() {
    if (worker_) {
        worker_->Stop();
        if (thread_.joinable()) thread_.join();
        worker_.reset();
    }
    {
        std::lock_guard lock(mutex_);
        finished_.clear();
    }
    // Moved to a local first, so the member map is already empty while the requests are completed.
    auto inFlight = std::move(inFlight_);
    inFlight_.clear();
    late_.clear();
    for (auto& [id, request] : inFlight) request->Complete({0, HttpErrorKind::Aborted, ABORTED_TEXT, {}}, false);
}

bool HttpClient::WaitForCompletion(std::chrono::milliseconds maxWait) {
    // late_ belongs to the main thread and needs no lock; nothing would signal the condition for
    // it.
    if (!late_.empty()) return true;
    std::unique_lock lock(mutex_);
    return finishedReady_.wait_for(lock, maxWait, [this] { return !finished_.empty(); });
}

void HttpClient::DispatchCompletions() {
    {
        // Most frames finish nothing: they make no batch.
        std::lock_guard lock(mutex_);
        if (finished_.empty() && late_.empty()) return;
    }
    std::deque<Finished> batch;
    {
        std::lock_guard lock(mutex_);
        // Handlers run without the lock, because one that sends a request may come back to
        // PostFinished, which takes the same mutex. Results that arrive meanwhile wait for the
        // next call.
        batch.swap(finished_);
    }
    // Taken before any handler runs, so late completions queued by handlers are left for the next
    // call.
    auto late = std::move(late_);
    late_.clear();
    for (auto& f : batch) {
        auto it = inFlight_.find(f.id);
        if (it == inFlight_.end()) continue;
        auto request = std::move(it->second);
        // Removed before completing, so handlers see a count without this request; the local
        // pointer keeps it alive until Complete returns.
        inFlight_.erase(it);
        request->Complete(std::move(f.result), true);
    }
    for (auto& l : late) {
        if (!l.completion.owner.IsAlive()) continue;
        try {
            l.completion.handler(*l.request);
        } catch (...) {
            Log::Error("HTTP completion handler failed: " + engine::ExceptionText(std::current_exception()));
        }
    }
}

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_HTTPCLIENT{"HttpClient", [] { HttpClient::Shared().Shutdown(); }, base::ResetStage::Quiesce};
}  // namespace

}  // namespace engine
