/*
 * Writes an adverts configuration as JSON text and fills in the default values for an advert type.
 * ToString walks the networks and the mediation settings, with one ToJson overload for each level
 * calling the one below it. The defaults are read from tables indexed by the advert type, after
 * the type has been checked.
 */
#include "ads/AdsConfig.h"

#include "ads/AdTimeSpans.h"
#include "ads/KLAdTypeConverter.h"
#include "frame/FormatArg.h"

namespace kl {

namespace {

// The enum's numeric values must match the order of the default tables. The check comes before the
// return, so an invalid type throws and never becomes an index.
std::size_t TypeIndex(KLAdType type) {
    auto index = static_cast<std::size_t>(type);
    // Validated by the converter (it throws for a value outside the four types).
    KLAdTypeConverter::AdTypeToString(type);
    return index;
}

std::string SpanText(TimeSpan span) { return invariant::FormatSpan(span, "c"); }

KLJson ToJson(const AdNetworkMediationConfig& c) {
    return {{"Weight", c.Weight()},
            {"Backfill", c.Backfill()},
            {"SecondsToTryNext", c.SecondsToTryNext()},
            {"SecondsToAbortCache", c.SecondsToAbortCache()}};
}

KLJson ToJson(const AdLocationMediationConfig& c) {
    // Starts as an object, so an empty filter is written as {} and not as null.
    KLJson filter = KLJson::object();
    for (const auto& [id, network] : c.NetworkFilter()) filter[id.Id()] = ToJson(network);
    // Stays null when there is no cap, so the key is still in the text.
    KLJson cap = nullptr;
    if (c.Cap()) cap = {{"Amount", c.Cap()->Amount()}, {"Period", SpanText(c.Cap()->Period())}};
    return {{"NetworkFilter", filter},
            {"CutOffInSeconds", c.CutOffInSeconds()},
            {"InitialLoadPriority", c.InitialLoadPriority()},
            {"TimeToFirstLoad", c.TimeToFirstLoad()},
            {"LoadCutOffTimer", c.LoadCutOffTimer()},
            {"Cap", cap}};
}

KLJson ToJson(const AdTypeMediationConfig& c) {
    KLJson locations = KLJson::object();
    for (const auto& [location, config] : c.LocationsConfig()) locations[location.Name()] = ToJson(config);
    KLJson firstView = nullptr;
    if (c.FirstView())
        firstView = {{"AdNetworkId", c.FirstView()->AdNetworkId().Id()}, {"Location", c.FirstView()->Location().Name()}};
    return {{"LocationsConfig", locations}, {"TimeToFirstAd", SpanText(c.TimeToFirstAd())}, {"FirstView", firstView}};
}

}  // namespace

std::string AdsConfig::ToString() const {
    KLJson parameters = KLJson::object();
    for (const auto& [id, network] : networkParameters_) {
        KLJson info = KLJson::object();
        for (const auto& [name, value] : network.SpecificInfo()) info[name] = value;
        parameters[id.Id()] = {{"SpecificInfo", info}};
    }
    KLJson types = KLJson::object();
    // The kl:: is needed: inside this member, plain ToString would find AdsConfig::ToString.
    for (const auto& [type, config] : mediationConfigs_) types[kl::ToString(type)] = ToJson(config);
    KLJson root = {{"NetworkParameters", parameters}, {"Identifier", identifier_}, {"MediationConfigs", types}};
    // Invalid UTF-8 is replaced; with the default handler dump would throw.
    return root.dump(2, ' ', false, KLJson::error_handler_t::replace);
}

// Only the time to the first advert becomes a time span; weight, backfill and abort time are the
// same for every type.
DefaultConfigValues::DefaultConfigValues(KLAdType type)
    : timeToFirstAd_(SecondsToTimeSpan(DEFAULT_TIME_TO_FIRST_AD[TypeIndex(type)])),
      cutOffInSeconds_(DEFAULT_CUTOFF_IN_SECONDS[TypeIndex(type)]),
      timeToFirstLoad_(DEFAULT_TIME_TO_FIRST_LOAD[TypeIndex(type)]),
      loadCutOffTimer_(DEFAULT_LOAD_CUTOFF_TIMER[TypeIndex(type)]),
      networkConfig_(DEFAULT_WEIGHT, DEFAULT_BACKFILL, DEFAULT_TRY_NEXT_IN_SECONDS[TypeIndex(type)],
                     DEFAULT_ABORT_TIME_IN_SECONDS) {}

}  // namespace kl
