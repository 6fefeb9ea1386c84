/*
 * Holds a label's content and caches the styled runs parsed from it. Setters that alter the
 * content drop the cache and mark the layout through ContentChanged, and return early on an equal
 * value to spare both.
 */
#include "platform/engine/ui/Text.h"

namespace engine {

std::vector<TextRun> Text::Runs() const { return RunsFor(EffectiveColor()); }

const std::vector<TextRun>& Text::RunsFor(Color color) const {
    // The colour is part of the cache key because it is parsed into the runs. The returned
    // reference points at the cache, so a later call with another colour replaces its contents.
    if (!runsValid_ || !(runsColor_ == color)) {
        const bool bold = fontStyle_ == FontStyle::Bold || fontStyle_ == FontStyle::BoldAndItalic;
        const bool italic = fontStyle_ == FontStyle::Italic || fontStyle_ == FontStyle::BoldAndItalic;
        runs_ = RichText::Parse(text_, color, static_cast<float>(fontSize_), bold, italic, supportRichText_);
        runsColor_ = color;
        runsValid_ = true;
    }
    return runs_;
}

void Text::ContentChanged() {
    runsValid_ = false;
    detail::MarkLayoutChanged(gameObject());
}

void Text::SetText(std::string value) {
    if (value == text_) return;
    text_ = std::move(value);
    ContentChanged();
}

void Text::SetFontSize(int value) {
    if (value == fontSize_) return;
    fontSize_ = value;
    ContentChanged();
}

void Text::SetFontStyle(FontStyle value) {
    if (value == fontStyle_) return;
    fontStyle_ = value;
    ContentChanged();
}

void Text::SetSupportRichText(bool value) {
    if (value == supportRichText_) return;
    supportRichText_ = value;
    ContentChanged();
}

std::string Text::PlainText() const { return supportRichText_ ? RichText::StripTags(text_) : text_; }

Vector2 Text::PreferredSize() const { return TextMetrics::Measure(PlainText(), static_cast<float>(fontSize_), fontStyle_); }

}  // namespace engine
