/*
 * Downloads asset bundles into a disk cache keyed by address and version, and completes the
 * requests from a frame hook. Send registers a request with the process-wide BundleDownloads,
 * which joins it to a running BundleDownloadJob or starts one: a background read when the file
 * exists, otherwise a transfer through DownloadHandlerBundleCache. Process picks up finished
 * reads, turns to the network when a read failed, then copies each job's outcome into its waiting
 * requests and runs their handlers. The read result crosses threads under the job's mutex; the
 * request and job lists have no lock and rely on main-thread use.
 */
#include "platform/engine/bundles/BundleDownloadRequest.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>

#include "platform/base/AtomicFile.h"
#include "platform/base/StringUtils.h"
#include "platform/engine/FrameHooks.h"
#include "platform/engine/Log.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/Time.h"
#include "platform/engine/bundles/AssetBundle.h"
#include "platform/engine/bundles/AssetBundleRegistry.h"
#include "platform/engine/bundles/BundleArchive.h"
#include "platform/engine/bundles/BundleCache.h"
#include "platform/engine/http/DownloadHandler.h"

namespace engine {
namespace detail {
namespace {

constexpr const char* CACHE_WRITE_FAILED = "cannot write to the bundle cache";

// Streams a 2xx body to a temporary file beside the version's file; at the end checks it and
// only then moves it into place. Runs on the transfer thread; the main thread takes the contents
// after the request has completed.
class DownloadHandlerBundleCache final : public IDownloadHandler {
public:
    DownloadHandlerBundleCache(std::filesystem::path file, std::uint32_t crc) : file_(std::move(file)), crc_(crc) {}

    // A 2xx answer gets a writer; for any other, accept_ stays false and the body is discarded. If
    // the length or the writer fails, accept_ is true while writer_ is empty, which is how OnData
    // knows to refuse the body.
    void OnResponseStart(long status, std::int64_t contentLength) override {
        writer_.reset();
        received_ = 0;
        accept_ = status >= 200 && status < 300;
        if (!accept_) return;
        // A negative length passes this test, and OnData then limits the body by counting.
        if (contentLength > static_cast<std::int64_t>(BundleArchive::MAX_FILE_BYTES)) {
            failure_ = "the bundle is larger than a bundle may be";
            return;
        }
        auto writer = base::AtomicFileWriter::Create(file_, {.createFolders = true});
        if (!writer) {
            failure_ = CACHE_WRITE_FAILED;
            return;
        }
        writer_.emplace(std::move(writer).Value());
    }

    bool OnData(const std::uint8_t* data, std::size_t size) override {
        if (!accept_) return true;  // an error body: the status tells the story
        if (!writer_) return false;
        // Counts real bytes, since the announced length may be absent or wrong. Tested before the
        // write, so the temporary file never grows past the limit; exactly MAX_FILE_BYTES still
        // passes.
        if (received_ + size > BundleArchive::MAX_FILE_BYTES) {
            failure_ = "the bundle is larger than a bundle may be";
            return false;
        }
        if (!writer_->Write(std::as_bytes(std::span(data, size)))) {
            failure_ = CACHE_WRITE_FAILED;
            return false;
        }
        received_ += size;
        return true;
    }

    // The order is check, commit, publish: the file is verified under its temporary name, so a bad
    // one never takes the version's place. Returning true for a non-2xx or incomplete transfer
    // means that this handler adds no error of its own; OnHttpDone judges those by error kind and
    // status.
    bool OnTransferEnd(bool received) override {
        if (!accept_ || !received) {
            writer_.reset();
            return true;
        }
        if (!writer_) {
            if (failure_.empty()) failure_ = CACHE_WRITE_FAILED;
            return false;
        }
        // Reading the file back covers the write as well as the transfer, and yields the contents
        // that BundleOf later uses without another read.
        auto contents = BundleArchive::ReadFile(writer_->TemporaryPath(), crc_);
        if (!contents) {
            writer_.reset();
            failure_ = "the downloaded bundle was refused: " + contents.Error();
            return false;
        }
        const base::Status stored = writer_->Commit();
        writer_.reset();
        if (!stored) {
            failure_ = "cannot store the bundle in the cache";
            return false;
        }
        // Set only after the commit succeeded, so OnHttpDone can take its presence as proof that
        // the file was stored.
        contents_ = std::move(contents).Value();
        return true;
    }

