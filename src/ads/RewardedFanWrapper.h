#pragma once
// Audience Network's rewarded videos: one SDK advert object per location, made for the
// location's placement id and registered with the long-lived routine object, which receives the
// SDK's callbacks. Each location has its own pending load: a preparation while its load runs
// gets that load's promise, and the location is reported available only once its advert has
// loaded. Callbacks of an advert object the adapter no longer holds for that purpose are
// ignored, and every advert object is disposed exactly once. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "ads/INetwork.h"
#include "ads/LocationPlacementIdMap.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"

namespace sdk::audience_network {
class RewardedVideoAd;
}

namespace kl {

class RewardedFanWrapper : public RewardedNetworkEvents, public std::enable_shared_from_this<RewardedFanWrapper> {
public:
    // Throws ArgumentNullException naming "placementMap".
    RewardedFanWrapper(AdNetworkId networkId, std::shared_ptr<const LocationPlacementIdMap> placementMap);
    // Disposes the advert objects it still holds.
    ~RewardedFanWrapper() override;

    const AdNetworkId& NetworkId() const override { return networkId_; }
    // Throws ArgumentException for a location without a placement id.
    async::Promise<void> PrepareAd(const AdLocation& location) override;
    async::Promise<void> ShowAd(const AdLocation& location) override;
    // Every location of the location's placement, itself included.
    std::unordered_set<AdLocation> GetAffectedLocations(const AdLocation& location) override;

private:
    using Ad = sdk::audience_network::RewardedVideoAd;
    struct Showing {
        AdLocation location;
        std::shared_ptr<Ad> ad;
        async::Promise<void> promise;
    };

    void SetAdAvailability(const AdLocation& location, bool available);
    void AttachCallbacks(const AdLocation& location, const std::shared_ptr<Ad>& ad);
    bool IsLoading(const AdLocation& location, const Ad* ad) const;
    bool IsShowing(const Ad* ad) const;
    void OnComplete(const AdLocation& location, const Ad* ad);
    void OnClick(const Ad* ad);
    void OnClose(const AdLocation& location, const Ad* ad);
    void OnFailed(const AdLocation& location, const Ad* ad, const std::string& logLine, const std::string& failure);
    void OnLoaded(const AdLocation& location, const Ad* ad);
    static void Dispose(const std::shared_ptr<Ad>& ad);

    AdNetworkId networkId_;
    std::shared_ptr<const LocationPlacementIdMap> placementMap_;
    std::unordered_map<AdLocation, std::shared_ptr<Ad>> adObjects_;
    std::unordered_set<AdLocation> adLoaded_;
    std::unordered_map<AdLocation, async::Promise<void>> loadingAdPromises_;
    std::optional<Showing> showing_;
    engine::Ref<engine::GameObject> fanSceneObject_;
};

}  // namespace kl
