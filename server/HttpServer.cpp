/*
 * Serves HTTP/1.x over IPv4 with one reactor thread and a pool of workers. The reactor, in Run,
 * owns the epoll set and the connection table: it accepts, collects request heads without blocking
 * and sweeps time-outs. A finished head becomes a job, and a pool thread then owns that connection
 * while an Exchange reads the body, calls the handler and writes the answer with blocking waits.
 * The connection comes back through Return, either straight to epoll or by a queue and an eventfd
 * that wake the reactor. The phase says which side may touch a connection's fields, so it must
 * change before each handover.
 */
#include "HttpServer.h"

#include "Http.h"
#include "HttpParsing.h"
#include "Log.h"

#include "platform/base/StringUtils.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace studio {

// State of one client socket, shared by the table, queued jobs and the return queue. The
// descriptor closes when the last holder lets go, so its number cannot be reused while a thread
// still works with it.
struct HttpServer::Connection {
    // Waiting and Lingering connections belong to the reactor, which reads them and times them
    // out. A Busy one belongs to a pool thread, and the sweep leaves it alone.
    enum class Phase { Waiting, Busy, Lingering };

    explicit Connection(int descriptor) : fd(descriptor) {}
    ~Connection() { ::close(fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const int fd;
    std::string peerAddress;
    int peerPort = -1;
    std::string localAddress;
    int localPort = -1;
    // Received and not used yet: a head being read, or bytes that came after a request.
    std::string input;
    // Remembers how far the input was searched, so it is only valid while the input keeps the same
    // start. It is replaced whenever a head is erased from the front.
    http::HeadScanner scanner;
    // Written by the reactor, except when a pool thread gives an idle connection straight back
    // to epoll: that store releases the fields above to the reactor's next read.
    std::atomic<Phase> phase{Phase::Waiting};
    // Chooses between the head time-out and the idle time-out in the sweep. It is true once the
    // first byte of a request came and until the head goes to the pool.
    bool inHead = false;
    // When the idle wait, the head or the lingering began.
    Clock::time_point since;
};

namespace {

constexpr size_t READ_CHUNK = 65536;
// A lingering or head-reading connection gives the reactor back after this much, so that one
// fast sender cannot hold it.
constexpr size_t MAX_READ_PER_EVENT = 1 << 20;

std::string AddressText(const sockaddr_in& address) {
    // Zero-filled, so a conversion that fails gives an empty text instead of stray bytes.
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
    return text;
}

// Waits until the socket can be read or written; false on time-out or error.
bool WaitFor(int fd, short events, std::chrono::milliseconds timeout) {
    pollfd waiting{fd, events, 0};
    while (true) {
        int ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
        if (ready < 0 && errno == EINTR) continue;
        // An error or hang-up on the socket also counts as ready; the send or receive that follows
        // then reports it.
        return ready > 0;
    }
}

// Writes both pieces whole; false when the peer is gone or does not read within the time-out.
bool SendAll(int fd, std::string_view first, std::string_view second, std::chrono::milliseconds timeout) {
    while (!first.empty() || !second.empty()) {
        iovec pieces[2] = {{const_cast<char*>(first.data()), first.size()}, {const_cast<char*>(second.data()), second.size()}};
        msghdr message{};
        message.msg_iov = first.empty() ? pieces + 1 : pieces;
        // An exhausted first piece is left out of the message, so the write starts at the second.
        message.msg_iovlen = first.empty() ? 1 : 2;
        ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            // The time-out covers each wait for room, not the whole send: a slow peer that keeps
            // reading is never cut off here.
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT, timeout)) continue;
            return false;
        }
        auto done = static_cast<size_t>(sent);
        // A short write can end inside either piece. With a first piece of 200 bytes and 300 sent,
        // 200 come off the first and 100 off the second; with 150 sent, the second stays whole.
        size_t fromFirst = std::min(done, first.size());
        first.remove_prefix(fromFirst);
        second.remove_prefix(done - fromFirst);
    }
    return true;
}

// Looks for a token in comma-separated header values, without regard to case. For "Upgrade, close"
// the pieces are "Upgrade" and " close", and the trim makes the second match "close".
bool HasToken(const std::vector<std::string_view>& values, std::string_view token) {
    for (std::string_view value : values) {
        while (!value.empty()) {
            auto comma = value.find(',');
            if (base::EqualsIgnoreCase(base::Trim(value.substr(0, comma)), token)) return true;
            // Without a comma the whole rest was just compared, so removing all of it ends the
            // loop.
            value.remove_prefix(comma == std::string_view::npos ? value.size() : comma + 1);
        }
    }
    return false;
}

