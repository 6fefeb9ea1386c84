/*
 * Finds the first occurrence of each logging prefix and cuts the text after the lowest line that
 * holds one.
 */
#include "frame/StackTraceSanitizer.h"

#include <algorithm>

namespace kl {

const std::vector<std::string>& StackTraceSanitizer::Prefixes() {
    static const std::vector<std::string> prefixes = {
        "engine.Log:Error",
        "KLMoxel.Extensions:LogError",
        "KLMoxel.KLDebug:LogError",
        "engine.Log:Write",
    };
    return prefixes;
}

std::string StackTraceSanitizer::ClearStack(std::string_view stack) {
    size_t start = 0;
    for (const std::string& prefix : Prefixes()) {
        size_t at = stack.find(prefix);  // ordinal: frame texts are code, not prose
        if (at == std::string_view::npos) continue;
        size_t lineBreak = stack.find('\n', at);
        if (lineBreak == std::string_view::npos) continue;
        // For "engine.Log:Error\nfoo" the break is at 16, so the result starts at 17 with "foo". A
        // match on an unterminated last line cuts nothing.
        start = std::max(start, lineBreak + 1);
    }
    return std::string(stack.substr(start));
}

}  // namespace kl
