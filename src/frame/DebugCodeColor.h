#pragma once
// Colours of log lines in the in-app log history.

#include <string_view>

namespace kl {

struct DebugCodeColor {
    static constexpr std::string_view ANALYTICS = "#419bf4";
    static constexpr std::string_view WARNING = "#ffa500ff";
    static constexpr std::string_view ERROR = "#ff0000ff";
    static constexpr std::string_view DEFAULT = "#ffffffff";
};

}  // namespace kl
