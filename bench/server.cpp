// Load on the real studio server over loopback. Each client keeps one connection alive and asks
// for its own player's inventory again and again: an authenticated call, through the identity
// check and the state, as the game makes it. For 1, 8 and 32 clients it reports the throughput
// and the median, 99th-percentile and worst wait; then how long a new client waits for its
// first answer while 32 slow clients hold idle kept-alive connections.
//
//   build/release/server [--seconds S] [--strict]   (S: the time measured per client count, default 3)
//
// It exits 2 when a call gets no answer. Each goal is reported met or missed: one client's median
// under 1 ms, throughput not falling from 1 to 8 to 32 clients (5% allowed for noise), no wait of
// 32 clients over 100 ms, a new client answered within 100 ms beside 32 slow ones. Only with
// --strict does a missed goal exit 1: timings on a loaded machine (a CI run) are figures, not
// verdicts.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/StudioServer.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

double Milliseconds(SteadyClock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

// One kept-alive connection that sends the same request and reads whole answers.
class Client {
public:
    Client(int port, const std::string& idToken) {
        request_ =
            "GET /lumbra/v1/inventories HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Kelvo-Game-User-Id-Token: " + idToken + "\r\n\r\n";
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // One request and its whole answer; false when it was not a 200.
    bool Call() {
        if (!connected_ || ::send(fd_, request_.data(), request_.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request_.size())) {
            return false;
        }
        buffer_.clear();
        size_t headEnd = std::string::npos;
        size_t length = 0;
        while (headEnd == std::string::npos || buffer_.size() < headEnd + length) {
            char chunk[16384];
            ssize_t got = ::recv(fd_, chunk, sizeof(chunk), 0);
            if (got <= 0) return false;
            buffer_.append(chunk, static_cast<size_t>(got));
            if (headEnd == std::string::npos && (headEnd = buffer_.find("\r\n\r\n")) != std::string::npos) {
                headEnd += 4;
                auto at = buffer_.find("Content-Length: ");
                if (at == std::string::npos || at > headEnd) return false;
                length = std::strtoull(buffer_.c_str() + at + 16, nullptr, 10);
            }
        }
        return buffer_.compare(0, 12, "HTTP/1.1 200") == 0;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string request_;
    std::string buffer_;
};

// A call that did not get its answer ends the measurement; the server is still stopped.
std::atomic<bool> failed{false};

struct Figures {
    int clients = 0;
    double perSecond = 0;
    double p50 = 0, p99 = 0, worst = 0;  // ms
};

Figures Load(int port, const std::vector<testsupport::IdentityUser>& players, int clients, double seconds) {
    std::vector<std::vector<double>> waits(static_cast<size_t>(clients));
    std::atomic<bool> measuring{false};
    std::atomic<bool> done{false};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            Client client(port, players[static_cast<size_t>(c)].idToken);
            // The connection and the player's first answer are not measured.
            if (!client.Call()) failed = true;
            ++ready;
            auto& mine = waits[static_cast<size_t>(c)];
            mine.reserve(1 << 16);
            while (!done && !failed) {
                auto start = SteadyClock::now();
                if (!client.Call()) failed = true;
                if (measuring) mine.push_back(Milliseconds(SteadyClock::now() - start));
            }
        });
    }
    while (ready < clients) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // warm-up
    measuring = true;
    auto start = SteadyClock::now();
    while (!failed && SteadyClock::now() - start < std::chrono::duration<double>(seconds)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    measuring = false;
    double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
    done = true;
    for (auto& t : threads) t.join();

    std::vector<double> all;
    for (const auto& mine : waits) all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    Figures figures;
    figures.clients = clients;
    if (all.empty()) return figures;
    figures.perSecond = static_cast<double>(all.size()) / elapsed;
    figures.p50 = all[all.size() / 2];
    figures.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    figures.worst = all.back();
    return figures;
}

// The worst wait of a new client for its first answer while 32 clients hold idle connections.
double NewClientBesideSlowOnes(int port, const std::vector<testsupport::IdentityUser>& players, int tries) {
    std::vector<std::unique_ptr<Client>> slow;
    for (int c = 0; c < 32; ++c) {
        slow.push_back(std::make_unique<Client>(port, players[static_cast<size_t>(c)].idToken));
        if (!slow.back()->Call()) failed = true;
    }
    double worst = 0;
    for (int i = 0; i < tries; ++i) {
        auto start = SteadyClock::now();
        Client fresh(port, players[static_cast<size_t>(i % 32)].idToken);
        if (!fresh.Call()) failed = true;
        worst = std::max(worst, Milliseconds(SteadyClock::now() - start));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The slow ones are still connected: each gets its next answer on the same connection.
    for (auto& client : slow) {
        if (!client->Call()) failed = true;
    }
    return worst;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    bool strict = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--strict") == 0) strict = true;
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atof(argv[i + 1]);
    }
    testsupport::StudioServer server;
    std::vector<testsupport::IdentityUser> players;
    for (int p = 0; p < 32; ++p) players.push_back(server.SignUpAnonymous());

    std::printf("studio server on loopback: GET /lumbra/v1/inventories, one kept-alive connection per client, %.1f s each\n",
                seconds);
    std::printf("%8s %12s %9s %9s %9s\n", "clients", "requests/s", "p50 ms", "p99 ms", "max ms");
    std::vector<Figures> runs;
    for (int clients : {1, 8, 32}) {
        runs.push_back(Load(server.Port(), players, clients, seconds));
        const Figures& f = runs.back();
        std::printf("%8d %12.0f %9.3f %9.3f %9.3f\n", f.clients, f.perSecond, f.p50, f.p99, f.worst);
        if (failed) {
            std::printf("a call of %d clients got no answer (the server closed or refused a connection)\n", clients);
            return 2;
        }
    }
    double fresh = NewClientBesideSlowOnes(server.Port(), players, 20);
    if (failed) {
        std::printf("a call beside 32 idle clients got no answer\n");
        return 2;
    }
    std::printf("a new client beside 32 idle kept-alive clients: first answer within %.3f ms (worst of 20)\n", fresh);

    bool medianMet = runs[0].p50 < 1.0;
    bool throughputMet = runs[1].perSecond >= 0.95 * runs[0].perSecond && runs[2].perSecond >= 0.95 * runs[1].perSecond;
    bool worstMet = runs[2].worst < 100.0;
    bool freshMet = fresh < 100.0;
    std::printf("goal: one client p50 under 1 ms: %s\n", medianMet ? "met" : "MISSED");
    std::printf("goal: throughput not falling, 1 -> 8 -> 32 clients (x%.2f, x%.2f): %s\n", runs[1].perSecond / runs[0].perSecond,
                runs[2].perSecond / runs[1].perSecond, throughputMet ? "met" : "MISSED");
    std::printf("goal: no wait of 32 clients over 100 ms: %s\n", worstMet ? "met" : "MISSED");
    std::printf("goal: a new client answered within 100 ms beside 32 slow ones: %s\n", freshMet ? "met" : "MISSED");
    return !strict || (medianMet && throughputMet && worstMet && freshMet) ? 0 : 1;
}
