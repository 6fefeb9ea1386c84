#pragma once
// Cuts the logging calls off the top of a stack text, so that a crash report starts at the code
// that logged.

#include <string>
#include <string_view>
#include <vector>

namespace kl {

class StackTraceSanitizer {
public:
    // Frame prefixes of the logging calls, in the order they are searched.
    static const std::vector<std::string>& Prefixes();

    // The text from the line after the last logging frame found; unchanged when none is found.
    static std::string ClearStack(std::string_view stack);
};

}  // namespace kl
