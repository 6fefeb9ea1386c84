#pragma once
// The JSON forms of stored values. Every record type names its own members in its to_json /
// from_json pair (KLJsonRead reads one member by name), enumerations are written by name
// (KL_JSON_ENUM), date-times in their stored text form and durations as tick counts.
//
//   struct Clock { std::string name; kl::DateTime start; };
//   inline void to_json(kl::KLJson& j, const Clock& c) { j = {{"name", c.name}, {"startedAt", c.start}}; }
//   inline void from_json(const kl::KLJson& j, Clock& c) { kl::KLJsonRead(j, "name", c.name); kl::KLJsonRead(j, "startedAt", c.start); }

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "data/StoredDateTime.h"
#include "frame/DateTime.h"

namespace kl {
using KLJson = nlohmann::ordered_json;
}  // namespace kl

namespace nlohmann {

template <>
struct adl_serializer<kl::DateTime> {
    template <class BasicJson>
    static void to_json(BasicJson& j, const kl::DateTime& value) {
        j = kl::DateTimeToStoredText(value);
    }
    template <class BasicJson>
    static void from_json(const BasicJson& j, kl::DateTime& value) {
        if (!j.is_string()) throw std::invalid_argument("A date-time must be a JSON string");
        const auto& text = j.template get_ref<const typename BasicJson::string_t&>();
        auto parsed = kl::DateTimeFromStoredText(text);
        if (!parsed) throw std::invalid_argument("Not a date-time text: " + text);
        value = *parsed;
    }
};

template <>
struct adl_serializer<kl::TimeSpan> {
    template <class BasicJson>
    static void to_json(BasicJson& j, const kl::TimeSpan& value) {
        j = value.count();
    }
    template <class BasicJson>
    static void from_json(const BasicJson& j, kl::TimeSpan& value) {
        if (!j.is_number_integer()) throw std::invalid_argument("A duration must be a whole number of ticks");
        value = kl::TimeSpan(j.template get<std::int64_t>());
    }
};

// An absent optional is written as null, and null reads back as absent.
template <class T>
struct adl_serializer<std::optional<T>> {
    template <class BasicJson>
    static void to_json(BasicJson& j, const std::optional<T>& value) {
        if (value)
            j = *value;
        else
            j = nullptr;
    }
    template <class BasicJson>
    static void from_json(const BasicJson& j, std::optional<T>& value) {
        if (j.is_null())
            value.reset();
        else
            value = j.template get<T>();
    }
};

}  // namespace nlohmann

namespace kl {

// Reads a member when the object has it and it is not null; otherwise the field keeps its value,
// so members added in a later build read as their initial values from older texts.
template <class T>
void KLJsonRead(const KLJson& object, std::string_view name, T& field) {
    if (!object.is_object()) throw std::invalid_argument("Expected a JSON object");
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return;
    field = it->template get<T>();
}

}  // namespace kl

// Enumerations are written by name and read by name (or number); an unknown name fails the read.
// Use at namespace scope of the enumeration:
//   KL_JSON_ENUM(ConsentState, {{ConsentState::Unknown, "Unknown"}, {ConsentState::Given, "Given"}})
#define KL_JSON_ENUM(EnumType, ...)                                                                    \
    inline const std::initializer_list<std::pair<EnumType, const char*>>& KLJsonEnumNames(EnumType*) { \
        static const std::initializer_list<std::pair<EnumType, const char*>> names = __VA_ARGS__;      \
        return names;                                                                                  \
    }                                                                                                  \
    inline void to_json(::kl::KLJson& j, const EnumType& value) {                                      \
        for (const auto& entry : KLJsonEnumNames(static_cast<EnumType*>(nullptr)))                     \
            if (entry.first == value) {                                                                \
                j = entry.second;                                                                      \
                return;                                                                                \
            }                                                                                          \
        j = static_cast<long long>(value);                                                             \
    }                                                                                                  \
    inline void from_json(const ::kl::KLJson& j, EnumType& value) {                                    \
        if (j.is_string()) {                                                                           \
            const auto& text = j.get_ref<const std::string&>();                                        \
            for (const auto& entry : KLJsonEnumNames(static_cast<EnumType*>(nullptr)))                 \
                if (text == entry.second) {                                                            \
                    value = entry.first;                                                               \
                    return;                                                                            \
                }                                                                                      \
            throw std::invalid_argument("Unknown " #EnumType " name: " + text);                        \
        }                                                                                              \
        if (j.is_number_integer()) {                                                                   \
            value = static_cast<EnumType>(j.get<long long>());                                         \
            return;                                                                                    \
        }                                                                                              \
        throw std::invalid_argument("Expected a " #EnumType " name");                                  \
    }
