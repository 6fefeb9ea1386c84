#pragma once
// The parsed adverts configuration: per advert type, the configured locations with the networks
// that may fill them, their weights and times, and each network's own settings. Every map keeps
// the document's order, which breaks ties in network and location ordering. One parsed
// configuration is shared for the life of the process; only the ads module changes it (it drops
// networks it has no adapter for).

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "ads/AdLocation.h"
#include "ads/AdNetworkId.h"
#include "ads/KLAdType.h"
#include "ads/OrderedMap.h"
#include "data/KLJson.h"
#include "frame/DateTime.h"

namespace kl {

// One network's values for one advert type, or for one location that overrides them.
class AdNetworkMediationConfig {
public:
    AdNetworkMediationConfig(std::int32_t weight, std::int32_t backfill, double secondsToTryNext, double secondsToAbortCache)
        : weight_(weight), backfill_(backfill), secondsToTryNext_(secondsToTryNext), secondsToAbortCache_(secondsToAbortCache) {}

    // Lottery weight for the first network of a load.
    std::int32_t Weight() const { return weight_; }
    // Place in the backfill order after the lottery, lower first.
    std::int32_t Backfill() const { return backfill_; }
    // After this the waterfall also starts the next network.
    double SecondsToTryNext() const { return secondsToTryNext_; }
    // After this a load is abandoned.
    double SecondsToAbortCache() const { return secondsToAbortCache_; }

    bool operator==(const AdNetworkMediationConfig& other) const = default;

private:
    std::int32_t weight_;
    std::int32_t backfill_;
    double secondsToTryNext_;
    double secondsToAbortCache_;
};

using AdNetworkFilter = OrderedMap<AdNetworkId, AdNetworkMediationConfig>;

// At most Amount adverts within Period at a location.
class AdCapParameters {
public:
    AdCapParameters(std::int32_t amount, TimeSpan period) : amount_(amount), period_(period) {}
    std::int32_t Amount() const { return amount_; }
    TimeSpan Period() const { return period_; }
    bool operator==(const AdCapParameters& other) const = default;

private:
    std::int32_t amount_;
    TimeSpan period_;
};

// Kept from the document; the mediation does not read it.
class FirstViewConfig {
public:
    FirstViewConfig(kl::AdNetworkId adNetworkId, AdLocation location)
        : adNetworkId_(std::move(adNetworkId)), location_(std::move(location)) {}
    const kl::AdNetworkId& AdNetworkId() const { return adNetworkId_; }
    void SetAdNetworkId(kl::AdNetworkId id) { adNetworkId_ = std::move(id); }
    const AdLocation& Location() const { return location_; }
    void SetLocation(AdLocation location) { location_ = std::move(location); }
    bool operator==(const FirstViewConfig& other) const = default;

private:
    kl::AdNetworkId adNetworkId_;
    AdLocation location_;
};

class AdLocationMediationConfig {
public:
    // The filter object is shared, not copied: locations that do not list their networks all
    // hold their type's one table, so a network dropped from it leaves all of them.
    AdLocationMediationConfig(std::shared_ptr<AdNetworkFilter> networkFilter, double cutOffInSeconds,
                              std::int32_t initialLoadPriority, double timeToFirstLoad, double loadCutOffTimer,
                              std::optional<AdCapParameters> cap)
        : networkFilter_(networkFilter ? std::move(networkFilter) : std::make_shared<AdNetworkFilter>()),
          cutOffInSeconds_(cutOffInSeconds),
          initialLoadPriority_(initialLoadPriority),
          timeToFirstLoad_(timeToFirstLoad),
          loadCutOffTimer_(loadCutOffTimer),
          cap_(cap) {}
    // A table of its own.
    AdLocationMediationConfig(AdNetworkFilter networkFilter, double cutOffInSeconds, std::int32_t initialLoadPriority,
                              double timeToFirstLoad, double loadCutOffTimer, std::optional<AdCapParameters> cap)
        : AdLocationMediationConfig(std::make_shared<AdNetworkFilter>(std::move(networkFilter)), cutOffInSeconds,
                                    initialLoadPriority, timeToFirstLoad, loadCutOffTimer, cap) {}

    // The networks allowed here with their values, in order; never empty after parsing.
    AdNetworkFilter& NetworkFilter() { return *networkFilter_; }
    const AdNetworkFilter& NetworkFilter() const { return *networkFilter_; }
    // 0: no cut-off.
    double CutOffInSeconds() const { return cutOffInSeconds_; }
    // Order of the first loads, lower first.
    std::int32_t InitialLoadPriority() const { return initialLoadPriority_; }
    // Seconds from the start of pre-loading to the first load.
    double TimeToFirstLoad() const { return timeToFirstLoad_; }
    // Seconds before the location is loaded again.
    double LoadCutOffTimer() const { return loadCutOffTimer_; }
    const std::optional<AdCapParameters>& Cap() const { return cap_; }

    // Equal values; the filters compared by contents.
    bool operator==(const AdLocationMediationConfig& other) const {
        return *networkFilter_ == *other.networkFilter_ && cutOffInSeconds_ == other.cutOffInSeconds_ &&
               initialLoadPriority_ == other.initialLoadPriority_ && timeToFirstLoad_ == other.timeToFirstLoad_ &&
               loadCutOffTimer_ == other.loadCutOffTimer_ && cap_ == other.cap_;
    }

private:
    std::shared_ptr<AdNetworkFilter> networkFilter_;
    double cutOffInSeconds_;
    std::int32_t initialLoadPriority_;
    double timeToFirstLoad_;
    double loadCutOffTimer_;
    std::optional<AdCapParameters> cap_;
};

using AdLocationsConfig = OrderedMap<AdLocation, AdLocationMediationConfig>;

class AdTypeMediationConfig {
public:
    AdTypeMediationConfig(AdLocationsConfig locationsConfig, TimeSpan timeToFirstAd, std::optional<FirstViewConfig> firstView)
        : locationsConfig_(std::move(locationsConfig)), timeToFirstAd_(timeToFirstAd), firstView_(std::move(firstView)) {}