// "close" wins even when "keep-alive" is sent beside it. Otherwise HTTP/1.1 keeps the connection
// by default, while HTTP/1.0 has to ask for it.
bool WantsKeepAlive(const http::RequestHead& head) {
    auto connection = head.Values("Connection");
    if (HasToken(connection, "close")) return false;
    return head.minorVersion >= 1 || HasToken(connection, "keep-alive");
}

// Whether a handler's header goes out: framing and connection are the server's, and no value breaks a line.
bool IsHandlerHeader(const std::string& name, const std::string& value) {
    if (base::EqualsIgnoreCase(name, "Content-Length") || base::EqualsIgnoreCase(name, "Transfer-Encoding") ||
        base::EqualsIgnoreCase(name, "Connection") || name.empty()) {
        return false;
    }
    auto breaks = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
    return std::none_of(name.begin(), name.end(), breaks) && std::none_of(value.begin(), value.end(), breaks);
}

}  // namespace

// One request on a connection, on a pool thread: the body, the handler and the answer.
class HttpServer::Exchange {
public:
    Exchange(HttpServer& server, Connection& connection) : server_(server), connection_(connection) {}
    ~Exchange() {
        // Only a stream that was set up may be ended, and the flag is set just after the set-up
        // succeeded.
        if (inflating_) ::inflateEnd(&inflater_);
    }
    // The zlib state points back to its own stream structure, so a copied exchange would not work.
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    After Run(size_t headEnd);
    // Answers a request that cannot be served, then lets the connection end.
    After Refuse(int status, std::string_view detail);

private:
    // Progress of the body, and its final outcome. Stopped means the receiver refused data, Lost
    // that the socket failed or timed out or that inflating could not start; every value but
    // Unread and Reading is final.
    enum class Body { Unread, Reading, Complete, TooLarge, Malformed, Stopped, Lost };
    using Sink = std::function<bool(std::string_view)>;

    Body Pump(const Sink& sink);
    // Frames and decodes bytes of the body as they came; `used` tells how many belonged to it.
    Body Take(std::string_view bytes, size_t& used, const Sink& sink);
    Body Decode(std::string_view data, const Sink& sink);
    Body Finish();
    After RefuseBody(Body body);
    void Invoke(const httplib::Request& req, httplib::Response& res, const std::function<void()>& handler);
    bool Write(httplib::Response& res, bool headOnly, bool keepAlive);

    HttpServer& server_;
    Connection& connection_;
    http::BodyFraming framing_;
    uint64_t limit_ = 0;
    uint64_t lengthLeft_ = 0;
    // Bytes of a chunked body as received, chunk framing included; bodies with a plain length do
    // not count here.
    uint64_t wireBytes_ = 0;
    // Bytes handed on after inflating, which is what the limit is measured against.
    uint64_t decodedBytes_ = 0;
    http::ChunkedDecoder chunked_;
    // Zeroed, because zlib reads the allocator fields on set-up and takes null as its default
    // allocator.
    z_stream inflater_{};
    bool inflating_ = false;
    // Set when the compressed stream reached its own end, which can come before the framing of the
    // body ends.
    bool inflated_ = false;
    bool continued_ = false;
    Body body_ = Body::Unread;
    // Left uninitialised: filling them on every request would cost more than the request.
    std::array<char, READ_CHUNK> wire_;
    std::array<char, 16384> decoded_;
};

