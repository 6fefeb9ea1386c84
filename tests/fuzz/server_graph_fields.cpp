// Reads arbitrary text as a Graph "fields" expression. An accepted expression names only plain
// fields, nested no deeper than the parser allows.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/GraphFields.h"

namespace {

void Check(const std::vector<studio::FieldSelection>& fields, int depth) {
    if (depth > 10 || fields.empty()) std::abort();
    for (const auto& field : fields) {
        if (field.name.empty()) std::abort();
        for (char c : field.name) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
            if (!ok) std::abort();
        }
        if (field.fields) Check(*field.fields, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto fields = studio::GraphFields::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (fields) Check(*fields, 0);
    return 0;
}
