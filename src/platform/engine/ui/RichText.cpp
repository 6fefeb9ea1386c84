/*
 * Scans the text once, gathering characters in pending and cutting a run whenever a tag changes
 * the style. Each accepted opening tag pushes the previous style on a stack, and its closing tag
 * pops it. Whatever is not accepted as a tag adds just its '<' as text, and scanning goes on with
 * the next character.
 */
#include "platform/engine/ui/RichText.h"

#include <charconv>

#include "platform/base/StringUtils.h"

namespace engine {
namespace {

struct Style {
    Color color;
    bool bold;
    bool italic;
    float size;
};

// Holds the whole style from before the tag, so closing restores it without undoing single
// attributes.
struct Open {
    std::string name;
    Style before;
};

std::string_view Unquote(std::string_view v) {
    // The length check keeps a lone quote from counting as both opening and closing quote.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

// Applies an opening tag to the style; false when it is not one we know.
bool ApplyOpening(std::string_view tag, Style& style, std::string& name) {
    std::size_t eq = tag.find('=');
    // Without '=' eq is npos and substr takes the whole tag. Lower-casing here and for closing
    // tags lets <B> be closed by </b>.
    name = base::ToLower(tag.substr(0, eq));
    if (eq == std::string_view::npos) {
        if (name == "b") {
            style.bold = true;
            return true;
        }
        if (name == "i") {
            style.italic = true;
            return true;
        }
        return false;
    }
    std::string_view value = Unquote(tag.substr(eq + 1));
    if (name == "color") {
        auto c = Color::Parse(value);
        if (!c) return false;
        style.color = *c;
        return true;
    }
    if (name == "size") {
        float v = 0;
        auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        // The number must use up the whole value, so "12px" is refused; !(v > 0) refuses zero,
        // negatives and NaN alike.
        if (ec != std::errc() || ptr != value.data() + value.size() || !(v > 0)) return false;
        style.size = v;
        return true;
    }
    return false;
}

}  // namespace

std::vector<TextRun> RichText::Parse(std::string_view text, Color baseColor, float baseSize, bool baseBold, bool baseItalic,
                                     bool rich) {
    std::vector<TextRun> runs;
    Style style{baseColor, baseBold, baseItalic, baseSize};
    std::string pending;
    auto flush = [&] {
        // Keeps empty runs out, for instance between two adjacent tags.
        if (pending.empty()) return;
        runs.push_back(TextRun{pending, style.color, style.bold, style.italic, style.size});
        pending.clear();
    };
    if (!rich) {
        pending.assign(text);
        flush();
        return runs;
    }
    std::vector<Open> open;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '<') {
            pending.push_back(c);
            ++i;
            continue;
        }
        std::size_t close = text.find('>', i + 1);
        std::size_t nextOpen = text.find('<', i + 1);
        // In "a < b <i>" the second '<' comes before the first '>', so the first one cannot start
        // a tag and is plain text.
        if (close == std::string_view::npos || (nextOpen != std::string_view::npos && nextOpen < close)) {
            pending.push_back(c);
            ++i;
            continue;
        }
        std::string_view tag = text.substr(i + 1, close - i - 1);
        if (!tag.empty() && tag.front() == '/') {
            std::string name = base::ToLower(tag.substr(1));
            // Only the innermost tag can be closed: in "<b><i>x</b>" the "</b>" stays as text and
            // both styles go on.
            if (!open.empty() && open.back().name == name) {
                flush();
                style = open.back().before;
                open.pop_back();
                i = close + 1;
                continue;
            }
        } else {
            // Works on a copy, so a refused tag leaves the current style untouched.
            Style next = style;
            std::string name;
            // With a base alpha of 0.5, a tag colour of alpha 0.8 ends at 0.4. The factor is the
            // base alpha, not the enclosing tag's, so nested colours do not fade twice.
            if (ApplyOpening(tag, next, name)) {
                // A tag sets the colour; the element's fading (its groups, its own alpha) still applies.
                if (name == "color") next.color.a *= baseColor.a;
                // Text gathered so far belongs to the old style and must be cut off before the
                // switch.
                flush();
                open.push_back(Open{name, style});
                style = next;
                i = close + 1;
                continue;
            }
        }
        // Not markup: shown as it is.
        pending.push_back(c);
        ++i;
    }
    flush();
    return runs;
}

std::string RichText::StripTags(std::string_view text) {
    std::string out;
    // Colour and size are placeholders, as only the text is used. Unknown or malformed tags remain
    // in the result, just as Parse shows them.
    for (const auto& run : Parse(text, Color::white(), 1)) out += run.text;
    return out;
}

}  // namespace engine