// Parses the head, picks the route, reads the body and runs the handler, then decides what becomes
// of the connection. A plain handler gets the body complete in memory; a reader handler pulls it
// through Pump while it runs.
HttpServer::After HttpServer::Exchange::Run(size_t headEnd) {
    http::RequestHead head;
    auto parsed = http::ParseRequestHead(std::string_view(connection_.input).substr(0, headEnd), head);
    // The parsed head holds its own strings, so its bytes can go now. What stays in the input is
    // the start of the body or a following request, and the scanner has to begin anew for it.
    connection_.input.erase(0, headEnd);
    connection_.scanner = http::HeadScanner{};
    if (parsed.kind != http::HeadResult::Kind::Complete) return Refuse(parsed.status ? parsed.status : 400, parsed.detail);
    auto framing = http::ReadFraming(head);
    if (framing.status != 0) return Refuse(framing.status, framing.detail);
    framing_ = framing.framing;
    lengthLeft_ = framing_.length;
    bool keepAlive = WantsKeepAlive(head);
    // With no body to wait for, Pump returns at once and the keep-alive test below passes.
    if (framing_.kind == http::BodyFraming::Kind::None) body_ = Body::Complete;

    httplib::Request req;
    req.method = head.method;
    req.path = head.path;
    req.target = head.target;
    req.version = head.minorVersion == 0 ? "HTTP/1.0" : "HTTP/1.1";
    // The fields are moved out of the head here, so whatever needs its headers, such as the
    // framing and the keep-alive choice, has to be read before this.
    for (auto& field : head.headers) req.headers.emplace(std::move(field.name), std::move(field.value));
    for (auto& [key, value] : http::ParseQuery(head.query)) req.params.emplace(std::move(key), std::move(value));
    req.remote_addr = connection_.peerAddress;
    req.remote_port = connection_.peerPort;
    req.local_addr = connection_.localAddress;
    req.local_port = connection_.localPort;

    const Router::Route* route =
        server_.router_.Find(req.method, req.path, framing_.kind != http::BodyFraming::Kind::None, req.matches);
    bool streamed = route != nullptr && route->reader;
    // Set before the first Pump, which checks a declared length against it.
    limit_ = streamed ? server_.options_.maxStreamedBody : server_.options_.maxBody;
    httplib::Response res;
    // The body is read even for an unknown path: the connection can then be kept after the 404,
    // since no body bytes are left on it.
    if (!streamed) {
        Body body = Pump([&](std::string_view data) {
            req.body.append(data);
            return true;
        });
        if (body != Body::Complete) return RefuseBody(body);
        if (route == nullptr) {
            http::SendError(res, 404, "not-found", "unknown path");
        } else {
            Invoke(req, res, [&] { route->handler(req, res); });
        }
    } else {
        httplib::ContentReader reader(
            [&](httplib::ContentReceiver receiver) {
                Body body = Pump([&](std::string_view data) { return receiver(data.data(), data.size()); });
                // The handler still runs after this and may set another status.
                if (body == Body::TooLarge) res.status = 413;
                return body == Body::Complete;
            },
            [](httplib::MultipartContentHeader, httplib::ContentReceiver) { return false; });
        Invoke(req, res, [&] { route->reader(req, res, reader); });
    }

    // The handler asked for no answer at all, so nothing is written.
    if (res.status == http::DROP_CONNECTION) return After::Close;
    // The status line needs a three-digit code, so a status outside that range goes out as 200.
    if (res.status < 100 || res.status > 999) res.status = 200;
    // Bytes of a body nobody read would be taken for the next request.
    keepAlive = keepAlive && body_ == Body::Complete && !server_.stopping_;
    bool written = Write(res, req.method == "HEAD", keepAlive);
    if (Log::Enabled(LogLevel::Debug)) {
        // Paths only: queries may carry download signatures, and headers and bodies carry tokens.
        Log::Debug(req.method + " " + req.path + " -> " + std::to_string(res.status));
    }
    if (!written) return After::Close;
    // A connection that is not kept lingers, so that the client can still read the answer while it
    // sends.
    return keepAlive ? After::KeepAlive : After::Linger;
}

HttpServer::After HttpServer::Exchange::Refuse(int status, std::string_view detail) {
    httplib::Response res;
    http::SendError(res, status, http::ErrorCode(status), detail);
    // The answer always says the connection closes, since the rest of the request was not read and
    // the next one cannot be found.
    if (!Write(res, false, false)) return After::Close;
    return After::Linger;
}

HttpServer::After HttpServer::Exchange::RefuseBody(Body body) {
    switch (body) {
        case Body::TooLarge:
            return Refuse(413, "body over " + std::to_string(limit_) + " bytes");
        case Body::Malformed:
            return Refuse(400, "body framing or coding malformed");
        default:
            // The peer is gone, the body was stopped or inflating could not start: the connection
            // closes without an answer.
            return After::Close;
    }
}