    std::string FailureText() const override { return failure_.empty() ? "download handler failed" : failure_; }

    // Main thread, once the request has completed.
    std::optional<BundleContents> TakeContents() { return std::exchange(contents_, std::nullopt); }

private:
    std::filesystem::path file_;
    std::uint32_t crc_;
    bool accept_ = false;
    // Dropped without a commit, it removes its temporary file.
    std::optional<base::AtomicFileWriter> writer_;
    std::uint64_t received_ = 0;
    std::string failure_;
    std::optional<BundleContents> contents_;
};

// A version's folder holds its bundle file and nothing else: anything beside it is left over
// from a download that was cut short.
void RemoveTemporaryFiles(const std::filesystem::path& folder) {
    // Errors are not reported: a missing folder, normal for a first download, simply leaves
    // nothing to remove.
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        if (it->path().filename() != BundleCache::FILE_NAME) {
            // A separate error code, so that one file that cannot be removed does not end the loop
            // through ec.
            std::error_code removeError;
            std::filesystem::remove(it->path(), removeError);
        }
    }
}

}  // namespace

// One transfer (or cache read) of a key, shared by the requests that asked for it.
struct BundleDownloadJob {
    // Reading goes to Done when the cached file is good or nobody waits any more, otherwise to
    // Downloading. EndJob sets Done and takes the job out of running_ in the same step.
    enum class Stage { Reading, Downloading, Done };

    std::string key;
    std::string url;
    Hash128 version;
    // The first request's check value; requests that join are compared with fileCrc in Finish.
    std::uint32_t crc = 0;
    std::filesystem::path file;
    HttpHeaderList headers;
    int timeoutSeconds = 0;
    Stage stage = Stage::Reading;
    // Requests attached to the job: Send raises it, Detach lowers it. At zero, Send starts a new
    // job for the key instead of joining this one.
    int waiting = 0;

    // The cache read, worker to main thread.
    std::mutex mutex;
    // Guarded by mutex together with readResult. The worker sets it last and leaves the result
    // alone afterwards, so Process, having seen true, reads readResult without the lock.
    bool readDone = false;
    base::Result<BundleContents> readResult = base::Fail("not read yet");

    // Null unless the job went to the network; a waiting request then reports no progress and no
    // bytes.
    std::shared_ptr<HttpRequest> http;
    std::shared_ptr<DownloadHandlerBundleCache> handler;

    // The outcome, once Done.
    bool fromCache = false;
    long responseCode = 0;
    HttpErrorKind errorKind = HttpErrorKind::None;
    std::string error;
    std::uint64_t downloadedBytes = 0;
    // CRC-32 of the stored file, for requests that joined with a check value of their own.
    std::uint32_t fileCrc = 0;
    // Used up by the first request that loads the bundle.
    std::optional<BundleContents> contents;
    // The bundle made from the contents, shared with later requests while it stays loaded.
    std::shared_ptr<AssetBundle> bundle;
};

// Every running download of the process. Never destroyed: requests and transfers may still be
// around when the process ends.
class BundleDownloads {
public:
    static BundleDownloads& Shared() {
        static BundleDownloads* downloads = new BundleDownloads();
        return *downloads;
    }

    void Send(const std::shared_ptr<BundleDownloadRequest>& request);
    // Lets go of the request's download; the last one to go stops the transfer.
    void Detach(BundleDownloadRequest& request);
    // Stores the current frame number, so that Process runs the handler in a later frame and not
    // inside the OnCompleted call.
    void QueueLate(std::shared_ptr<BundleDownloadRequest> request, BundleDownloadRequest::Completion completion) {
        late_.push_back(Late{std::move(request), std::move(completion), Time::frameCount()});
    }
    void Process();

private:
    struct Late {
        std::shared_ptr<BundleDownloadRequest> request;
        BundleDownloadRequest::Completion completion;
        int frame = 0;
    };
    struct Waiting {
        std::shared_ptr<BundleDownloadRequest> request;
        // Reads null once the engine the request was sent in is gone.
        Ref<AssetBundleRegistry> engineMark;
    };

    BundleDownloads() {
        // The hook holds a bare this, which stays valid because Shared never deletes the object.
        AddFrameHook(FramePhase::AsyncCompletions, [this] { Process(); });
    }

