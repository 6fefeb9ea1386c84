#pragma once
// The two-way map between advert locations and one network's placement ids for one advert type,
// read from the network's parameters in the adverts configuration: under the type's key
// ("incentivizedInterstitialIds" for rewarded adverts...) an object of location name ->
// placement id. Several locations may share a placement. Does not change once built.

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ads/AdLocation.h"
#include "ads/AdsConfig.h"
#include "ads/KLAdType.h"
#include "ads/OrderedMap.h"

namespace kl {

class IKLObjectSerializer;

class LocationPlacementIdMap {
public:
    using PlacementMap = OrderedMap<AdLocation, std::string>;

    // Throws ArgumentNullException naming "placementMap" for none.
    explicit LocationPlacementIdMap(std::shared_ptr<const PlacementMap> placementMap);

    // The parameter key of each advert type's placement ids.
    static const std::map<KLAdType, std::string>& AdTypeConfigKeys();

    // The type's map from the network's parameters: false (and none) when the key is missing or
    // is not an object. Throws ArgumentNullException naming "networksConfig" or
    // "jsonDeserializer", and ArgumentException for an empty location name.
    static bool TryGetPlacementMapFromNetworkConfig(const AdNetworkParameters::Info* networksConfig, KLAdType adType,
                                                    const IKLObjectSerializer* jsonDeserializer,
                                                    std::shared_ptr<PlacementMap>& placementMap);

    int Count() const { return static_cast<int>(placementByLocation_->Count()); }
    // Throws ArgumentException "Screen: {0} does not exist in the current configuration" for a
    // location that is missing or has an empty id.
    const std::string& GetPlacementIdFromLocation(const AdLocation& location) const;
    bool HasPlacementId(const AdLocation& location) const;
    std::unordered_set<AdLocation> GetAllLocations() const;
    // In the order first met.
    const std::vector<std::string>& GetAllPlacementIds() const { return placementIds_; }
    // Throws ArgumentException naming "placementId" for an empty id, and
    // "PlacementId: {0} does not have any corresponding locations" for an unknown one.
    const std::unordered_set<AdLocation>& GetLocationsFromPlacementId(const std::string& placementId) const;

private:
    std::shared_ptr<const PlacementMap> placementByLocation_;
    std::unordered_map<std::string, std::unordered_set<AdLocation>> locationsByPlacement_;
    std::vector<std::string> placementIds_;
};

}  // namespace kl