// Runs a handler and turns an exception into a 500. A content provider is called later, from
// Write, so its exceptions are not caught here but in Serve.
void HttpServer::Exchange::Invoke(const httplib::Request& req, httplib::Response& res, const std::function<void()>& handler) {
    std::string what;
    try {
        handler();
        return;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "unknown failure";
    }
    Log::Error("failure in " + req.method + " " + req.path + ": " + what);
    // Starts from a fresh response, so that headers or a provider set before the failure do not go
    // out with the error.
    res = httplib::Response();
    http::SendError(res, 500, "internal", "the server failed on this request");
}

// Reads the body from the buffered input and then from the socket, passing decoded data to the
// sink until the body ends or fails. The outcome is kept in body_, so a later call returns it
// without reading. If the sink throws, body_ stays Reading and the connection is not kept.
HttpServer::Exchange::Body HttpServer::Exchange::Pump(const Sink& sink) {
    if (body_ != Body::Unread && body_ != Body::Reading) return body_;
    // Checked before "100 Continue" goes out, so a client that waits for it is refused without
    // sending a body that is too large.
    if (framing_.kind == http::BodyFraming::Kind::Length && framing_.length > limit_) return body_ = Body::TooLarge;
    const int fd = connection_.fd;
    if (framing_.expectContinue && !continued_) {
        continued_ = true;
        if (!SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n", {}, server_.options_.ioTimeout)) return body_ = Body::Lost;
    }
    if (framing_.coding != http::BodyFraming::Coding::Identity && !inflating_) {
        // Gzip or zlib, told apart by the header.
        if (::inflateInit2(&inflater_, 15 + 32) != Z_OK) return body_ = Body::Lost;
        inflating_ = true;
    }
    body_ = Body::Reading;
    // Bytes that arrived together with the head come first; they are already off the socket. Only
    // the used part is erased, and the rest waits as the next request.
    if (!connection_.input.empty()) {
        size_t used = 0;
        body_ = Take(connection_.input, used, sink);
        connection_.input.erase(0, used);
    }
    while (body_ == Body::Reading) {
        ssize_t got = ::recv(fd, wire_.data(), wire_.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The socket is non-blocking, so the thread waits here. The time-out starts again
            // after each piece of data and bounds silence, not the whole body.
            if (!WaitFor(fd, POLLIN, server_.options_.ioTimeout)) return body_ = Body::Lost;
            continue;
        }
        // Zero means the client closed its side before the body was complete.
        if (got <= 0) return body_ = Body::Lost;
        std::string_view bytes(wire_.data(), static_cast<size_t>(got));
        size_t used = 0;
        body_ = Take(bytes, used, sink);
        // What follows the body belongs to the next request.
        if (used < bytes.size()) connection_.input.append(bytes.substr(used));
    }
    return body_;
}

// Strips the framing from one piece of input. With 10 bytes left of a plain length and 14 given,
// 10 are used and decoded and 4 are left for Pump to keep.
HttpServer::Exchange::Body HttpServer::Exchange::Take(std::string_view bytes, size_t& used, const Sink& sink) {
    if (framing_.kind == http::BodyFraming::Kind::Length) {
        used = static_cast<size_t>(std::min<uint64_t>(bytes.size(), lengthLeft_));
        lengthLeft_ -= used;
        Body body = Decode(bytes.substr(0, used), sink);
        if (body != Body::Reading) return body;
        return lengthLeft_ == 0 ? Finish() : Body::Reading;
    }
    Body body = Body::Reading;
    auto status = chunked_.Feed(bytes, used, [&](std::string_view data) {
        // The outcome is kept outside the callback, because the decoder only learns that it should
        // stop and not why.
        body = Decode(data, sink);
        return body == Body::Reading;
    });
    // Chunk framing may cost more than its data; it is bounded too.
    wireBytes_ += used;
    // With a limit of 1000 bytes, up to 67536 bytes may arrive on the wire. This stops a body sent
    // in tiny chunks, whose data alone would stay under the limit.
    if (wireBytes_ > 2 * limit_ + 65536) return Body::TooLarge;
    // Looked at before the decoder's status: a body that grew too large also stops the decoder,
    // and would otherwise be reported as malformed.
    if (body != Body::Reading) return body;
    switch (status) {
        case http::ChunkedDecoder::Status::Done:
            return Finish();
        case http::ChunkedDecoder::Status::More:
            return Body::Reading;
        default:
            return Body::Malformed;
    }
}

// Passes data on, inflated if the body is compressed, and counts it before the sink sees it.
// Reading means that more may follow; whether the body is complete is decided by the framing, in
// Finish.
HttpServer::Exchange::Body HttpServer::Exchange::Decode(std::string_view data, const Sink& sink) {
    if (data.empty()) return Body::Reading;
    if (!inflating_) {
        decodedBytes_ += data.size();
        if (decodedBytes_ > limit_) return Body::TooLarge;
        return sink(data) ? Body::Reading : Body::Stopped;
    }
    if (inflated_) return Body::Malformed;  // bytes after the end of the compressed stream
    inflater_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    inflater_.avail_in = static_cast<uInt>(data.size());
    while (true) {
        inflater_.next_out = reinterpret_cast<Bytef*>(decoded_.data());
        inflater_.avail_out = static_cast<uInt>(decoded_.size());
        int rc = ::inflate(&inflater_, Z_NO_FLUSH);
        size_t produced = decoded_.size() - inflater_.avail_out;
        // Z_BUF_ERROR only says that no progress was possible and is sorted out below; other
        // codes, including a request for a preset dictionary, end the body.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return Body::Malformed;
        if (produced > 0) {
            // Counted as it inflates: a small body that would inflate past the limit stops here.
            decodedBytes_ += produced;
            if (decodedBytes_ > limit_) return Body::TooLarge;
            if (!sink(std::string_view(decoded_.data(), produced))) return Body::Stopped;
        }
        if (rc == Z_STREAM_END) {
            inflated_ = true;
            // Input left over in the same piece is refused just like bytes that come in a later
            // one.
            return inflater_.avail_in == 0 ? Body::Reading : Body::Malformed;
        }
        // A full output buffer may mean that zlib still holds output, even with no input left, so
        // the loop goes round again. If nothing was pending, that round produces 0 bytes and
        // returns here.
        if (inflater_.avail_in == 0 && produced < decoded_.size()) return Body::Reading;
        if (rc == Z_BUF_ERROR && produced == 0) return Body::Malformed;
    }
}

HttpServer::Exchange::Body HttpServer::Exchange::Finish() {
    if (inflating_ && !inflated_) return Body::Malformed;  // the compressed stream was cut short
    return Body::Complete;
}

// Sends the answer and returns whether all of it went out. The length is announced before the
// body, so a provider that falls short can only be answered by closing the connection.
bool HttpServer::Exchange::Write(httplib::Response& res, bool headOnly, bool keepAlive) {
    bool provided = static_cast<bool>(res.content_provider_);
    // For a HEAD request this is still the length of the body that is left out.
    uint64_t length = provided ? res.content_length_ : res.body.size();
    std::string head;
    head.reserve(256);
    head += "HTTP/1.1 ";
    head += std::to_string(res.status);
    head += ' ';
    head += http::ReasonPhrase(res.status);
    head += "\r\n";
    for (const auto& [name, value] : res.headers) {
        if (!IsHandlerHeader(name, value)) continue;
        head += name;
        head += ": ";
        head += value;
        head += "\r\n";
    }
    head += "Content-Length: ";
    head += std::to_string(length);
    head += keepAlive ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
    const int fd = connection_.fd;
    const auto timeout = server_.options_.ioTimeout;
    // Head and body leave in one write: with the delay of small segments off, nothing waits.
    if (headOnly || !provided) return SendAll(fd, head, headOnly ? std::string_view() : std::string_view(res.body), timeout);
    if (!SendAll(fd, head, {}, timeout)) return false;
    uint64_t offset = 0;
    bool ok = true;
    httplib::DataSink sink;
    sink.write = [&](const char* data, size_t size) {
        // More than the announced length is never sent, as the client would read the surplus as
        // the next answer. With 100 announced, 90 sent and 20 offered, 10 go out.
        auto allowed = static_cast<size_t>(std::min<uint64_t>(size, length - offset));
        ok = ok && SendAll(fd, std::string_view(data, allowed), {}, timeout);
        offset += allowed;
        return ok;
    };
    sink.is_writable = [&] { return ok; };
    sink.done = [] {};
    while (ok && offset < length) {
        uint64_t before = offset;
        // A provider that returns true without writing anything would loop forever, so no progress
        // counts as failure.
        if (!res.content_provider_(static_cast<size_t>(offset), static_cast<size_t>(length - offset), sink) || offset == before) {
            ok = false;
        }
    }
    res.content_provider_success_ = ok;
    return ok;
}

HttpServer::HttpServer(const Router& router, HttpServerOptions options) : router_(router), options_(std::move(options)) {
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd_ < 0 || wakeFd_ < 0) throw std::runtime_error(std::string("cannot set up polling: ") + std::strerror(errno));
    // Each connection is a descriptor: keep room for the state, the files and the log.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        // A limit of 1024 descriptors leaves 896 for connections; at 128 or below, 16 are allowed.
        // The configured maximum is only ever lowered.
        size_t room = files.rlim_cur > 128 ? static_cast<size_t>(files.rlim_cur - 128) : 16;
        options_.maxConnections = std::min(options_.maxConnections, room);
    }
}

