#pragma once
// Percent-encoding for path segments and query values: the unreserved characters of RFC 3986
// (letters, digits, '-', '.', '_', '~') stay, every other byte becomes %XX (upper-case hex).
// So '/', '?', '&', '=', '+' and spaces are always encoded.

#include <optional>
#include <string>
#include <string_view>

namespace engine {

std::string PercentEncode(std::string_view text);

// The inverse; nullopt for a '%' not followed by two hex digits. '+' stays '+'.
std::optional<std::string> PercentDecode(std::string_view text);

}  // namespace engine
