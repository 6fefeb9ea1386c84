#pragma once
// The "fields" expression of Graph queries: "id,name,picture.fields(url)" or "picture{url}",
// nested to any depth. Other modifiers (".limit(10)") are read and dropped.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace studio {

struct FieldSelection {
    std::string name;
    // Sub-fields asked for; none when the field came without any.
    std::optional<std::vector<FieldSelection>> fields;
};

class GraphFields {
public:
    // None when the text is malformed, too long or nested too deep.
    static std::optional<std::vector<FieldSelection>> Parse(std::string_view text);
};

}  // namespace studio
