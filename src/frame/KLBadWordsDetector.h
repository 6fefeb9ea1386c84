#pragma once
// Finds listed words inside a text, also when letters are written with look-alike digits or
// symbols ("c@7" for "cat"). Case is ignored.

#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace kl {

class KLBadWordsDetector {
public:
    static constexpr const char* BLACKLIST_FILENAME = "BadWordsList";

    // The list from the text resource "BadWordsList" (a JSON array of strings); a missing or
    // unreadable list is logged and detects nothing.
    KLBadWordsDetector();
    explicit KLBadWordsDetector(std::vector<std::string> blackList);
    // The list as a JSON array of strings (the text asset's content). Throws on malformed JSON.
    static KLBadWordsDetector FromJson(std::string_view jsonText);

    bool IsBadWord(std::string_view word) const;

    // The pattern text built for one listed word.
    static std::string BuildPattern(std::string_view word);

private:
    std::vector<std::string> _blackList;
    std::vector<std::string> _patterns;
    std::vector<std::regex> compiled_;
};

}  // namespace kl