HttpServer::~HttpServer() {
    if (listenFd_ >= 0) ::close(listenFd_);
    ::close(epollFd_);
    ::close(wakeFd_);
}

// Returns the port listened on, or -1 on failure. The host must be a numeric IPv4 address, as
// names are not resolved.
int HttpServer::Bind(const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 1024) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    listenFd_ = fd;
    // Read back from the socket, so with port 0 the caller learns the port the system chose.
    return ntohs(address.sin_port);
}

// Runs the reactor on the calling thread until Stop, then ends the pool and closes the
// connections. False means that nothing was bound or polling could not start.
bool HttpServer::Run() {
    if (listenFd_ < 0) return false;
    // These two descriptors are watched without EPOLLONESHOT, so they keep reporting while
    // something is pending; connections have to be armed again after each event.
    auto watch = [this](int fd) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        return ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) == 0;
    };
    if (!watch(listenFd_) || !watch(wakeFd_)) return false;
    for (int i = 0; i < options_.threads; ++i) workers_.emplace_back([this] { Work(); });

    std::array<epoll_event, 64> events{};
    while (!stopping_) {
        // The wait is bounded so that time-outs are swept on a quiet server too. On a signal the
        // count is -1 and the loop below is skipped.
        int count = ::epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()), 250);
        for (int i = 0; i < count; ++i) {
            int fd = events[static_cast<size_t>(i)].data.fd;
            if (fd == listenFd_) {
                Accept();
            } else if (fd == wakeFd_) {
                uint64_t ignored = 0;
                // Emptied before the queue is taken: a connection returned after this raises a new
                // event, whereas emptying it afterwards could swallow that wake-up.
                while (::read(wakeFd_, &ignored, sizeof(ignored)) > 0) {}
                // Sets the connections up for their next phase, or removes them.
                TakeReturned();
            } else if (auto it = connections_.find(fd); it != connections_.end()) {
                // A copy, because handling the event may remove the table's entry and would
                // otherwise destroy the connection in use.
                ConnectionPtr connection = it->second;
                auto phase = connection->phase.load(std::memory_order_acquire);
                if (phase == Connection::Phase::Lingering) {
                    Discard(connection);
                } else if (phase == Connection::Phase::Waiting) {
                    ReadHead(connection);
                }
            }
        }
        SweepTimeouts();
    }

    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
    ::close(listenFd_);
    listenFd_ = -1;
    // Ends the exchanges still running: a body or a slow reader must not hold the stop.
    for (const auto& [fd, connection] : connections_) ::shutdown(fd, SHUT_RDWR);
    {
        std::lock_guard lock(jobsMutex_);
        // Set under the lock, so that a worker between its check and its wait cannot miss the
        // notification.
        poolStopping_ = true;
    }
    jobsReady_.notify_all();
    // Workers may still use connections and the return queue, so the containers are cleared only
    // after the join. Jobs not yet started are dropped unanswered.
    for (auto& worker : workers_) worker.join();
    workers_.clear();
    jobs_.clear();
    {
        std::lock_guard lock(returnedMutex_);
        returned_.clear();
    }
    connections_.clear();
    return true;
}

