#pragma once
// Configuration values by key, as JSON text: the server's value combined with the shipped
// default (a partial or malformed server value never removes a default), the default alone when
// the server has none, the empty text when neither knows the key.
//
// Typed reads follow one quoting rule whatever the source: numbers and booleans read the same
// written plain (5, true) or as JSON strings ("5", "true"), and a string reads from a JSON string
// or from the bare text. A value that cannot be read as the type is logged and the default is
// read instead; a typed read never throws.
//
//   auto credits = KLApp::RemoteConfig()->GetValue<std::map<std::string, double>>("DefaultCredits");
//   if (credits) ...   // none: the key is unknown or neither text reads as the type

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/KLJson.h"
#include "frame/Extensions.h"
#include "frame/KLDebug.h"
#include "platform/async/Event.h"
#include "platform/base/Result.h"
#include "platform/engine/TypeName.h"

namespace kl {

namespace remote_value_detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsTextMap : std::false_type {};
template <class V, class C, class A>
struct IsTextMap<std::map<std::string, V, C, A>> : std::true_type {};
template <class V, class H, class E, class A>
struct IsTextMap<std::unordered_map<std::string, V, H, E, A>> : std::true_type {};

// The brackets of a text outside its JSON strings: whether its quotation marks pair up and it never
// closes more than it opened, whether it has any, and how deep they nest.
struct BracketScan {
    bool balanced = true;
    bool hasBrackets = false;
    int maxDepth = 0;
};

inline BracketScan ScanBrackets(std::string_view text) {
    BracketScan scan;
    bool inString = false;
    bool escaped = false;
    int depth = 0;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            scan.hasBrackets = true;
            scan.maxDepth = std::max(scan.maxDepth, ++depth);
        } else if ((c == '}' || c == ']') && --depth < 0) {
            scan.balanced = false;
            return scan;
        }
    }
    scan.balanced = !inString;
    return scan;
}

inline std::optional<bool> BooleanOf(const KLJson& node) {
    if (node.is_boolean()) return node.get<bool>();
    if (!node.is_string()) return std::nullopt;
    const auto& text = node.get_ref<const std::string&>();
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

// A number held by the node, or written whole as the node's string (locale-free).
template <class N>
std::optional<N> NumberOf(const KLJson& node) {
    if (node.is_number_integer() && !node.is_number_unsigned()) {
        auto v = node.get<std::int64_t>();
        if constexpr (std::is_integral_v<N>) {
            if (!std::in_range<N>(v)) return std::nullopt;
        }
        return static_cast<N>(v);
    }
    if (node.is_number_unsigned()) {
        auto v = node.get<std::uint64_t>();
        if constexpr (std::is_integral_v<N>) {
            if (!std::in_range<N>(v)) return std::nullopt;
        }
        return static_cast<N>(v);
    }
    double value = 0;
    if (node.is_number_float()) {
        value = node.get<double>();
    } else if (node.is_string()) {
        const auto& text = node.get_ref<const std::string&>();
        if constexpr (std::is_integral_v<N>) {
            N whole{};
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
            if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return whole;
        }
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(value)) return std::nullopt;
    if constexpr (std::is_integral_v<N>) {
        // Whole and inside [min, 2^digits): every such double converts exactly.
        if (value != std::trunc(value) || value < static_cast<double>(std::numeric_limits<N>::min()) ||
            value >= std::ldexp(1.0, std::numeric_limits<N>::digits))
            return std::nullopt;
    } else {
        if (std::fabs(value) > static_cast<double>(std::numeric_limits<N>::max())) return std::nullopt;
    }
    return static_cast<N>(value);
}

// Turns every string that spells a number or a boolean into that value, for record types read
// through their own from_json. Walks with its own stack, so deep documents cannot overflow it.
inline void UnquoteScalars(KLJson& document) {
    std::vector<KLJson*> pending{&document};
    while (!pending.empty()) {
        KLJson* node = pending.back();
        pending.pop_back();
        if (node->is_structured()) {
            for (auto& child : *node) pending.push_back(&child);
        } else if (node->is_string()) {
            if (auto flag = BooleanOf(*node)) {
                *node = *flag;
            } else if (auto whole = NumberOf<std::int64_t>(*node)) {
                *node = *whole;
            } else if (auto number = NumberOf<double>(*node)) {
                *node = *number;
            }
        }
    }
}

template <class T>
base::Result<T> FromNode(const KLJson& node) {
    if constexpr (std::is_same_v<T, bool>) {
        if (auto flag = BooleanOf(node)) return *flag;
        return base::Fail("not a boolean");
    } else if constexpr (std::is_arithmetic_v<T>) {
        if (auto number = NumberOf<T>(node)) return *number;
        return base::Fail("not a number of that range");
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (node.is_string()) return node.get<std::string>();
        if (node.is_number() || node.is_boolean()) return node.dump();
        return base::Fail("not a text");
    } else if constexpr (IsOptional<T>::value) {
        if (node.is_null()) return T{};
        auto inner = FromNode<typename T::value_type>(node);
        if (!inner) return base::Fail(inner.Error());
        return T{std::move(*inner)};
    } else if constexpr (IsTextMap<T>::value) {
        if (!node.is_object()) return base::Fail("not an object");
        T result;
        for (const auto& [key, member] : node.items()) {
            auto value = FromNode<typename T::mapped_type>(member);
            if (!value) return base::Fail("member " + key + ": " + value.Error());
            result.insert_or_assign(key, std::move(*value));
        }
        return result;
    } else if constexpr (IsVector<T>::value) {
        if (!node.is_array()) return base::Fail("not an array");
        T result;
        for (const auto& element : node) {
            auto value = FromNode<typename T::value_type>(element);
            if (!value) return base::Fail(value.Error());
            result.push_back(std::move(*value));
        }
        return result;
    } else {
        try {
            return node.get<T>();
        } catch (const std::exception&) {}
        try {
            KLJson copy = node;
            UnquoteScalars(copy);
            return copy.get<T>();
        } catch (const std::exception& e) {
            return base::Fail(e.what());
        }
    }
}

}  // namespace remote_value_detail

