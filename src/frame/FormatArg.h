#pragma once
// One argument of an invariant-culture composite format: a text, a number, a flag, a character, a
// date-time or a time span. Conversions are implicit so that a call reads like the format's use:
//   Extensions::FormatInvariant("{0} of {1:0.0}", name, ratio);
// Enumerations are written by name when a ToString(E) is found for them, else by number; objects
// with a ToString() member by that text.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "frame/DateTime.h"

namespace kl {

namespace detail {
template <class T>
concept HasMemberToString = requires(const T& value) {
    { value.ToString() } -> std::convertible_to<std::string>;
};
template <class E>
concept HasFreeToString = requires(const E& value) {
    { ToString(value) } -> std::convertible_to<std::string>;
};
// Outside the class, where the member ToString would hide the enumeration's own.
template <class E>
std::string EnumText(const E& value) {
    return std::string(ToString(value));
}
template <class T>
struct IsDuration : std::false_type {};
template <class R, class P>
struct IsDuration<std::chrono::duration<R, P>> : std::true_type {};
template <class T>
struct IsSystemTimePoint : std::false_type {};
template <class D>
struct IsSystemTimePoint<std::chrono::time_point<std::chrono::system_clock, D>> : std::true_type {};
}  // namespace detail

class FormatArg {
public:
    enum class Kind { Null, Text, Int, UInt, Double, Float, Bool, Char, Date, Span };

    FormatArg(std::nullptr_t) {}
    FormatArg(const char* text) {
        if (text != nullptr) SetText(text);
    }
    FormatArg(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}
    FormatArg(std::string_view text) : kind_(Kind::Text), text_(text) {}
    FormatArg(bool value) : kind_(Kind::Bool), int_(value ? 1 : 0) {}
    FormatArg(char value) : kind_(Kind::Char), text_(1, value) {}
    FormatArg(float value) : kind_(Kind::Float), double_(value) {}
    FormatArg(double value) : kind_(Kind::Double), double_(value) {}
    FormatArg(long double value) : kind_(Kind::Double), double_(static_cast<double>(value)) {}
    FormatArg(const DateTime& value) : kind_(Kind::Date), date_(value) {}

    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>) FormatArg(T value)
        : bits_(static_cast<int>(sizeof(T) * 8)) {
        if constexpr (std::is_signed_v<T>) {
            kind_ = Kind::Int;
            int_ = value;
        } else {
            kind_ = Kind::UInt;
            uint_ = value;
        }
    }

    template <class E>
    requires std::is_enum_v<E> FormatArg(E value) {
        if constexpr (detail::HasFreeToString<E>) {
            SetText(detail::EnumText(value));
        } else {
            using U = std::underlying_type_t<E>;
            *this = FormatArg(static_cast<U>(value));
        }
    }

    template <class R, class P>
    FormatArg(std::chrono::duration<R, P> span) : kind_(Kind::Span), span_(std::chrono::duration_cast<Ticks>(span)) {}

    template <class D>
    FormatArg(std::chrono::time_point<std::chrono::system_clock, D> utc)
        : kind_(Kind::Date), date_(DateTime::FromUtc(std::chrono::time_point_cast<DateTime::Clock::duration>(utc))) {}

    template <class T>
    requires(detail::HasMemberToString<T> && !std::is_arithmetic_v<T> && !std::is_enum_v<T>) FormatArg(const T& value)
        : kind_(Kind::Text), text_(value.ToString()) {}

    Kind GetKind() const { return kind_; }

    // The value written with the format specifier (the part after ':' in "{0:0.0}"); an empty
    // specifier gives the value's general form. Throws FormatException for a specifier the value's
    // type does not accept.
    std::string ToString(std::string_view format = {}) const;

private:
    void SetText(std::string text) {
        kind_ = Kind::Text;
        text_ = std::move(text);
    }

    Kind kind_ = Kind::Null;
    std::string text_;
    int64_t int_ = 0;
    uint64_t uint_ = 0;
    double double_ = 0;
    int bits_ = 64;
    DateTime date_;
    Ticks span_{0};
};

// Invariant number and date texts, for callers that format one value outside a composite format.
namespace invariant {
// Shortest text that reads back as the same double ("R"), .NET style: 1E+15, 1E-05, 0.1.
std::string RoundTrip(double value);
// The general form with up to 15 significant digits: 0.5, 1, 1E-05, 123456789012346.
std::string General(double value);
// A date-time in a custom or standard .NET date format ("yyyyMMdd", "HH:mm:ss", "o").
std::string FormatDate(const DateTime& value, std::string_view format);
// A time span in a custom or standard .NET format ("c": [-][d.]hh:mm:ss[.fffffff]).
std::string FormatSpan(TimeSpan value, std::string_view format);
// A number in a numeric format with the given currency symbol for "C" (the invariant one is "¤").
std::string FormatNumber(double value, std::string_view format, std::string_view currencySymbol = "\u00a4");
}  // namespace invariant

}  // namespace kl
