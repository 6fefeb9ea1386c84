#pragma once
// The name of an advertising network as the adverts configuration writes it: "supersonic"
// (IronSource), "facebookaudience" (Audience Network), "vungle", "dummy" (the test networks).
// Compared ordinally and case-sensitively; converts from and to its text, and equals its text.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "frame/Extensions.h"

namespace kl {

class AdNetworkId {
public:
    // No id: only containers make these.
    AdNetworkId() = default;
    // Throw ArgumentException naming "id" for an empty or null text.
    AdNetworkId(std::string id) : id_(std::move(id)) { Extensions::ThrowIfNullOrEmpty(id_, "id"); }  // NOLINT: an id is its text
    AdNetworkId(const char* id) : id_((Extensions::ThrowIfNullOrEmpty(id, "id"), id)) {}             // NOLINT

    const std::string& Id() const { return id_; }
    const std::string& ToString() const { return id_; }
    operator const std::string&() const { return id_; }  // NOLINT
    bool Equals(std::string_view text) const { return id_ == text; }
    std::int32_t GetHashCode() const { return static_cast<std::int32_t>(std::hash<std::string>{}(id_)); }

    bool operator==(const AdNetworkId& other) const = default;
    std::strong_ordering operator<=>(const AdNetworkId& other) const = default;
    bool operator==(std::string_view text) const { return id_ == text; }
    bool operator==(const std::string& text) const { return id_ == text; }
    bool operator==(const char* text) const { return text != nullptr && id_ == text; }

private:
    std::string id_;
};

}  // namespace kl

template <>
struct std::hash<kl::AdNetworkId> {
    std::size_t operator()(const kl::AdNetworkId& id) const noexcept { return std::hash<std::string>{}(id.Id()); }
};