    void StartRead(const std::shared_ptr<BundleDownloadJob>& job);
    void StartNetwork(const std::shared_ptr<BundleDownloadJob>& job);
    void OnHttpDone(const std::shared_ptr<BundleDownloadJob>& job);
    void EndJob(BundleDownloadJob& job);
    void Finish(BundleDownloadRequest& request);
    base::Result<std::shared_ptr<AssetBundle>> BundleOf(BundleDownloadJob& job);

    // Jobs being read or downloaded. The map keeps a job alive after its requests have gone, until
    // EndJob removes it or a newer job takes the key.
    std::map<std::string, std::shared_ptr<BundleDownloadJob>> running_;
    // Requests sent but not completed; the list keeps them alive even if the caller drops its
    // pointer.
    std::vector<Waiting> waiting_;
    std::vector<Late> late_;
};

// The request is queued before anything is checked, so refusals also end in Finish. One that
// returns without a job_ counts as ready from the next frame on, with its error already written
// here.
void BundleDownloads::Send(const std::shared_ptr<BundleDownloadRequest>& request) {
    BundleDownloadRequest& r = *request;
    r.startFrame_ = Time::frameCount();
    waiting_.push_back(Waiting{request, AssetBundleRegistry::Instance()});
    // Refusals complete like any other outcome: in phase 6 of a later frame.
    if (r.abortRequested_) return;
    if (!BundleDownloadRequest::IsAllowedAddress(r.url_)) {
        r.errorKind_ = HttpErrorKind::Transport;
        r.error_ = "refused: bundles are downloaded over https only (or http on a loopback address)";
        return;
    }
    if (!r.version_.isValid()) {
        r.errorKind_ = HttpErrorKind::Transport;
        r.error_ = "refused: the bundle version is not a valid 128-bit hash";
        return;
    }
    std::filesystem::path file = BundleCache::FileOf(r.url_, r.version_);
    // One download per address and version, whatever check values the requests bring.
    std::string key = file.string() + "\n" + r.url_;
    // Join a running download of the key, unless every request of it gave up (it is ending).
    auto running = running_.find(key);
    if (running != running_.end() && running->second->waiting > 0) {
        r.job_ = running->second;
        ++r.job_->waiting;
        return;
    }
    auto job = std::make_shared<BundleDownloadJob>();
    job->key = key;
    job->url = r.url_;
    job->version = r.version_;
    job->crc = r.crc_;
    job->file = std::move(file);
    job->headers = r.headers_;
    job->timeoutSeconds = r.timeoutSeconds_;
    job->waiting = 1;
    // An ending job may still hold the key and has to give way, hence insert_or_assign.
    running_.insert_or_assign(key, job);
    r.job_ = job;
    std::error_code ec;
    // An error from this check counts as no file and leads to a download.
    if (std::filesystem::is_regular_file(job->file, ec)) {
        StartRead(job);
    } else {
        StartNetwork(job);
    }
}

// The task shares ownership of the job, so the job outlives requests that give up meanwhile.
// Process polls readDone.
void BundleDownloads::StartRead(const std::shared_ptr<BundleDownloadJob>& job) {
    job->stage = BundleDownloadJob::Stage::Reading;
    RunInBackground([job] {
        // Read outside the lock, because the main thread takes the mutex while polling and must
        // not wait for a whole file.
        auto result = BundleArchive::ReadFile(job->file, job->crc);
        std::lock_guard lock(job->mutex);
        job->readResult = std::move(result);
        job->readDone = true;
    });
}

void BundleDownloads::StartNetwork(const std::shared_ptr<BundleDownloadJob>& job) {
    job->stage = BundleDownloadJob::Stage::Downloading;
    // One download per key at a time, so leftovers of an interrupted one can go.
    RemoveTemporaryFiles(job->file.parent_path());
    job->handler = std::make_shared<DownloadHandlerBundleCache>(job->file, job->crc);
    job->http = HttpRequest::Get(job->url);
    for (const auto& [name, value] : job->headers) job->http->SetRequestHeader(name, value);
    job->http->SetTimeout(job->timeoutSeconds);
    // A redirect could lead a plain-http download off the loopback address.
    if (job->url.rfind("https://", 0) != 0) job->http->SetRedirectLimit(0);
    job->http->SetDownloadHandler(job->handler);
    // The job owns the HTTP request, which holds this callback; a shared pointer here would close
    // a cycle that could keep both alive. If the job is already gone, the completion is ignored.
    std::weak_ptr<BundleDownloadJob> weak = job;
    job->http->OnCompleted([this, weak](HttpRequest&) {
        if (auto job = weak.lock()) OnHttpDone(job);
    });
    job->http->Send();
}

// Success needs no error from HttpRequest, a 2xx status and contents from the handler. An error
// that HttpRequest reported keeps its kind and text.
void BundleDownloads::OnHttpDone(const std::shared_ptr<BundleDownloadJob>& job) {
    HttpRequest& http = *job->http;
    job->responseCode = http.ResponseCode();
    job->errorKind = http.ErrorKind();
    job->error = http.Error();
    job->downloadedBytes = http.DownloadedBytes();
    // A 304 without an error kind, for example, becomes Transport with "unexpected answer status
    // 304".
    if (job->errorKind == HttpErrorKind::None && (job->responseCode < 200 || job->responseCode >= 300)) {
        job->errorKind = HttpErrorKind::Transport;
        job->error = "unexpected answer status " + std::to_string(job->responseCode);
    }
    if (job->errorKind == HttpErrorKind::None) {
        job->contents = job->handler->TakeContents();
        if (job->contents) {
            job->fileCrc = job->contents->crc;
        } else {
            job->errorKind = HttpErrorKind::Transport;
            job->error = "the bundle was not stored";
        }
    }
    EndJob(*job);
    // Delivers at once, though requests sent in this same frame are still held back by
    // startFrame_.
    Process();
}

// Frees the key, so a later Send starts a new job. Callers hold their own shared_ptr, since the
// erase may release the map's.
void BundleDownloads::EndJob(BundleDownloadJob& job) {
    job.stage = BundleDownloadJob::Stage::Done;
    auto it = running_.find(job.key);
    // A newer job may have taken the key; erasing by key alone would drop that running job.
    if (it != running_.end() && it->second.get() == &job) running_.erase(it);
}

// The first call turns the contents into a bundle and remembers it; later calls return the same
// one while it is loaded.
base::Result<std::shared_ptr<AssetBundle>> BundleDownloads::BundleOf(BundleDownloadJob& job) {
    if (job.bundle && job.bundle->isLoaded()) return job.bundle;
    // Unloaded since another request of this download took it: read the stored file again.
    base::Result<BundleContents> contents = job.contents
                                                ? base::Result<BundleContents>(*std::exchange(job.contents, std::nullopt))
                                                : BundleArchive::ReadFile(job.file, job.crc);
    auto adopted = AssetBundleRegistry::Instance()->Adopt(std::move(contents), "a download");
    // A failed adoption clears the remembered bundle, so the next request tries again.
    job.bundle = adopted.ValueOr(nullptr);
    return adopted;
}

void BundleDownloads::Detach(BundleDownloadRequest& request) {
    // Emptying job_ first makes a second call do nothing: Abort detaches at once and Finish calls
    // this again later, yet the count drops once.
    auto job = std::exchange(request.job_, nullptr);
    if (!job) return;
    // With two requests, the first to leave takes waiting from 2 to 1 and the transfer goes on;
    // the second takes it to 0 and stops it. A background read is not interrupted.
    if (--job->waiting <= 0 && job->stage == BundleDownloadJob::Stage::Downloading && job->http) job->http->Abort();
}

// Handles an aborted request, one with a job whose outcome is copied, and one without a job, where
// Send has already stored the refusal.
void BundleDownloads::Finish(BundleDownloadRequest& r) {
    // Abort wins even if the job has succeeded in the meantime.
    if (r.abortRequested_) {
        Detach(r);
        r.responseCode_ = 0;
        r.errorKind_ = HttpErrorKind::Aborted;
        r.error_ = "aborted";
    } else if (auto job = r.job_) {
        r.responseCode_ = job->responseCode;
        r.errorKind_ = job->errorKind;
        r.error_ = job->error;
        r.fromCache_ = job->fromCache;
        r.downloadedBytes_ = job->downloadedBytes;
        // The job was checked with the first request's crc only. If that was 0, this one is 5 and
        // the file has 9, this request alone fails and the stored file stays.
        if (r.errorKind_ == HttpErrorKind::None && r.crc_ != 0 && r.crc_ != job->fileCrc) {
            r.errorKind_ = HttpErrorKind::Transport;
            r.error_ = "the downloaded bundle was refused: CRC mismatch: expected " + std::to_string(r.crc_) + ", the file has " +
                       std::to_string(job->fileCrc);
        }
        // For EnsureCached loadBundle_ is false, and the contents stay in the job for a request
        // that does load.
        if (r.errorKind_ == HttpErrorKind::None && r.loadBundle_) {
            auto bundle = BundleOf(*job);
            if (bundle) {
                r.bundle_ = std::move(bundle).Value();
            } else {
                r.errorKind_ = HttpErrorKind::Transport;
                r.error_ = bundle.Error();
            }
        }
        Detach(r);
    }
    // Set before the handlers run, so they see a finished request and an OnCompleted from inside
    // one goes to the late queue.
    r.done_ = true;
    // Running from a local list releases what the handlers captured once they have run, even if
    // the caller keeps the request.
    auto completions = std::move(r.completions_);
    r.completions_.clear();
    for (auto& c : completions) {
        if (!c.owner.IsAlive() || !c.handler) continue;
        SafeCall("BundleDownloadRequest", "completion handler", [&] { c.handler(r); });
    }
}

// Works from cause to effect: finished reads, then the requests they make ready, then late
// handlers. Handlers may send or add to the lists meanwhile, so each part loops over a list of its
// own.
void BundleDownloads::Process() {
    const int frame = Time::frameCount();

    // Collected first because EndJob erases from running_, which would upset a loop over the map.
    std::vector<std::shared_ptr<BundleDownloadJob>> reading;
    for (auto& [key, job] : running_) {
        if (job->stage == BundleDownloadJob::Stage::Reading) reading.push_back(job);
    }
    for (auto& job : reading) {
        {
            std::lock_guard lock(job->mutex);
            if (!job->readDone) continue;
        }
        if (job->readResult) {
            job->contents = std::move(job->readResult).Value();
            job->fileCrc = job->contents->crc;
            job->fromCache = true;
            EndJob(*job);
            continue;
        }
        Log::Warning("[BundleCache] a cached bundle failed its check and was removed: " + job->readResult.Error());
        std::error_code ec;
        // While the file exists, later sends would try it first. If the removal fails, the
        // download goes ahead regardless.
        std::filesystem::remove(job->file, ec);
        if (job->waiting > 0) {
            StartNetwork(job);
        } else {
            // Everyone gave up during the read, so no transfer is started.
            job->errorKind = HttpErrorKind::Aborted;
            job->error = "aborted";
            EndJob(*job);
        }
    }

    auto waiting = waiting_;
    for (auto& w : waiting) {
        BundleDownloadRequest& r = *w.request;
        bool ready = false;
        if (!w.engineMark) {
            ready = true;  // its engine is gone: drop it without calling anyone
        } else if (r.startFrame_ < frame) {
            // No job means that Send refused the request or an abort released it. A request sent
            // in frame 10 completes in frame 11 at the earliest.
            ready = r.abortRequested_ || !r.job_ || r.job_->stage == BundleDownloadJob::Stage::Done;
        }
        if (!ready) continue;
        // Matched by pointer, as positions in waiting_ may have shifted since the copy was made.
        std::erase_if(waiting_, [&](const Waiting& x) { return x.request == w.request; });
        if (!w.engineMark) {
            // It still has to leave its job, or the count would never reach zero and the transfer
            // would run on for nobody.
            Detach(r);
            continue;
        }
        Finish(r);
    }

    // Moved out before any runs, since a handler may add to late_ and invalidate the iterators.
    std::vector<Late> due;
    for (auto it = late_.begin(); it != late_.end();) {
        if (it->frame < frame) {
            due.push_back(std::move(*it));
            it = late_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& late : due) {
        if (!late.completion.owner.IsAlive() || !late.completion.handler) continue;
        SafeCall("BundleDownloadRequest", "completion handler", [&] { late.completion.handler(*late.request); });
    }
}

}  // namespace detail

// --- BundleDownloadRequest ------------------------------------------------------------------

using detail::BundleDownloads;

BundleDownloadRequest::BundleDownloadRequest(std::string url, Hash128 version, std::uint32_t crc, bool loadBundle)
    : url_(std::move(url)), version_(version), crc_(crc), loadBundle_(loadBundle) {}

BundleDownloadRequest::~BundleDownloadRequest() = default;

std::shared_ptr<BundleDownloadRequest> BundleDownloadRequest::Get(std::string url, Hash128 version, std::uint32_t crc) {
    // Plain new, because make_shared cannot reach the private constructor. The shared_ptr is what
    // shared_from_this needs in Send and OnCompleted.
    return std::shared_ptr<BundleDownloadRequest>(new BundleDownloadRequest(std::move(url), version, crc, true));
}

std::shared_ptr<BundleDownloadRequest> BundleDownloadRequest::EnsureCached(std::string url, Hash128 version, std::uint32_t crc) {
    return std::shared_ptr<BundleDownloadRequest>(new BundleDownloadRequest(std::move(url), version, crc, false));
}

bool BundleDownloadRequest::IsAllowedAddress(std::string_view url) {
    auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) return false;
    const std::string scheme = base::ToLower(url.substr(0, schemeEnd));
    std::string_view rest = url.substr(schemeEnd + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty()) return false;
    if (scheme == "https") return true;
    if (scheme != "http") return false;
    // The host is what follows the last '@' ("http://127.0.0.1@example.com/" is example.com).
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string host;
    // Brackets mark an IPv6 address, whose own colons would otherwise be taken for the start of
    // the port.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = std::string(authority.substr(1, close - 1));
        in6_addr v6{};
        return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
    }
    host = std::string(authority.substr(0, authority.find(':')));
    in_addr v4{};
    return ::inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