// Only raises the flag and wakes the reactor; the shutdown itself takes place in Run.
void HttpServer::Stop() {
    stopping_ = true;
    uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(wakeFd_, &one, sizeof(one));
}

void HttpServer::Accept() {
    while (true) {
        sockaddr_in peer{};
        socklen_t peerLength = sizeof(peer);
        int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) Log::Warning(std::string("accept failed: ") + std::strerror(errno));
            return;
        }
        if (connections_.size() >= options_.maxConnections) {
            ::close(fd);
            // Over the maximum the client is closed at once, without an answer, and the loop goes
            // on to empty the accept queue.
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        auto connection = std::make_shared<Connection>(fd);
        sockaddr_in local{};
        socklen_t localLength = sizeof(local);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength);
        connection->peerAddress = AddressText(peer);
        connection->peerPort = ntohs(peer.sin_port);
        connection->localAddress = AddressText(local);
        connection->localPort = ntohs(local.sin_port);
        connection->since = Clock::now();
        epoll_event event{};
        event.events = EPOLLIN | EPOLLONESHOT;
        event.data.fd = fd;
        // On failure the shared pointer is the only holder, so leaving this round closes the
        // socket.
        if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) != 0) continue;
        connections_.emplace(fd, std::move(connection));
    }
}

void HttpServer::ReadHead(const ConnectionPtr& connection) {
    // Feeds what arrives to the head scanner until the head is handed over or the socket is empty.
    Drain(connection, [&](std::string_view bytes) {
        if (!connection->inHead) {
            // The head's own time starts with its first byte.
            connection->inHead = true;
            connection->since = Clock::now();
        }
        connection->input.append(bytes);
        // Once handed to the pool the connection is the pool's until it comes back.
        return !ContinueHead(connection);
    });
}

