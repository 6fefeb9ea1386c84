/*
 * ASCII case conversion, case-blind comparison and trimming, built on the per-character helpers in
 * the header. Bytes outside the ASCII letters pass through unchanged, so UTF-8 text stays intact.
 */
#include "platform/base/StringUtils.h"

namespace base {

std::string ToLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ToLowerAscii(c);
    return out;
}

std::string ToUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ToUpperAscii(c);
    return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
    return true;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// The result points into the caller's text and must not outlive it. Text of blanks alone gives an
// empty view.
std::string_view Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsSpaceAscii(text[begin])) ++begin;
    while (end > begin && IsSpaceAscii(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace base