void BundleDownloadRequest::CheckNotSent() const {
    if (sent_) throw std::logic_error("the bundle download request has already been sent");
}

// Names are compared without case and the last value wins. All checks come before headers_
// changes, so a refused call leaves the list as it was.
void BundleDownloadRequest::SetRequestHeader(std::string name, std::string value) {
    CheckNotSent();
    // Checked here rather than when the transfer starts, which is in a later frame.
    auto tokenChar = [](unsigned char c) {
        return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    };
    if (name.empty() || !std::all_of(name.begin(), name.end(), tokenChar)) throw std::invalid_argument("invalid header name");
    // The explicit length 3 makes the zero byte part of the set. A line break in a value could
    // start another header.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw std::invalid_argument("invalid header value");
    for (auto& [n, v] : headers_) {
        if (base::EqualsIgnoreCase(n, name)) {
            v = std::move(value);
            return;
        }
    }
    headers_.emplace_back(std::move(name), std::move(value));
}

void BundleDownloadRequest::SetTimeout(int seconds) {
    CheckNotSent();
    if (seconds < 0) throw std::invalid_argument("a time-out cannot be negative");
    timeoutSeconds_ = seconds;
}

BundleDownloadRequest& BundleDownloadRequest::Send() {
    CheckNotSent();
    sent_ = true;
    BundleDownloads::Shared().Send(shared_from_this());
    return *this;
}

