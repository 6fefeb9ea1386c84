/*
 * Turns a text into a Color, trying hex digits first and the table of names second. A text that is
 * neither gives nothing.
 */
#include "platform/engine/ui/Color.h"

#include <array>
#include <string>

#include "platform/base/StringUtils.h"

namespace engine {
namespace {

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Named {
    const char* name;
    Color color;
};

// Names must be lower case here, as Parse lowers the text before comparing. Here green is the
// half-bright one and lime the full one, unlike Color::green().
constexpr std::array<Named, 24> NAMES{{
    {"black", {0, 0, 0, 1}},
    {"blue", {0, 0, 1, 1}},
    {"clear", {0, 0, 0, 0}},
    {"cyan", {0, 1, 1, 1}},
    {"aqua", {0, 1, 1, 1}},
    {"gray", {0.5f, 0.5f, 0.5f, 1}},
    {"grey", {0.5f, 0.5f, 0.5f, 1}},
    {"green", {0, 0.5019608f, 0, 1}},
    {"magenta", {1, 0, 1, 1}},
    {"fuchsia", {1, 0, 1, 1}},
    {"red", {1, 0, 0, 1}},
    {"white", {1, 1, 1, 1}},
    {"yellow", {1, 1, 0, 1}},
    {"orange", {1, 0.64705884f, 0, 1}},
    {"purple", {0.5019608f, 0, 0.5019608f, 1}},
    {"brown", {0.64705884f, 0.16470589f, 0.16470589f, 1}},
    {"lightblue", {0.6784314f, 0.84705883f, 0.9019608f, 1}},
    {"darkblue", {0, 0, 0.627451f, 1}},
    {"lime", {0, 1, 0, 1}},
    {"maroon", {0.5019608f, 0, 0, 1}},
    {"navy", {0, 0, 0.5019608f, 1}},
    {"olive", {0.5019608f, 0.5019608f, 0, 1}},
    {"silver", {0.7529412f, 0.7529412f, 0.7529412f, 1}},
    {"teal", {0, 0.5019608f, 0.5019608f, 1}},
}};

}  // namespace

std::optional<Color> Color::Parse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool hashed = text.front() == '#';
    std::string_view digits = hashed ? text.substr(1) : text;
    // Without the empty check a lone '#' would pass, as the loop has no digit to reject.
    bool allHex = !digits.empty();
    for (char c : digits) allHex = allHex && Hex(c) >= 0;
    if (allHex && (digits.size() == 3 || digits.size() == 6 || digits.size() == 8)) {
        std::array<int, 4> v{0, 0, 0, 255};
        if (digits.size() == 3) {
            // Times 17 doubles the digit: 8 becomes 136, which is 88 in hex, and f becomes 255.
            for (int i = 0; i < 3; ++i) v[i] = Hex(digits[i]) * 17;
        } else {
            // Six digits fill three channels and leave alpha at 255; eight set alpha too. 80 gives
            // 8 * 16 + 0 = 128, about 0.502.
            for (std::size_t i = 0; i < digits.size() / 2; ++i) v[i] = Hex(digits[2 * i]) * 16 + Hex(digits[2 * i + 1]);
        }
        return Color(v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f);
    }
    if (hashed) return std::nullopt;
    const std::string lower = base::ToLower(text);
    for (const auto& n : NAMES) {
        if (lower == n.name) return n.color;
    }
    return std::nullopt;
}

}  // namespace engine