    // Always holds AdLocation::Default() after parsing, unless its networks were unusable.
    AdLocationsConfig& LocationsConfig() { return locationsConfig_; }
    const AdLocationsConfig& LocationsConfig() const { return locationsConfig_; }
    TimeSpan TimeToFirstAd() const { return timeToFirstAd_; }
    const std::optional<FirstViewConfig>& FirstView() const { return firstView_; }

    bool operator==(const AdTypeMediationConfig& other) const = default;

private:
    AdLocationsConfig locationsConfig_;
    TimeSpan timeToFirstAd_;
    std::optional<FirstViewConfig> firstView_;
};

// A network's own settings ("networkParams"): member name to its raw JSON value.
class AdNetworkParameters {
public:
    using Info = OrderedMap<std::string, KLJson>;
    explicit AdNetworkParameters(Info specificInfo) : specificInfo_(std::move(specificInfo)) {}
    const Info& SpecificInfo() const { return specificInfo_; }
    bool operator==(const AdNetworkParameters& other) const = default;

private:
    Info specificInfo_;
};

class AdsConfig {
public:
    using NetworkParametersMap = OrderedMap<AdNetworkId, AdNetworkParameters>;
    using MediationConfigsMap = OrderedMap<KLAdType, AdTypeMediationConfig>;

    AdsConfig(NetworkParametersMap networkParameters, std::string identifier, MediationConfigsMap mediationConfigs)
        : networkParameters_(std::move(networkParameters)),
          identifier_(std::move(identifier)),
          mediationConfigs_(std::move(mediationConfigs)) {}

    // One entry per enabled network that some configured location names.
    NetworkParametersMap& NetworkParameters() { return networkParameters_; }
    const NetworkParametersMap& NetworkParameters() const { return networkParameters_; }
    // The document's "jsonIdentifier".
    const std::string& Identifier() const { return identifier_; }
    // One entry per advert type with at least one configured location.
    MediationConfigsMap& MediationConfigs() { return mediationConfigs_; }
    const MediationConfigsMap& MediationConfigs() const { return mediationConfigs_; }

    // Indented JSON of the whole model (the debug overlay shows it). It holds the networks'
    // keys: debug builds only.
    std::string ToString() const;

    bool operator==(const AdsConfig& other) const = default;

private:
    NetworkParametersMap networkParameters_;
    std::string identifier_;
    MediationConfigsMap mediationConfigs_;
};

// The per-type values every location and network of the type starts from while parsing.
class DefaultConfigValues {
public:
    // Member names of a type's object in "configs".
    static constexpr const char* CUTOFF_TIMER = "cutOffTimer";
    static constexpr const char* TIME_TO_FIRST_AD = "timeToFirstAd";
    static constexpr const char* LOAD_CUTOFF_TIMER = "loadCutOffTimer";
    static constexpr const char* TRY_NEXT = "tryNext";

    // Per type, indexed by KLAdType: Interstitial, Rewarded, Banner, Native.
    static constexpr std::array<double, 4> DEFAULT_CUTOFF_IN_SECONDS{60, 0, 0, 0};
    static constexpr std::array<double, 4> DEFAULT_TIME_TO_FIRST_AD{30, 0, 0, 0};
    static constexpr std::array<double, 4> DEFAULT_LOAD_CUTOFF_TIMER{40, 0, 0, 0};
    static constexpr std::array<double, 4> DEFAULT_TRY_NEXT_IN_SECONDS{6, 20, 6, 6};
    static constexpr std::array<double, 4> DEFAULT_TIME_TO_FIRST_LOAD{10, 0, 0, 0};
    // Every type.
    static constexpr std::int32_t DEFAULT_INITIAL_LOAD_PRIORITY = std::numeric_limits<std::int32_t>::max();
    static constexpr std::int32_t DEFAULT_WEIGHT = 0;
    static constexpr std::int32_t DEFAULT_BACKFILL = 1000;
    static constexpr double DEFAULT_ABORT_TIME_IN_SECONDS = 240;

    // The built-in values of the type.
    explicit DefaultConfigValues(KLAdType type);
    DefaultConfigValues(TimeSpan timeToFirstAd, double cutOffInSeconds, double timeToFirstLoad, double loadCutOffTimer,
                        AdNetworkMediationConfig networkConfig)
        : timeToFirstAd_(timeToFirstAd),
          cutOffInSeconds_(cutOffInSeconds),
          timeToFirstLoad_(timeToFirstLoad),
          loadCutOffTimer_(loadCutOffTimer),
          networkConfig_(networkConfig) {}

    TimeSpan TimeToFirstAd() const { return timeToFirstAd_; }
    double CutOffInSeconds() const { return cutOffInSeconds_; }
    std::int32_t InitialLoadPriority() const { return DEFAULT_INITIAL_LOAD_PRIORITY; }
    double TimeToFirstLoad() const { return timeToFirstLoad_; }
    double LoadCutOffTimer() const { return loadCutOffTimer_; }
    // What every network serving the type starts from.
    const AdNetworkMediationConfig& NetworkConfig() const { return networkConfig_; }

private:
    TimeSpan timeToFirstAd_;
    double cutOffInSeconds_;
    double timeToFirstLoad_;
    double loadCutOffTimer_;
    AdNetworkMediationConfig networkConfig_;
};

}  // namespace kl
