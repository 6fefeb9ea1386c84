/*
 * Checks and parses text from requests: names against a character set and a length, numbers and id
 * lists into values. Bad input gives false or an empty optional and throws nothing for malformed
 * text, so the caller chooses the answer.
 */
#include "InputChecks.h"

#include "platform/base/StringUtils.h"

#include <nlohmann/json.hpp>

namespace studio::http {
namespace {

// Compares bytes with ASCII ranges, independent of the locale, so any UTF-8 letter beyond ASCII is
// refused.
bool AllCharsIn(std::string_view text, size_t maxLength, std::string_view extra) {
    if (text.empty() || text.size() > maxLength) return false;
    for (char c : text) {
        bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || extra.find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool IsUserId(std::string_view text) { return AllCharsIn(text, 128, "_-"); }
bool IsSocialId(std::string_view text) { return AllCharsIn(text, 128, "_"); }
bool IsPackId(std::string_view text) { return AllCharsIn(text, 64, "_-"); }
// A leading dot is refused, which rules out "." and ".."; front() is reached just for non-empty
// text.
bool IsContentName(std::string_view text) { return AllCharsIn(text, 128, "_.-") && text.front() != '.'; }
bool IsStore(std::string_view text) { return text == "google" || text == "apple" || text == "amazon"; }

std::optional<int64_t> ParseCount(std::string_view text) {
    // Eighteen digits stay below the int64_t limit of about 9.2e18, so the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 18) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<int32_t> ParseStickerId(std::string_view text) {
    // Nine digits give at most 999999999, which fits int32_t. Leading zeros count towards the
    // length.
    auto value = text.size() <= 9 ? ParseCount(text) : std::nullopt;
    if (!value || *value <= 0) return std::nullopt;
    return static_cast<int32_t>(*value);
}

// Takes a JSON array or a comma list; blank text gives an empty list, not a failure.
std::optional<std::vector<std::string>> ParseIdList(std::string_view text) {
    std::vector<std::string> ids;
    std::string_view trimmed = base::Trim(text);
    if (!trimmed.empty() && trimmed.front() == '[') {
        auto list = nlohmann::json::parse(trimmed, nullptr, false);
        if (list.is_discarded() || !list.is_array()) return std::nullopt;
        for (const auto& item : list) {
            if (!item.is_string() || !IsSocialId(item.get_ref<const std::string&>())) return std::nullopt;
            ids.push_back(item.get<std::string>());
        }
        return ids;
    }
    while (!trimmed.empty()) {
        auto comma = trimmed.find(',');
        std::string_view part = base::Trim(trimmed.substr(0, comma));
        if (!IsSocialId(part)) return std::nullopt;
        ids.emplace_back(part);
        if (comma == std::string_view::npos) break;
        trimmed.remove_prefix(comma + 1);
        // Refuses a trailing comma: "a,b," fails here after b.
        if (base::Trim(trimmed).empty()) return std::nullopt;
    }
    return ids;
}

}  // namespace studio::http
