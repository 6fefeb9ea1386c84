// Reads arbitrary text as a list of ids ("a,b" or a JSON array of strings). An accepted list
// holds only ids, never more of them than the text could spell.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/InputChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto ids = studio::http::ParseIdList(text);
    if (!ids) return 0;
    if (ids->size() > size) std::abort();
    for (const auto& id : *ids) {
        if (!studio::http::IsSocialId(id)) std::abort();
    }
    return 0;
}
