#pragma once
// The markup of rich-text labels: <b>, <i>, <size=N>, <color=#RRGGBB[AA]> or <color=name>
// (names as Color::Parse), each closed by its own closing tag. Tags nest; a closing tag that
// does not close the innermost open tag, an unknown tag or a malformed one is shown as text,
// as is everything after an unclosed '<'. Tags left open run to the end.

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/ui/Color.h"

namespace engine {

struct TextRun {
    std::string text;
    Color color;
    bool bold = false;
    bool italic = false;
    float size = 0;  // in pixels
    bool operator==(const TextRun&) const = default;
};

class RichText {
public:
    // Runs of equal style, in order; empty runs are left out. With rich false the whole text
    // is one run.
    static std::vector<TextRun> Parse(std::string_view text, Color baseColor, float baseSize, bool baseBold = false,
                                      bool baseItalic = false, bool rich = true);
    // The text without its markup.
    static std::string StripTags(std::string_view text);
};

}  // namespace engine
