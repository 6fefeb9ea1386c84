#pragma once
// One parameter of an analytics event: a key with a text or a number. Flags are sent as 1 and 0;
// a missing text is sent as "null".

#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace kl {

enum class ParameterType { STRING = 0, DOUBLE = 1 };

class AnalyticsParameter {
public:
    AnalyticsParameter(std::string key, std::string value)
        : type_(ParameterType::STRING), key_(std::move(key)), value_(std::move(value)) {}
    AnalyticsParameter(std::string key, const char* value)
        : AnalyticsParameter(std::move(key), value == nullptr ? std::string("null") : std::string(value)) {}
    AnalyticsParameter(std::string key, const std::optional<std::string>& value)
        : AnalyticsParameter(std::move(key), value ? *value : std::string("null")) {}
    AnalyticsParameter(std::string key, double value) : type_(ParameterType::DOUBLE), key_(std::move(key)), value_(value) {}
    AnalyticsParameter(std::string key, bool value) : AnalyticsParameter(std::move(key), value ? 1.0 : 0.0) {}
    // Other numbers are sent as doubles.
    template <class N>
    requires(std::is_arithmetic_v<N> && !std::is_same_v<N, bool> && !std::is_same_v<N, double>)
        AnalyticsParameter(std::string key, N value)
        : AnalyticsParameter(std::move(key), static_cast<double>(value)) {}

    ParameterType Type() const { return type_; }
    const std::string& Key() const { return key_; }
    // The text of a STRING parameter ("" for a DOUBLE one).
    const std::string& StringValue() const;
    // The number of a DOUBLE parameter (0 for a STRING one).
    double DoubleValue() const;

    // "key=value" in the invariant culture; numbers in the general form (1, 0.5, 1E-05).
    std::string ToString() const;

    bool operator==(const AnalyticsParameter& other) const = default;

private:
    ParameterType type_;
    std::string key_;
    std::variant<std::string, double> value_;
};

}  // namespace kl
