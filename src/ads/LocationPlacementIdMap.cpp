/*
 * Turns one advert type's section of a network's parameters into a location map, then answers
 * lookups in both directions. TryGetPlacementMapFromNetworkConfig does the parsing, and its result
 * is what the constructor expects. The constructor derives the reverse index once and shares the
 * given map without copying it, so the map must not be changed afterwards or the two directions
 * would disagree. Locations with an empty id stay in the map and are counted, but are treated as
 * having no placement when looked up.
 */
#include "ads/LocationPlacementIdMap.h"

#include "data/IKLObjectSerializer.h"
#include "frame/ArgumentException.h"
#include "frame/Extensions.h"
#include "frame/KLDebug.h"

namespace kl {

LocationPlacementIdMap::LocationPlacementIdMap(std::shared_ptr<const PlacementMap> placementMap)
    : placementByLocation_(Extensions::ThrowIfNull(std::move(placementMap), "placementMap")) {
    // For A -> "p1", B -> "p1", C -> "p2" the index holds "p1" -> {A, B} and "p2" -> {C}, and
    // placementIds_ is "p1", "p2".
    for (const auto& [location, placementId] : *placementByLocation_) {
        auto& locations = Extensions::Ensure(locationsByPlacement_, placementId, [] { return std::unordered_set<AdLocation>(); });
        // The set is empty just the first time an id is met, so this test has to come before the
        // insert; it keeps placementIds_ free of duplicates.
        if (locations.empty()) placementIds_.push_back(placementId);
        locations.insert(location);
    }
}

const std::map<KLAdType, std::string>& LocationPlacementIdMap::AdTypeConfigKeys() {
    static const std::map<KLAdType, std::string> keys{{KLAdType::Interstitial, "interstitialIds"},
                                                      {KLAdType::Rewarded, "incentivizedInterstitialIds"},
                                                      {KLAdType::Banner, "bannerIds"},
                                                      {KLAdType::Native, "nativeIds"}};
    return keys;
}

bool LocationPlacementIdMap::TryGetPlacementMapFromNetworkConfig(const AdNetworkParameters::Info* networksConfig, KLAdType adType,
                                                                 const IKLObjectSerializer* jsonDeserializer,
                                                                 std::shared_ptr<PlacementMap>& placementMap) {
    Extensions::ThrowIfNull(networksConfig, "networksConfig");
    Extensions::ThrowIfNull(jsonDeserializer, "jsonDeserializer");
    // Cleared before anything is read, so the caller holds no old map after a false return or an
    // exception from the parsing below.
    placementMap.reset();
    // A type that is not in the table makes at() throw std::out_of_range.
    const std::string& key = AdTypeConfigKeys().at(adType);
    const KLJson* ids = networksConfig->Find(key);
    if (ids == nullptr) {
        KLDebug::Log(Extensions::FormatInvariant("There is no configuration defined for {0} ad type.", key));
        return false;
    }
    if (!ids->is_object()) {
        KLDebug::LogWarning(
            Extensions::FormatInvariant("The {0} of the network's configuration is not an object; it is not used.", key));
        return false;
    }
    // Filled aside and handed over when complete: an exception at a later entry does not leave the
    // caller with half a map.
    auto map = std::make_shared<PlacementMap>();
    for (const auto& [name, value] : ids->items()) {
        // Ids that are not strings are accepted: "x" stays x, the number 42 becomes "42", and null
        // becomes an empty id, which marks the location as having no placement.
        std::string placementId = value.is_string() ? value.get<std::string>() : value.is_null() ? std::string() : value.dump();
        map->Set(AdLocation(name), std::move(placementId));
    }
    placementMap = std::move(map);
    return true;
}

// Applies the same test as GetPlacementIdFromLocation, so a true result means that call will not
// throw for this location.
bool LocationPlacementIdMap::HasPlacementId(const AdLocation& location) const {
    const std::string* id = placementByLocation_->Find(location);
    return id != nullptr && !id->empty();
}

const std::string& LocationPlacementIdMap::GetPlacementIdFromLocation(const AdLocation& location) const {
    const std::string* id = placementByLocation_->Find(location);
    if (id == nullptr || id->empty())
        throw ArgumentException(
            Extensions::FormatInvariant("Screen: {0} does not exist in the current configuration", location.Name()));
    return *id;
}

std::unordered_set<AdLocation> LocationPlacementIdMap::GetAllLocations() const {
    std::unordered_set<AdLocation> all;
    for (const auto& [location, id] : *placementByLocation_) all.insert(location);
    return all;
}

// An empty id is refused before the lookup, even when some locations have one. The returned
// reference points into this object and must not outlive it.
const std::unordered_set<AdLocation>& LocationPlacementIdMap::GetLocationsFromPlacementId(const std::string& placementId) const {
    Extensions::ThrowIfNullOrEmpty(placementId, "placementId");
    auto found = locationsByPlacement_.find(placementId);
    if (found == locationsByPlacement_.end())
        throw ArgumentException(
            Extensions::FormatInvariant("PlacementId: {0} does not have any corresponding locations", placementId));
    return found->second;
}

}  // namespace kl
