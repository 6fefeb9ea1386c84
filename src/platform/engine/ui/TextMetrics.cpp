/*
 * Measures text with the installed measurer or, failing that, with a fixed estimate from character
 * and line counts.
 */
#include "platform/engine/ui/TextMetrics.h"

#include <algorithm>

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/UiState.h"

namespace engine {
namespace {

// Characters, not bytes: UTF-8 continuation bytes do not count.
int CountCharacters(std::string_view line) {
    int n = 0;
    for (unsigned char c : line) {
        // Continuation bytes have the form 10xxxxxx, so each character counts once, by its first
        // byte.
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

}  // namespace

Vector2 TextMetrics::Measure(std::string_view text, float fontSize, FontStyle style) {
    auto& measurer = detail::Ui().measurer;
    // Comes before the empty check, so an installed measurer also decides the size of empty text.
    if (measurer) return measurer(text, fontSize, style);
    if (text.empty()) return {};
    int lines = 1;
    int widest = 0;
    std::size_t start = 0;
    // "ab\ncde" at size 10 gives 3 * 10 * 0.55 = 16.5 wide and 2 * 10 * 1.2 = 24 high. A trailing
    // newline adds an empty line.
    while (true) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        widest = std::max(widest, CountCharacters(line));
        if (end == std::string_view::npos) break;
        ++lines;
        start = end + 1;
    }
    return {static_cast<float>(widest) * fontSize * FONT_ADVANCE, static_cast<float>(lines) * fontSize * LINE_HEIGHT};
}

void TextMetrics::SetMeasurer(Measurer measurer) {
    detail::Ui().measurer = std::move(measurer);
    // Every text's preferred size may differ now.
    detail::MarkAllLayoutChanged();
}

}  // namespace engine
