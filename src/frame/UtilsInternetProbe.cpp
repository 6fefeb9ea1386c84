// The internet probe of Utils, apart from the rest so that plain helpers do not pull in HTTP.
#include <atomic>
#include <chrono>

#include "frame/BuildConfig.h"
#include "frame/Utils.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/MainThreadQueue.h"
#include "platform/engine/Time.h"
#include "platform/engine/http/HttpRequest.h"

namespace kl {
namespace {

constexpr std::chrono::seconds PROBE_INTERVAL{1};
constexpr int PROBE_TIMEOUT_SECONDS = 5;
constexpr int64_t NEVER = INT64_MIN;

std::atomic<int64_t> g_lastProbeStartNs{NEVER};
std::atomic<bool> g_lastAnswer{false};
std::atomic<bool> g_probeInFlight{false};
// Bumped by a reset so that a probe of an earlier test cannot write its answer.
std::atomic<int> g_generation{0};

void StartProbe(int generation) {
    std::shared_ptr<const BuildConfig> config = BuildConfig::TryGet();
    if (!config || config->InternetProbeAddress().empty()) {
        g_lastAnswer.store(false);
        g_probeInFlight.store(false);
        return;
    }
    auto request = engine::HttpRequest::Get(config->InternetProbeAddress());
    request->SetTimeout(PROBE_TIMEOUT_SECONDS);
    request->Send([generation](engine::HttpRequest& done) {
        if (generation != g_generation.load()) return;
        bool online = done.ErrorKind() != engine::HttpErrorKind::Transport &&
                      done.ErrorKind() != engine::HttpErrorKind::Timeout && done.ErrorKind() != engine::HttpErrorKind::Aborted &&
                      done.ResponseCode() >= 200 && done.ResponseCode() <= 299;
        g_lastAnswer.store(online);
        g_probeInFlight.store(false);
    });
}

}  // namespace

bool Utils::CheckInternetConnection() {
    int64_t now = engine::Time::Monotonic().count();
    int64_t last = g_lastProbeStartNs.load();
    bool due = last == NEVER || now - last >= std::chrono::nanoseconds(PROBE_INTERVAL).count();
    if (due && !g_probeInFlight.exchange(true)) {
        g_lastProbeStartNs.store(now);
        int generation = g_generation.load();
        // The request object lives on the main thread; a probe never runs inside the asking call.
        engine::MainThreadQueue::Post([generation] {
            if (generation == g_generation.load()) StartProbe(generation);
        });
    }
    return g_lastAnswer.load();
}

void Utils::ResetInternetProbe() {
    ++g_generation;
    g_lastProbeStartNs.store(NEVER);
    g_lastAnswer.store(false);
    g_probeInFlight.store(false);
}

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_INTERNETPROBE{"InternetProbe", [] { Utils::ResetInternetProbe(); }};
}  // namespace

}  // namespace kl
