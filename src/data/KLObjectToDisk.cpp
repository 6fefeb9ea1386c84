/*
 * Matches a preference's stored type name against the known kinds and formats the row for logs.
 */
#include "data/KLObjectToDisk.h"

namespace kl {

std::optional<std::string_view> KLUserPrefs::GetType() const {
    static constexpr std::string_view KNOWN[] = {"bool", "int", "DateTime", "string"};
    for (std::string_view known : KNOWN) {
        // Returns the static array's text, so the view outlives the row.
        if (objectFullNameType == known) return known;
    }
    return std::nullopt;
}

std::string KLUserPrefs::ToString() const {
    std::string text = "[KLUserPrefs] (";
    // An unknown type leaves the parentheses empty.
    text += GetType().value_or("");
    text += ") ";
    text += id;
    text += "  = ";
    text += data;
    return text;
}

}  // namespace kl
