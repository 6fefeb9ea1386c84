#include "platform/engine/ui/Text.h"

namespace engine {

std::vector<TextRun> Text::Runs() const {
    bool bold = fontStyle_ == FontStyle::Bold || fontStyle_ == FontStyle::BoldAndItalic;
    bool italic = fontStyle_ == FontStyle::Italic || fontStyle_ == FontStyle::BoldAndItalic;
    return RichText::Parse(text_, EffectiveColor(), static_cast<float>(fontSize_), bold, italic, supportRichText_);
}

std::string Text::PlainText() const { return supportRichText_ ? RichText::StripTags(text_) : text_; }

Vector2 Text::PreferredSize() const { return TextMetrics::Measure(PlainText(), static_cast<float>(fontSize_), fontStyle_); }

}  // namespace engine
