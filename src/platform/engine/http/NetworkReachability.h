#pragma once
// Whether the network can be reached, as the platform reports it.
//
// On Linux: reachable through a local network when some interface other than loopback is up
// and running with an address; otherwise not reachable. There is no carrier network here.

#include <optional>

namespace engine {

enum class NetworkReachability {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};

NetworkReachability GetNetworkReachability();

// Tests set a fixed answer; nullopt goes back to asking the system. Any thread.
void SetNetworkReachabilityOverride(std::optional<NetworkReachability> reachability);

}  // namespace engine
