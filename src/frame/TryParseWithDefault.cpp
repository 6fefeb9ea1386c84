/*
 * Parses numbers from text without using the locale or throwing on bad input. Parse trims the
 * text, takes an integer or a floating-point path by type, and gives nullopt unless the whole text
 * is one number in range. The To functions are thin wrappers that turn nullopt into the caller's
 * default.
 */
#include "frame/TryParseWithDefault.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

#include "platform/base/StringUtils.h"

namespace kl {

template <class T>
std::optional<T> TryParseWithDefault::Parse(std::string_view text) {
    text = base::Trim(text);
    if (text.empty()) return std::nullopt;
    if constexpr (std::is_integral_v<T>) {
        // from_chars does not accept a leading plus, so it is removed here. A second sign is
        // refused, or "+-5" would pass as -5.
        if (text.front() == '+') {
            text.remove_prefix(1);
            if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
        }
        if constexpr (std::is_unsigned_v<T>) {
            // "-0" is zero; any other negative is out of range.
            if (text.front() == '-') {
                std::string_view rest = text.substr(1);
                // "-0" and "-00" give 0, while "-" and "-1" fail.
                if (rest.empty() || rest.find_first_not_of('0') != std::string_view::npos) return std::nullopt;
                return T{0};
            }
        }
        T value{};
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
        // Both checks are needed: 300 as uint8_t sets the error, while "12abc" parses 12 without
        // one but stops before the end.
        if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return value;
    } else {
        bool negative = false;
        std::string_view body = text;
        if (body.front() == '+' || body.front() == '-') {
            negative = body.front() == '-';
            body.remove_prefix(1);
        }
        // The sign is ignored for NaN, so "-NaN" gives the same value as "NaN".
        if (body == "NaN") return std::numeric_limits<T>::quiet_NaN();
        if (body == "Infinity" || body == "\u221e")
            return negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        // Thousands separators stand only before the point and the exponent.
        std::string digits;
        digits.reserve(body.size() + 1);
        if (negative) digits.push_back('-');
        bool inInteger = true;
        for (char c : body) {
            // "1,234.5" becomes "1234.5", while "1.5,0" fails. Group sizes are not checked, so
            // "1,2" reads as 12.
            if (c == ',') {
                if (!inInteger) return std::nullopt;
                continue;
            }
            if (c == '.' || c == 'e' || c == 'E') inInteger = false;
            if (c == '+' || c == '-') {
                // only as the exponent's sign
                if (digits.empty() || (digits.back() != 'e' && digits.back() != 'E')) return std::nullopt;
            }
            digits.push_back(c);
        }
        // Text made only of a sign or separators, such as "-" or ",", leaves no digits to parse.
        if (digits.empty() || digits == "-") return std::nullopt;
        T value{};
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
        if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        // from_chars also reads spellings such as "inf" and "nan"; this refuses them, so only the
        // exact words matched above give non-finite values.
        if (!std::isfinite(value)) return std::nullopt;
        return value;
    }
}

// The template body lives in this file, so other files can link only against the types listed
// here; a new type needs its own line.
template std::optional<int16_t> TryParseWithDefault::Parse<int16_t>(std::string_view);
template std::optional<int32_t> TryParseWithDefault::Parse<int32_t>(std::string_view);
template std::optional<int64_t> TryParseWithDefault::Parse<int64_t>(std::string_view);
template std::optional<uint16_t> TryParseWithDefault::Parse<uint16_t>(std::string_view);
template std::optional<uint32_t> TryParseWithDefault::Parse<uint32_t>(std::string_view);
template std::optional<uint64_t> TryParseWithDefault::Parse<uint64_t>(std::string_view);
template std::optional<uint8_t> TryParseWithDefault::Parse<uint8_t>(std::string_view);
template std::optional<int8_t> TryParseWithDefault::Parse<int8_t>(std::string_view);
template std::optional<float> TryParseWithDefault::Parse<float>(std::string_view);
template std::optional<double> TryParseWithDefault::Parse<double>(std::string_view);

// The default stands in only for a failed parse: with a default of 7, "abc" gives 7 but "0" gives
// 0.
int16_t TryParseWithDefault::ToInt16(std::string_view t, int16_t d) { return Parse<int16_t>(t).value_or(d); }
int32_t TryParseWithDefault::ToInt32(std::string_view t, int32_t d) { return Parse<int32_t>(t).value_or(d); }
int64_t TryParseWithDefault::ToInt64(std::string_view t, int64_t d) { return Parse<int64_t>(t).value_or(d); }
uint16_t TryParseWithDefault::ToUInt16(std::string_view t, uint16_t d) { return Parse<uint16_t>(t).value_or(d); }
uint32_t TryParseWithDefault::ToUInt32(std::string_view t, uint32_t d) { return Parse<uint32_t>(t).value_or(d); }
uint64_t TryParseWithDefault::ToUInt64(std::string_view t, uint64_t d) { return Parse<uint64_t>(t).value_or(d); }
float TryParseWithDefault::ToSingle(std::string_view t, float d) { return Parse<float>(t).value_or(d); }
double TryParseWithDefault::ToDouble(std::string_view t, double d) { return Parse<double>(t).value_or(d); }
// Eight-bit types are read as numbers, not characters: "65" gives 65, and "256" is out of range
// and gives the default.
uint8_t TryParseWithDefault::ToByte(std::string_view t, uint8_t d) { return Parse<uint8_t>(t).value_or(d); }
int8_t TryParseWithDefault::ToSByte(std::string_view t, int8_t d) { return Parse<int8_t>(t).value_or(d); }

}  // namespace kl
