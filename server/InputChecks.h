#pragma once
// Checks of the ids, counts and id lists that arrive in paths, queries and bodies. Free of the
// HTTP layer, so that the fuzz targets link them alone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace studio::http {

bool IsUserId(std::string_view text);
bool IsSocialId(std::string_view text);
bool IsPackId(std::string_view text);
bool IsContentName(std::string_view text);
bool IsStore(std::string_view text);
// Decimal digits, 1 to 9 of them, above 0.
std::optional<int32_t> ParseStickerId(std::string_view text);
// Unsigned decimal text that fits in 63 bits.
std::optional<int64_t> ParseCount(std::string_view text);

// Social-network or request ids written "a,b" or as a JSON array of strings ("[ \"a\", \"b\" ]").
// None when the list is malformed or holds anything but such ids; an empty list is valid.
std::optional<std::vector<std::string>> ParseIdList(std::string_view text);

}  // namespace studio::http
