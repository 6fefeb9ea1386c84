// Reads arbitrary text as a query string. Decoding never grows the text, every "&"-separated
// piece gives at most one pair, and text without escapes decodes to itself.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/HttpParsing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto params = studio::http::ParseQuery(text);
    if (params.size() > static_cast<size_t>(std::count(text.begin(), text.end(), '&')) + 1) std::abort();
    for (const auto& [key, value] : params) {
        if (key.size() + value.size() > size) std::abort();
    }
    std::string decoded = studio::http::PercentDecode(text, false);
    if (decoded.size() > size) std::abort();
    if (text.find('%') == std::string_view::npos && decoded != text) std::abort();
    return 0;
}
