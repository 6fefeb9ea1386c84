#pragma once
// Turns the text of the adverts configuration into an AdsConfig. A validator may refuse the text
// first (then no configuration, its errors logged). The per-type settings, the network entries
// and the location sections are read by the rules in AdsConfigValues.h; every configured type
// gets "defaultScreen"; locations without networks, types without locations and the settings of
// networks no location names are dropped.
//
// A text that is not a readable document (not JSON, too deeply nested, a member of the wrong
// JSON type, an enabled network or a listed network without a name, an empty location name)
// throws ConfigParseError and nothing else; no partial result remains. Main thread; no state is
// kept between calls.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ads/AdsConfig.h"

namespace kl {

class ConfigParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IJsonValidator {
public:
    virtual ~IJsonValidator() = default;
    // The text's errors; none (or an empty list) when it may be parsed.
    virtual std::optional<std::vector<std::string>> Validate(std::string_view text) = 0;
};

// Lets every text through.
class JsonValidator : public IJsonValidator {
public:
    std::optional<std::vector<std::string>> Validate(std::string_view) override { return std::nullopt; }
};

class IAdsConfigParser {
public:
    virtual ~IAdsConfigParser() = default;
    // Null when the validator refused the text; throws ConfigParseError for an unreadable one.
    virtual std::shared_ptr<AdsConfig> Parse(std::string_view text) = 0;
};

class AdsConfigParser : public IAdsConfigParser {
public:
    static constexpr const char* ADSCONFIG_NODE = "ads_json";
    static constexpr const char* CONFIGS_NODE = "configs";
    static constexpr const char* NETWORKS_NODE = "networks";
    static constexpr const char* TYPES_NODE = "types";
    static constexpr const char* JSON_IDENTIFIER = "jsonIdentifier";
    static constexpr const char* NETWORK_NAME = "name";
    static constexpr const char* WEIGHT_PARAMETER = "{0}Weight";
    static constexpr const char* BACKFILL_PRIORITY_PARAMETER = "{0}BackfillPriority";
    static constexpr const char* TRY_NEXT_PARAMETER = "{0}TryNext";
    static constexpr double IGNORED_CUTOFF_IN_SECONDS = 0;
    // Deeper documents are refused: nothing legitimate nests this far, and copying or writing a
    // deeper value recurses.
    static constexpr int MAX_DEPTH = 64;

    // Throws ArgumentNullException("validator").
    explicit AdsConfigParser(std::shared_ptr<IJsonValidator> validator);

    std::shared_ptr<AdsConfig> Parse(std::string_view text) override;

private:
    bool IsJsonValid(std::string_view text);

    std::shared_ptr<IJsonValidator> validator_;
};

}  // namespace kl
