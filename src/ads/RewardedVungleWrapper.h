#pragma once
// Vungle's rewarded videos, kept by the SDK per placement: a location loads, tests and plays its
// placement, and learns through the SDK's process-wide events when a placement becomes playable
// and when a played advert has finished (with the reward and the click). Loads are pending per
// placement, so a placement's answer settles only its own callers. A show needs a playable
// placement and no other show under way. The adapter leaves the SDK's events when destroyed or
// detached (a newer adapter takes over after an application reset). Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ads/INetwork.h"
#include "ads/LocationPlacementIdMap.h"
#include "platform/async/Event.h"
#include "platform/engine/Component.h"

namespace sdk::vungle {
struct AdFinishedEventArgs;
}

namespace kl {

// Hands the application's pause and resume to the SDK.
class VungleComponent : public engine::Behaviour {
public:
    void OnApplicationPause(bool paused) override;
};

class RewardedVungleWrapper : public RewardedNetworkEvents {
public:
    static constexpr const char* NETWORK_ID = "vungle";
    static constexpr const char* APPID_CONFIG_FIELD_NAME = "appId";
    static constexpr const char* OBJECT_NAME = "VungleObject";
    static constexpr const char* CONSENT_MESSAGE_VERSION = "1.0";

    RewardedVungleWrapper() = default;
    ~RewardedVungleWrapper() override { Detach(); }

    // Throws ArgumentException "ads json does not contain appId for vungle network" without an
    // application id. Without placement ids the SDK is not started. startSdk: the SDK has not been
    // started in this process yet.
    void Init(const AdNetworkParameters::Info& adsConfig, bool hasConsented, bool startSdk = true);
    // Stops hearing the SDK; its pending loads and show are rejected, since no answer reaches
    // them any more.
    void Detach();
    bool HasPlacementMap() const { return locationPlacementMap_ != nullptr; }
    const std::string& AppId() const { return appId_; }

    bool HasAvailableAd(const AdLocation& location);
    const AdNetworkId& NetworkId() const override { return networkId_; }
    async::Promise<void> PrepareAd(const AdLocation& location) override;
    async::Promise<void> ShowAd(const AdLocation& location) override;
    std::unordered_set<AdLocation> GetAffectedLocations(const AdLocation& location) override;

private:
    const LocationPlacementIdMap& PlacementMap() const;
    const std::string& PlacementOf(const AdLocation& location) const;
    void OnLogEvent(const std::string& text);
    void OnPlacementPreparedEvent(const std::string& placementId, const std::string& bidToken);
    void OnAdPlayableEvent(const std::string& placementId, bool playable);
    void OnAdStarted(const std::string& placementId);
    void OnAdFinishedEvent(const std::string& placementId, const sdk::vungle::AdFinishedEventArgs& finished);
    void FinishLoadPromise(const std::string& placementId, bool playable);

    AdNetworkId networkId_{NETWORK_ID};
    std::string appId_;
    std::shared_ptr<const LocationPlacementIdMap> locationPlacementMap_;
    bool hasConsented_ = false;
    std::unordered_map<std::string, async::Promise<void>> loadingAdPromises_;
    async::Promise<void> showingAdPromise_ = nullptr;
    std::optional<AdLocation> showingLocation_;
    std::vector<async::ScopedSubscription> subscriptions_;
};

}  // namespace kl
