#pragma once
// A place in the game where an advert may appear ("HomeScreen~Pack"). A name is compared whole,
// ordinally and case-sensitively; "~" and "|" in it carry no meaning. There is no conversion from
// or to a text: callers construct a location from its name.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "frame/Extensions.h"

namespace kl {

class AdLocation {
public:
    static constexpr const char* DEFAULT_NAME = "defaultScreen";

    // No name: equal only to another default value, hash 0. Only containers make these.
    AdLocation() = default;
    // Throws ArgumentException naming "name" for an empty name.
    explicit AdLocation(std::string name) : name_(std::move(name)) { Extensions::ThrowIfNullOrEmpty(name_, "name"); }

    // "defaultScreen": configured for every advert type the configuration has, and the location
    // that serves a game location the configuration does not name.
    static const AdLocation& Default() {
        static const AdLocation location(DEFAULT_NAME);
        return location;
    }

    const std::string& Name() const { return name_; }
    const std::string& ToString() const { return name_; }
    bool Equals(std::string_view text) const { return name_ == text; }
    // The hash of the name, 0 without one.
    std::int32_t GetHashCode() const { return name_.empty() ? 0 : static_cast<std::int32_t>(std::hash<std::string>{}(name_)); }

    bool operator==(const AdLocation& other) const = default;
    std::strong_ordering operator<=>(const AdLocation& other) const = default;

private:
    std::string name_;
};

}  // namespace kl

template <>
struct std::hash<kl::AdLocation> {
    std::size_t operator()(const kl::AdLocation& location) const noexcept { return std::hash<std::string>{}(location.Name()); }
};