// Reads what the socket holds, in pieces, and arms it again. When the callback returns false the
// connection has passed to the pool, and it must not be armed or touched here.
void HttpServer::Drain(const ConnectionPtr& connection, const std::function<bool(std::string_view)>& take) {
    std::array<char, 16384> buffer;
    size_t taken = 0;
    while (taken < MAX_READ_PER_EVENT) {
        ssize_t got = ::recv(connection->fd, buffer.data(), buffer.size(), 0);
        if (got > 0) {
            taken += static_cast<size_t>(got);
            if (!take(std::string_view(buffer.data(), static_cast<size_t>(got)))) return;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        return Remove(connection);  // closed by the client, or failed
    }
    // Also reached when the reading budget is used up: bytes still in the socket raise a new event
    // as soon as it is armed, after others had their turn.
    Arm(connection);
}

// Hands the connection to the pool once its head is complete or over a limit, and returns whether
// it did. Refusals go to the pool as well, because writing the answer may block.
bool HttpServer::ContinueHead(const ConnectionPtr& connection) {
    if (connection->input.empty()) return false;
    Job job{connection, 0, 0, {}};
    switch (connection->scanner.Scan(connection->input)) {
        case http::HeadScanner::Result::More:
            return false;
        case http::HeadScanner::Result::Complete:
            job.headEnd = connection->scanner.End();
            break;
        case http::HeadScanner::Result::LineTooLong:
            job.refusal = 414;
            job.detail = "request line too long";
            break;
        case http::HeadScanner::Result::TooLarge:
            job.refusal = 431;
            job.detail = "header fields too large";
            break;
    }
    // Both fields are set before the dispatch, since a worker may pick up the job and return the
    // connection at once.
    connection->phase = Connection::Phase::Busy;
    connection->inHead = false;
    Dispatch(std::move(job));
    return true;
}

// Reads and drops what a client still sends after its answer. Closing a socket with unread data
// can reset the connection and lose the answer before the client has read it.
void HttpServer::Discard(const ConnectionPtr& connection) {
    Drain(connection, [](std::string_view) { return true; });
}

// Each event disarms the descriptor, so it has to be armed again before the next one is reported.
// This is why a Busy connection raises none.
void HttpServer::Arm(const ConnectionPtr& connection) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLONESHOT;
    event.data.fd = connection->fd;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_MOD, connection->fd, &event) != 0) Remove(connection);
}

void HttpServer::Remove(const ConnectionPtr& connection) {
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, connection->fd, nullptr);
    connections_.erase(connection->fd);
}