BundleDownloadRequest& BundleDownloadRequest::OnCompleted(CompletionHandler handler) {
    return OnCompleted(async::LifetimeToken(), std::move(handler));
}

BundleDownloadRequest& BundleDownloadRequest::OnCompleted(async::LifetimeToken owner, CompletionHandler handler) {
    // Finish will not run again for a done request, so its handler goes to the late queue, which
    // keeps the request alive until then.
    if (done_) {
        BundleDownloads::Shared().QueueLate(shared_from_this(), Completion{std::move(owner), std::move(handler)});
    } else {
        completions_.push_back(Completion{std::move(owner), std::move(handler)});
    }
    return *this;
}

// Sets the flag and leaves the job; Process completes the request. Before Send there is no job to
// leave, and Send then queues the request without checking address or cache.
void BundleDownloadRequest::Abort() {
    if (done_ || abortRequested_) return;
    // It completes in the next phase 6; the transfer stops now when nobody else waits for it.
    abortRequested_ = true;
    BundleDownloads::Shared().Detach(*this);
}

float BundleDownloadRequest::DownloadProgress() const {
    if (done_) return 1.f;
    // The job can be Done a little before the request is, while Finish is still to come.
    if (job_ && job_->http) return job_->stage == detail::BundleDownloadJob::Stage::Done ? 1.f : job_->http->DownloadProgress();
    return 0.f;
}

std::uint64_t BundleDownloadRequest::DownloadedBytes() const {
    // Finish has let go of the job by now, so its copy of the count answers; after an abort that
    // copy is 0.
    if (done_) return downloadedBytes_;
    if (job_ && job_->http) return job_->http->DownloadedBytes();
    return 0;
}

}  // namespace engine
