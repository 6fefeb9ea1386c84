/*
 * Reads one JSON value as text, a whole number, a decimal or a yes/no by asking its kind first, so
 * that a typed read runs only on a kind it accepts. A value of an unfit kind gives a fallback
 * instead of an exception. The functions share no state and may be called in any order.
 */
#include "ads/AdsConfigValues.h"

#include <cmath>
#include <limits>

#include "frame/TryParseWithDefault.h"
#include "platform/base/StringUtils.h"

namespace kl::AdsConfigValues {

namespace {

std::int32_t Clamp(long double value) {
    // The limits are tested before the cast because converting a floating value outside the
    // target's range is undefined. 3000000000 gives 2147483647.
    if (value >= static_cast<long double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<long double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// A sign and digits only: an integer too long for 64 bits.
bool IsIntegerText(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    // A lone sign is no number: "-" is empty once its sign is removed.
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string Text(const KLJson& value) {
    if (value.is_string()) return value.get<std::string>();
    // Invalid UTF-8 inside the value is replaced; the default handler would throw.
    return value.dump(-1, ' ', false, KLJson::error_handler_t::replace);
}

std::int32_t WholeNumber(const KLJson& value) {
    // The library counts unsigned numbers as integers too. They are kept out here because one
    // above the signed 64-bit range would turn negative and clamp to the wrong end.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return Clamp(static_cast<long double>(value.get<std::int64_t>()));
    if (value.is_number_unsigned()) return Clamp(static_cast<long double>(value.get<std::uint64_t>()));
    if (value.is_number_float()) {
        double number = value.get<double>();
        // Infinity equals its own truncation, so the finite test is what sends it to 0 and not to
        // a limit.
        if (!std::isfinite(number) || std::trunc(number) != number) return 0;
        return Clamp(number);
    }
    if (!value.is_string()) return 0;
    std::string_view text = base::Trim(value.get_ref<const std::string&>());
    if (auto parsed = TryParseWithDefault::Parse<std::int64_t>(text)) return Clamp(static_cast<long double>(*parsed));
    // "-99999999999999999999" does not fit 64 bits, yet its sign still tells which limit to give.
    if (IsIntegerText(text))
        return text.front() == '-' ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
    return 0;
}

double Decimal(const KLJson& value) {
    double number = 0;
    if (value.is_number())
        number = value.get<double>();
    else if (value.is_string())
        number = TryParseWithDefault::Parse<double>(value.get_ref<const std::string&>()).value_or(0);
    return std::isfinite(number) ? number : 0;
}

bool Boolean(const KLJson& value) {
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    // Objects and arrays read true, even empty ones.
    if (!value.is_string()) return true;
    std::string_view text = base::Trim(value.get_ref<const std::string&>());
    return !(text.empty() || text == "0" || base::EqualsIgnoreCase(text, "false") || base::EqualsIgnoreCase(text, "no"));
}

}  // namespace kl::AdsConfigValues
