/*
 * Builds an AdsConfig from the text in passes over one JSON tree: the per-type values, then the
 * network entries, then the location sections, and last a trimming pass. Later passes read the
 * tables that earlier ones filled, kept per advert type in TypeTables, so their order is fixed.
 * Values are inherited downwards, from the built-in ones through the type's settings and the
 * network's entry to the network's element at a location, each level replacing just the members it
 * names.
 */
#include "ads/AdsConfigParser.h"

#include <new>
#include <unordered_set>

#include "ads/AdTimeSpans.h"
#include "ads/AdsConfigValues.h"
#include "ads/KLAdTypeConverter.h"
#include "frame/Extensions.h"

namespace kl {

namespace {

namespace values = AdsConfigValues;

// What one parse builds for one advert type.
struct TypeTables {
    DefaultConfigValues defaults;
    std::optional<FirstViewConfig> firstView;
    AdLocationsConfig locations;
    // Every enabled network that serves the type, with its values; none while no network does.
    // Locations that do not list their networks share it.
    std::shared_ptr<AdNetworkFilter> networks;
};

// Returns a pointer into the object, so it lives no longer than the tree. Null means absent: a
// member holding JSON null is found, so it does not fall back to a default but meets the caller's
// type check or conversion.
const KLJson* Member(const KLJson& object, const std::string& name) {
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// A member that must hold an object or an array when it is present.
const KLJson* ObjectMember(const KLJson* object, const std::string& name) {
    // An absent parent counts as an absent member, so lookups can be chained. Without "ads_json"
    // the three sections are null, no type gets networks, and the result is a configuration with
    // no types.
    if (object == nullptr) return nullptr;
    const KLJson* member = Member(*object, name);
    if (member != nullptr && !member->is_object()) throw ConfigParseError("\"" + name + "\" must be a JSON object");
    return member;
}

const KLJson* ArrayMember(const KLJson* object, const std::string& name) {
    if (object == nullptr) return nullptr;
    const KLJson* member = Member(*object, name);
    if (member != nullptr && !member->is_array()) throw ConfigParseError("\"" + name + "\" must be a JSON array");
    return member;
}

KLJson ReadDocument(std::string_view text) {
    auto limitDepth = [](int depth, KLJson::parse_event_t, KLJson&) {
        if (depth > AdsConfigParser::MAX_DEPTH) throw ConfigParseError("The document nests too deeply");
        return true;
    };
    // The ConfigParseError from limitDepth is not one of the reader's exceptions, so it passes
    // both handlers with its own message.
    try {
        return KLJson::parse(text.begin(), text.end(), limitDepth);
    } catch (const KLJson::parse_error& e) {
        // Only the place: the reader's own message quotes the text, which holds the networks' keys.
        throw ConfigParseError("Not a JSON document (byte " + std::to_string(e.byte) + ")");
    } catch (const KLJson::exception&) {
        throw ConfigParseError("Not a JSON document");
    }
}

// Absent means enabled, for networks and locations alike.
bool ConfigIsEnabled(const KLJson& object) {
    const KLJson* enabled = Member(object, "enabled");
    return enabled == nullptr || values::Boolean(*enabled);
}

// typeObject is null when the document has no object for the type; the built-in values then stand.
// Time to first load, weight, backfill and abort time cannot be set at this level.
DefaultConfigValues ParseDefaults(KLAdType type, const KLJson* typeObject) {
    DefaultConfigValues builtIn(type);
    auto decimal = [&](const char* name, double fallback) {
        const KLJson* member = typeObject == nullptr ? nullptr : Member(*typeObject, name);
        return member == nullptr ? fallback : values::Decimal(*member);
    };
    double tryNext = decimal(DefaultConfigValues::TRY_NEXT, builtIn.NetworkConfig().SecondsToTryNext());
    const KLJson* timeToFirstAd = typeObject == nullptr ? nullptr : Member(*typeObject, DefaultConfigValues::TIME_TO_FIRST_AD);
    return DefaultConfigValues(
        timeToFirstAd == nullptr ? builtIn.TimeToFirstAd() : SecondsToTimeSpan(values::Decimal(*timeToFirstAd)),
        decimal(DefaultConfigValues::CUTOFF_TIMER, builtIn.CutOffInSeconds()), builtIn.TimeToFirstLoad(),
        decimal(DefaultConfigValues::LOAD_CUTOFF_TIMER, builtIn.LoadCutOffTimer()),
        AdNetworkMediationConfig(DefaultConfigValues::DEFAULT_WEIGHT, DefaultConfigValues::DEFAULT_BACKFILL, tryNext,
                                 DefaultConfigValues::DEFAULT_ABORT_TIME_IN_SECONDS));
}

// The three per-type members of a network entry or of a location's network element.
AdNetworkMediationConfig ParseNetworkConfigs(const std::string& typeText, const KLJson& object,
                                             const AdNetworkMediationConfig& base) {
    // typeText fills the {0} of the member names: "Banner" looks for "BannerWeight",
    // "BannerBackfillPriority" and "BannerTryNext". The spelling passed in is the one searched
    // for.
    auto member = [&](const char* format) { return Member(object, Extensions::FormatInvariant(format, typeText)); };
    const KLJson* backfill = member(AdsConfigParser::BACKFILL_PRIORITY_PARAMETER);
    const KLJson* weight = member(AdsConfigParser::WEIGHT_PARAMETER);
    const KLJson* tryNext = member(AdsConfigParser::TRY_NEXT_PARAMETER);
    // The base is the type's defaults for a network entry, and the network's own values for a
    // location's element. Example: from a base of 0, 1000, 6 and 240, an entry with only the
    // weight 30 gives 30, 1000, 6, 240; an element with only a try-next of 10 then gives 30, 1000,
    // 10, 240.
    return AdNetworkMediationConfig(weight == nullptr ? base.Weight() : values::WholeNumber(*weight),
                                    backfill == nullptr ? base.Backfill() : values::WholeNumber(*backfill),
                                    tryNext == nullptr ? base.SecondsToTryNext() : values::Decimal(*tryNext),
                                    base.SecondsToAbortCache());
}

AdNetworkId NetworkName(const KLJson* name) {
    if (name == nullptr) throw ConfigParseError("A network has no \"name\"");
    return AdNetworkId(values::Text(*name));
}

// Holds the state of one parse. Run ends by moving its tables into the result, so an instance
// serves a single call.
class DocumentParser {
public:
    explicit DocumentParser(const AdsConfigParser& owner) : owner_(owner) {}

    std::shared_ptr<AdsConfig> Run(std::string_view text) {
        // Must outlive the passes: configs_, types_, networks_ and identifier point into this
        // tree, and the members dangle once Run returns.
        KLJson root = ReadDocument(text);
        if (!root.is_object()) throw ConfigParseError("The document is not a JSON object");
        const KLJson* ads = ObjectMember(&root, AdsConfigParser::ADSCONFIG_NODE);
        configs_ = ObjectMember(ads, AdsConfigParser::CONFIGS_NODE);
        types_ = ObjectMember(ads, AdsConfigParser::TYPES_NODE);
        networks_ = ArrayMember(ads, AdsConfigParser::NETWORKS_NODE);
        const KLJson* identifier = configs_ == nullptr ? nullptr : Member(*configs_, AdsConfigParser::JSON_IDENTIFIER);

        // Gives each type name its table, even when the document does not mention the type,
        // because ParseNetworks and ParseTypes look the tables up with At and expect an entry.
        for (const std::string& typeText : KLAdTypeConverter::GetAdTypeNames()) ParseConfigs(typeText);
        ParseNetworks();
        for (const std::string& typeText : KLAdTypeConverter::GetAdTypeNames()) ParseTypes(typeText);
        return Trimmed(identifier == nullptr ? std::string() : values::Text(*identifier));
    }

private:
    void ParseConfigs(const std::string& typeText) {
        KLAdType type = KLAdTypeConverter::StringToAdType(typeText);
        const KLJson* typeObject = ObjectMember(configs_, typeText);
        std::optional<FirstViewConfig> firstView;
        // A first view needs both members; with either missing it is left out without an error.
        if (const KLJson* view = ObjectMember(typeObject, "firstView")) {
            const KLJson* location = Member(*view, "location");
            const KLJson* network = Member(*view, "adNetwork");
            if (location != nullptr && network != nullptr) {
                AdLocation place(values::Text(*location));
                firstView.emplace(AdNetworkId(values::Text(*network)), std::move(place));
            }
        }
        tables_.Set(type, TypeTables{ParseDefaults(type, typeObject), std::move(firstView), {}, nullptr});
    }

    void ParseNetworks() {
        if (networks_ == nullptr) return;
        for (const KLJson& entry : *networks_) {
            if (!entry.is_object()) throw ConfigParseError("A \"networks\" element must be a JSON object");
            // Tested before the name is read, so a disabled entry may lack one. It adds nothing to
            // the type tables, and so cannot supply a network to a location that lists it.
            if (!ConfigIsEnabled(entry)) continue;
            AdNetworkId id = NetworkName(Member(entry, AdsConfigParser::NETWORK_NAME));
            AdNetworkParameters::Info info;
            // A "networkParams" of another JSON type does not throw, unlike the sections read
            // through ObjectMember; the network just gets empty settings.
            if (const KLJson* params = Member(entry, "networkParams"); params != nullptr && params->is_object())
                for (const auto& [name, value] : params->items()) info.Set(name, value);
            networkParameters_.Set(id, AdNetworkParameters(std::move(info)));

            const KLJson* served = ArrayMember(&entry, "type");
            // Without "type" the entry joins no type's table. Its settings are stored for now, but
            // Trimmed removes them unless another entry lets a location use the network.
            if (served == nullptr) continue;
            for (const KLJson& element : *served) {
                std::string typeText = values::Text(element);
                KLAdType type;
                // An unknown type name skips just that element, so the entry's other types still
                // count.
                try {
                    type = KLAdTypeConverter::StringToAdType(typeText);
                } catch (const ArgumentOutOfRangeException&) {
                    continue;
                }
                TypeTables& tables = tables_.At(type);
                if (!tables.networks) tables.networks = std::make_shared<AdNetworkFilter>();
                tables.networks->Set(id, ParseNetworkConfigs(typeText, entry, tables.defaults.NetworkConfig()));
            }
        }
    }

    void ParseTypes(const std::string& typeText) {
        KLAdType type = KLAdTypeConverter::StringToAdType(typeText);
        TypeTables& tables = tables_.At(type);
        // With no network serving it the type gets no locations, not even the default one, and
        // Trimmed drops it.
        if (!tables.networks) return;
        const std::shared_ptr<AdNetworkFilter>& typeNetworks = tables.networks;
        // The section of Interstitial carries an added "s": "Interstitial" is looked up as
        // "Interstitials". The per-network member names keep typeText without it.
        std::string sectionName = type == KLAdType::Interstitial ? typeText + "s" : typeText;
        if (const KLJson* section = ObjectMember(types_, sectionName)) {
            for (const auto& [name, value] : section->items()) {
                AdLocation location(name);
                if (!value.is_object()) throw ConfigParseError("The location \"" + name + "\" must be a JSON object");
                const KLJson* list = ArrayMember(&value, AdsConfigParser::NETWORKS_NODE);
                // Without a list the location shares the type's table; with one it owns a filtered
                // copy, and a later change to either leaves the other alone.
                std::shared_ptr<AdNetworkFilter> filter =
                    list == nullptr ? typeNetworks
                                    : std::make_shared<AdNetworkFilter>(ParseNetworkFilter(*list, *typeNetworks, typeText));
                // Tested after the list is read, so a malformed list fails the parse even at a
                // disabled location.
                if (ConfigIsEnabled(value))
                    tables.locations.Set(location,
                                         ParseLocationConfig(type, location, value, tables.defaults, std::move(filter)));
            }
        }
        // Comes after the section so that a default location from the document wins. A disabled
        // one was not stored, so it gets this entry too. One whose own list came out empty is
        // present, so nothing is added and Trimmed removes it.
        if (!tables.locations.Contains(AdLocation::Default())) {
            const DefaultConfigValues& d = tables.defaults;
            tables.locations.Set(AdLocation::Default(),
                                 AdLocationMediationConfig(typeNetworks, d.CutOffInSeconds(), d.InitialLoadPriority(),
                                                           d.TimeToFirstLoad(), d.LoadCutOffTimer(), std::nullopt));
        }
    }

    static AdNetworkFilter ParseNetworkFilter(const KLJson& list, const AdNetworkFilter& typeNetworks,
                                              const std::string& typeText) {
        AdNetworkFilter filter;
        for (const KLJson& element : list) {
            AdNetworkId id = element.is_object() ? NetworkName(Member(element, AdsConfigParser::NETWORK_NAME))
                                                 : AdNetworkId(values::Text(element));
            // Only networks in the type's table pass. Example: with A and B in it, a list of A and
            // C gives A alone; a list of just C gives an empty filter, and the location is dropped
            // later.
            const AdNetworkMediationConfig* base = typeNetworks.Find(id);
            if (base == nullptr) continue;
            filter.Set(id, element.is_object() ? ParseNetworkConfigs(typeText, element, *base) : *base);
        }
        return filter;
    }

    AdLocationMediationConfig ParseLocationConfig(KLAdType type, const AdLocation& location, const KLJson& object,
                                                  const DefaultConfigValues& defaults,
                                                  std::shared_ptr<AdNetworkFilter> filter) const {
        auto member = [&](const char* name) { return Member(object, name); };
        const KLJson* ignore = member("ignoreCutOff");
        // A location cannot set a cut-off of its own: it takes the type's, or none at all when
        // this is true.
        bool ignoreCutOff = ignore != nullptr && values::Boolean(*ignore);
        const KLJson* priority = member("initialLoadPriority");
        const KLJson* firstLoad = member("timeToFirstLoad");
        const KLJson* loadCutOff = member("loadCutOffTimer");
        std::optional<AdCapParameters> cap;
        if (const KLJson* capObject = ObjectMember(&object, "cap")) {
            const KLJson* amount = Member(*capObject, "amount");
            const KLJson* period = Member(*capObject, "period");
            // A missing member reads as zero. Example: an amount of 3 with a period of 0.5 allows
            // three adverts per half hour; a period without an amount gives 0, so the cap is
            // dropped with a warning.
            AdCapParameters read(amount == nullptr ? 0 : values::WholeNumber(*amount),
                                 period == nullptr ? TimeSpan(0) : HoursToTimeSpan(values::Decimal(*period)));
            // A cap of no adverts would refuse for ever with no expiry; it is taken as a typo.
            if (read.Amount() > 0)
                cap = read;
            else
                Extensions::LogWarning(owner_, "The cap of {0} at {1} has the amount {2}; it is ignored.",
                                       KLAdTypeConverter::AdTypeToString(type), location.Name(), read.Amount());
        }
        // A location without "initialLoadPriority" gets the largest int32, which puts its first
        // load behind those with a smaller number.
        return AdLocationMediationConfig(std::move(filter),
                                         ignoreCutOff ? AdsConfigParser::IGNORED_CUTOFF_IN_SECONDS : defaults.CutOffInSeconds(),
                                         priority == nullptr ? defaults.InitialLoadPriority() : values::WholeNumber(*priority),
                                         firstLoad == nullptr ? defaults.TimeToFirstLoad() : values::Decimal(*firstLoad),
                                         loadCutOff == nullptr ? defaults.LoadCutOffTimer() : values::Decimal(*loadCutOff), cap);
    }

    // Drops locations without networks, types without locations, and the settings of networks
    // no remaining location names.
    std::shared_ptr<AdsConfig> Trimmed(std::string identifier) {
        AdsConfig::MediationConfigsMap configs;
        std::unordered_set<AdNetworkId> used;
        for (auto& [type, tables] : tables_) {
            // Empty locations must go before the type is tested, since a type that had only such
            // locations has to go as well.
            for (const AdLocation& location : tables.locations.Keys())
                if (tables.locations.At(location).NetworkFilter().IsEmpty()) tables.locations.Erase(location);
            if (tables.locations.IsEmpty()) continue;
            for (const auto& [location, config] : tables.locations)
                for (const auto& [id, network] : config.NetworkFilter()) used.insert(id);
            configs.Set(type, AdTypeMediationConfig(std::move(tables.locations), tables.defaults.TimeToFirstAd(),
                                                    std::move(tables.firstView)));
        }
        // Waits until the types are done, because a network unused by one type may be used by
        // another.
        for (const AdNetworkId& id : networkParameters_.Keys())
            if (!used.contains(id)) networkParameters_.Erase(id);
        return std::make_shared<AdsConfig>(std::move(networkParameters_), std::move(identifier), std::move(configs));
    }

    const AdsConfigParser& owner_;
    const KLJson* configs_ = nullptr;
    const KLJson* types_ = nullptr;
    const KLJson* networks_ = nullptr;
    OrderedMap<KLAdType, TypeTables> tables_;
    AdsConfig::NetworkParametersMap networkParameters_;
};

}  // namespace

AdsConfigParser::AdsConfigParser(std::shared_ptr<IJsonValidator> validator)
    : validator_(Extensions::ThrowIfNull(std::move(validator), "validator")) {}

bool AdsConfigParser::IsJsonValid(std::string_view text) {
    std::optional<std::vector<std::string>> errors = validator_->Validate(text);
    if (!errors || errors->empty()) return true;
    for (const std::string& error : *errors) Extensions::LogError(*this, error);
    return false;
}

std::shared_ptr<AdsConfig> AdsConfigParser::Parse(std::string_view text) {
    // Outside the try block, so an exception from the validator reaches the caller unchanged.
    if (!IsJsonValid(text)) return nullptr;
    try {
        return DocumentParser(*this).Run(text);
    } catch (const ConfigParseError&) {
        // Must precede the handler for std::exception, its base class, which would otherwise wrap
        // it again.
        throw;
    } catch (const std::bad_alloc&) {
        // Lack of memory says nothing about the document, so it is not turned into a
        // ConfigParseError.
        throw;
    } catch (const std::exception& e) {
        // Identifier and map failures of a malformed element.
        throw ConfigParseError(e.what());
    }
}

}  // namespace kl