void HttpServer::TakeReturned() {
    std::vector<std::pair<ConnectionPtr, After>> batch;
    {
        std::lock_guard lock(returnedMutex_);
        // Swapped out so that workers are not held up while the reactor handles the batch.
        batch.swap(returned_);
    }
    auto now = Clock::now();
    for (auto& [connection, after] : batch) {
        if (after == After::Close) {
            Remove(connection);
            continue;
        }
        connection->since = now;
        if (after == After::Linger) {
            connection->phase = Connection::Phase::Lingering;
            connection->input.clear();
            Arm(connection);
            continue;
        }
        connection->phase = Connection::Phase::Waiting;
        connection->inHead = !connection->input.empty();
        // A large head leaves a large buffer; an idle connection keeps little.
        if (connection->input.capacity() > 4096 && connection->input.size() < 1024) connection->input.shrink_to_fit();
        // Bytes of a following request may already hold its whole head, and the socket would raise
        // no event for them, so they are scanned before arming.
        if (!ContinueHead(connection)) Arm(connection);
    }
}

void HttpServer::SweepTimeouts() {
    auto now = Clock::now();
    if (now - lastSweep_ < std::chrono::milliseconds(250)) return;
    lastSweep_ = now;
    std::vector<ConnectionPtr> expired;
    // Expired connections are collected first, as removing one erases it from the table being
    // walked.
    for (const auto& [fd, connection] : connections_) {
        auto phase = connection->phase.load(std::memory_order_acquire);
        if (phase == Connection::Phase::Busy) continue;
        auto allowed = phase == Connection::Phase::Lingering ? options_.lingerTime
                       : connection->inHead                  ? options_.headTimeout
                                                             : options_.idleTimeout;
        if (now - connection->since > allowed) expired.push_back(connection);
    }
    for (const auto& connection : expired) Remove(connection);
}

// The lock also makes the connection's fields, written by the reactor, visible to the worker that
// takes the job.
void HttpServer::Dispatch(Job job) {
    {
        std::lock_guard lock(jobsMutex_);
        jobs_.push_back(std::move(job));
    }
    jobsReady_.notify_one();
}

void HttpServer::Work() {
    while (true) {
        Job job;
        {
            std::unique_lock lock(jobsMutex_);
            jobsReady_.wait(lock, [this] { return poolStopping_ || !jobs_.empty(); });
            if (poolStopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Called without the lock, so that other workers can take jobs meanwhile.
        Serve(job);
    }
}

void HttpServer::Serve(Job& job) {
    // Stays Close if the exchange throws, as part of an answer may already be out.
    After after = After::Close;
    try {
        Exchange exchange(*this, *job.connection);
        after = job.refusal != 0 ? exchange.Refuse(job.refusal, job.detail) : exchange.Run(job.headEnd);
    } catch (const std::exception& e) {
        Log::Error(std::string("connection failed: ") + e.what());
    }
    // The exchange is gone by now; it refers to the connection, which another thread may use from
    // here on.
    Return(std::move(job.connection), after);
}

// Gives a connection back from a pool thread. The table is the reactor's, so anything that needs
// removing, lingering or scanning goes through the queue instead.
void HttpServer::Return(ConnectionPtr connection, After after) {
    if (after == After::KeepAlive && connection->input.empty() && !stopping_) {
        // Nothing of a next request yet: back to waiting without a trip through the reactor.
        connection->since = Clock::now();
        connection->inHead = false;
        if (connection->input.capacity() > 4096) connection->input.shrink_to_fit();
        // From this store on the reactor may read the fields or time the connection out, so they
        // are written before it. The pointer held here keeps the descriptor open even if the sweep
        // removes the connection before it is armed.
        connection->phase.store(Connection::Phase::Waiting, std::memory_order_release);
        epoll_event event{};
        event.events = EPOLLIN | EPOLLONESHOT;
        event.data.fd = connection->fd;
        // Should that fail, the connection stays idle until the sweep ends it.
        ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, connection->fd, &event);
        return;
    }
    // The answer is out: the client reads it, then sees the end of the stream.
    if (after == After::Linger) ::shutdown(connection->fd, SHUT_WR);
    if (after == After::Close) ::shutdown(connection->fd, SHUT_RDWR);
    {
        std::lock_guard lock(returnedMutex_);
        returned_.emplace_back(std::move(connection), after);
    }
    uint64_t one = 1;
    // Several returns may add up in the eventfd before the reactor wakes; it takes the whole queue
    // at once, so one wake-up is enough.
    [[maybe_unused]] auto ignored = ::write(wakeFd_, &one, sizeof(one));
}

}  // namespace studio
