#pragma once
// Number parsing that never fails: the parsed value, or the default when the text is empty,
// malformed or out of the type's range. Locale-free: "1.5" reads the same on every device.
// Blanks around the number and a leading '+' are allowed; floats also accept an exponent,
// thousands separators (",") before the point, "NaN", "Infinity" and "-Infinity".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kl {

class TryParseWithDefault {
public:
    static int16_t ToInt16(std::string_view text, int16_t defaultValue);
    static int32_t ToInt32(std::string_view text, int32_t defaultValue);
    static int64_t ToInt64(std::string_view text, int64_t defaultValue);
    static uint16_t ToUInt16(std::string_view text, uint16_t defaultValue);
    static uint32_t ToUInt32(std::string_view text, uint32_t defaultValue);
    static uint64_t ToUInt64(std::string_view text, uint64_t defaultValue);
    static float ToSingle(std::string_view text, float defaultValue);
    static double ToDouble(std::string_view text, double defaultValue);
    static uint8_t ToByte(std::string_view text, uint8_t defaultValue);
    static int8_t ToSByte(std::string_view text, int8_t defaultValue);

    // The parsed value or nothing; the building blocks of the members above.
    template <class T>
    static std::optional<T> Parse(std::string_view text);
};

extern template std::optional<int16_t> TryParseWithDefault::Parse<int16_t>(std::string_view);
extern template std::optional<int32_t> TryParseWithDefault::Parse<int32_t>(std::string_view);
extern template std::optional<int64_t> TryParseWithDefault::Parse<int64_t>(std::string_view);
extern template std::optional<uint16_t> TryParseWithDefault::Parse<uint16_t>(std::string_view);
extern template std::optional<uint32_t> TryParseWithDefault::Parse<uint32_t>(std::string_view);
extern template std::optional<uint64_t> TryParseWithDefault::Parse<uint64_t>(std::string_view);
extern template std::optional<uint8_t> TryParseWithDefault::Parse<uint8_t>(std::string_view);
extern template std::optional<int8_t> TryParseWithDefault::Parse<int8_t>(std::string_view);
extern template std::optional<float> TryParseWithDefault::Parse<float>(std::string_view);
extern template std::optional<double> TryParseWithDefault::Parse<double>(std::string_view);

}  // namespace kl
