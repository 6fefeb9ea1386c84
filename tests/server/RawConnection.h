#pragma once
// A loopback connection that sends bytes exactly as given and reads whole answers: for the
// requests no HTTP client library would write (malformed heads, endless bodies).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/base/StringUtils.h"

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace servertest {

struct RawAnswer {
    int status = 0;  // 0: the connection ended (or timed out) without an answer
    std::string head;
    std::string body;
};

class RawConnection {
public:
    explicit RawConnection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd_);
            throw std::runtime_error("cannot connect to the server");
        }
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // False once the server no longer takes bytes.
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }

    // Sends pieces of a body until `count` went or the server answered or closed: a server that
    // refuses early is never made to wait for the rest. The number of pieces sent.
    size_t SendUntilAnswered(const std::function<std::string(size_t index)>& piece, size_t count) {
        size_t sent = 0;
        while (sent < count) {
            pollfd ready{fd_, POLLIN | POLLOUT, 0};
            if (::poll(&ready, 1, 10000) <= 0 || (ready.revents & (POLLIN | POLLERR | POLLHUP)) != 0) break;
            if (!Send(piece(sent))) break;
            ++sent;
        }
        return sent;
    }

    // The next final answer (interim 1xx answers are skipped).
    RawAnswer Read(int timeoutMs = 10000) {
        while (true) {
            auto end = buffer_.find("\r\n\r\n");
            if (end != std::string::npos) {
                RawAnswer answer;
                answer.head = buffer_.substr(0, end + 4);
                size_t length = 0;
                if (auto at = base::ToLower(answer.head).find("content-length:"); at != std::string::npos) {
                    length = std::strtoull(answer.head.c_str() + at + 15, nullptr, 10);
                }
                if (buffer_.size() >= end + 4 + length) {
                    answer.status = std::atoi(answer.head.c_str() + 9);
                    answer.body = buffer_.substr(end + 4, length);
                    buffer_.erase(0, end + 4 + length);
                    if (answer.status >= 100 && answer.status < 200) continue;
                    return answer;
                }
            }
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, timeoutMs) <= 0) return {};
            char chunk[65536];
            ssize_t got = ::recv(fd_, chunk, sizeof(chunk), 0);
            if (got <= 0) return {};
            buffer_.append(chunk, static_cast<size_t>(got));
        }
    }

    // Whether the server ended the connection (read end of stream within the time).
    bool Closed(int timeoutMs = 10000) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) <= 0) return false;
        char byte = 0;
        return ::recv(fd_, &byte, 1, MSG_PEEK) <= 0;
    }

private:
    int fd_ = -1;
    std::string buffer_;
};

}  // namespace servertest
