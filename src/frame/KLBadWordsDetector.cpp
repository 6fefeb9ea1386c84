/*
 * Turns each listed word into a regular expression that also accepts look-alike spellings, and
 * searches texts with them. The constructors all end in the one that takes a list, which builds
 * and compiles the patterns once; IsBadWord then only reads them. The list comes from the caller,
 * from JSON text or from the text resource.
 */
#include "frame/KLBadWordsDetector.h"

#include <nlohmann/json.hpp>

#include "frame/KLDebug.h"
#include "platform/engine/Resources.h"

namespace kl {
namespace {

// Look-alikes of each letter, as alternatives (not character classes, so "vv" and "ph" are two
// letters) and without blanks, which would match every gap between words.
const char* Replacement(char c) {
    // Returns null for a character without look-alikes, and the caller then matches it literally.
    // The cases are lower-case letters and '@', so a capital in a listed word matches in either
    // case but gets no alternatives. Symbols that have a meaning in a regex, such as "(" and "$",
    // are escaped here because BuildPattern appends these texts as they are.
    switch (c) {
        case '@':
        case 'a':
            return "(?:a|@)";
        case 'b':
            return "(?:b|i3)";
        case 'c':
        case 'k':
            return "(?:c|\\(|k)";
        case 'e':
            return "(?:e|3)";
        case 'f':
            return "(?:f|ph)";
        case 'g':
            return "(?:g|6)";
        case 'i':
            return "(?:i|l|!|1)";
        case 'l':
            return "(?:l|1|!|i)";
        case 'o':
            return "(?:o|0)";
        case 'q':
            return "(?:q|9)";
        case 's':
            return "(?:s|\\$|5)";
        case 't':
            return "(?:t|7)";
        case 'u':
            return "(?:u|v)";
        case 'v':
            return "(?:v|u)";
        case 'w':
            return "(?:w|vv)";
        case 'z':
            return "(?:z|2)";
        default:
            return nullptr;
    }
}

bool IsRegexSpecial(char c) {
    switch (c) {
        case '\\':
        case '^':
        case '$':
        case '.':
        case '|':
        case '?':
        case '*':
        case '+':
        case '(':
        case ')':
        case '[':
        case ']':
        case '{':
        case '}':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string KLBadWordsDetector::BuildPattern(std::string_view word) {
    std::string pattern;
    // "cat" becomes "(?:c|\\(|k)(?:a|@)(?:t|7)" as written in a C++ literal, which finds "c@7" and
    // "kat".
    for (char c : word) {
        if (const char* r = Replacement(c)) {
            pattern += r;
        } else {
            // Without the backslash a listed "a.b" would accept any character in the middle, and a
            // lone "(" would make the regex constructor throw.
            if (IsRegexSpecial(c)) pattern += '\\';
            pattern += c;
        }
    }
    return pattern;
}

KLBadWordsDetector::KLBadWordsDetector(std::vector<std::string> blackList) : _blackList(std::move(blackList)) {
    for (const std::string& word : _blackList) {
        // An empty pattern is found in every text, so one blank entry would flag everything.
        // Skipping it means that _patterns and compiled_ share their indexes with each other but
        // not necessarily with _blackList.
        if (word.empty()) continue;
        _patterns.push_back(BuildPattern(word));
        compiled_.emplace_back(_patterns.back(), std::regex::ECMAScript | std::regex::icase | std::regex::optimize);
    }
}

namespace {

std::vector<std::string> LoadBlackList() {
    auto asset = engine::Resources::Load<engine::TextAsset>(KLBadWordsDetector::BLACKLIST_FILENAME);
    if (!asset) {
        KLDebug::LogWarning(std::string("[KLBadWordsDetector] No word list ") + KLBadWordsDetector::BLACKLIST_FILENAME +
                            " in the resources");
        return {};
    }
    // Covers both malformed JSON and valid JSON that is not an array of strings, since get throws
    // for the latter. FromJson has no such guard and lets both reach its caller.
    try {
        return nlohmann::json::parse(asset->text()).get<std::vector<std::string>>();
    } catch (const std::exception& e) {
        KLDebug::LogError(std::string("[KLBadWordsDetector] Word list ") + KLBadWordsDetector::BLACKLIST_FILENAME +
                          " cannot be read: " + e.what());
        return {};
    }
}

}  // namespace

KLBadWordsDetector::KLBadWordsDetector() : KLBadWordsDetector(LoadBlackList()) {}

KLBadWordsDetector KLBadWordsDetector::FromJson(std::string_view jsonText) {
    return KLBadWordsDetector(nlohmann::json::parse(jsonText).get<std::vector<std::string>>());
}

bool KLBadWordsDetector::IsBadWord(std::string_view word) const {
    for (const std::regex& pattern : compiled_) {
        // A search, not a full match: a listed "cat" is also found inside "concatenate". The first
        // hit ends the loop.
        if (std::regex_search(word.begin(), word.end(), pattern)) return true;
    }
    return false;
}

}  // namespace kl
