/*
 * Answers from a process-wide atomic override when one is set, and otherwise reads the system's
 * interface list afresh on each call, caching nothing. The registered reset puts the override back
 * to -1.
 */
#include "platform/engine/http/NetworkReachability.h"
#include "platform/base/ResetRegistry.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <atomic>

namespace engine {
namespace {

// -1: no override; otherwise the value of the override.
std::atomic<int> g_override{-1};

bool HasUsableInterface() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* it = list; it != nullptr && !found; it = it->ifa_next) {
        if (it->ifa_addr == nullptr) continue;
        const int family = it->ifa_addr->sa_family;
        // The list also holds link-layer entries (AF_PACKET on Linux), which exist without any IP
        // address, so only IPv4 and IPv6 entries count.
        if (family != AF_INET && family != AF_INET6) continue;
        const unsigned flags = it->ifa_flags;
        found = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return found;
}

}  // namespace

NetworkReachability GetNetworkReachability() {
    int forced = g_override.load();
    // -1 lies outside the enum, whose values start at 0, so a forced NotReachable (0) still wins
    // over the system's answer.
    if (forced >= 0) return static_cast<NetworkReachability>(forced);
    return HasUsableInterface() ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

void SetNetworkReachabilityOverride(std::optional<NetworkReachability> reachability) {
    g_override.store(reachability ? static_cast<int>(*reachability) : -1);
}

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_NETWORKREACHABILITY{"NetworkReachability", [] { g_override.store(-1); }};
}  // namespace

}  // namespace engine