// How deep the brackets of a remote-configuration text may nest.
inline constexpr int REMOTE_VALUE_MAX_DEPTH = 64;

// A remote-configuration text read as T under the quoting rule above.
template <class T>
base::Result<T> ReadRemoteValue(std::string_view text) {
    // Deeper documents are refused before anything walks them.
    if (remote_value_detail::ScanBrackets(text).maxDepth > REMOTE_VALUE_MAX_DEPTH) return base::Fail("nested too deep");
    KLJson document = KLJson::parse(text, nullptr, false);
    if (document.is_discarded()) {
        if constexpr (std::is_same_v<T, std::string>) {
            return std::string(text);
        } else {
            return base::Fail("not JSON");
        }
    }
    return remote_value_detail::FromNode<T>(document);
}

class IRemoteConfig {
public:
    // Never raised before the first fetch has ended or timed out; raised once per process.
    using FinishedInitializationEvent = async::Event<>;

    virtual ~IRemoteConfig() = default;
    virtual FinishedInitializationEvent& FinishedInitialization() = 0;
    // The combined value's JSON text; empty when neither source knows the key.
    virtual std::string GetValue(const std::string& key) = 0;
    // The shipped default's JSON text; empty (and logged) when the key has none.
    virtual std::string GetDefaultValue(const std::string& key) = 0;

    // The value read as T; none when the key is unknown or neither the combined value nor the
    // default reads as T (logged).
    template <class T>
    std::optional<T> GetValue(const std::string& key) {
        std::string text = GetValue(key);
        if (!text.empty()) {
            auto value = ReadRemoteValue<T>(text);
            if (value) return std::move(*value);
            KLDebug::LogError(
                Extensions::FormatInvariant("[RemoteConfig] Value of {0} cannot be read as {1} ({2}). Using default value.", key,
                                            engine::TypeNameOf<T>(), value.Error()));
            std::string fallback = GetDefaultValue(key);
            if (!fallback.empty()) {
                auto defaultValue = ReadRemoteValue<T>(fallback);
                if (defaultValue) return std::move(*defaultValue);
            }
        }
        KLDebug::Assert(false, Extensions::FormatInvariant("Cant get key {0} on {1} type!", key, engine::TypeNameOf<T>()));
        return std::nullopt;
    }
};

}  // namespace kl
