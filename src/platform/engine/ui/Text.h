#pragma once
// A text label (with rich-text markup unless supportRichText is off) inside the element's
// rectangle, placed by alignment. Wrapping and overflow are the drawing backend's; the core
// gives the label's preferred size for layouts from TextMetrics.

#include <string>
#include <vector>

#include "platform/engine/ui/Graphic.h"
#include "platform/engine/ui/RichText.h"
#include "platform/engine/ui/TextMetrics.h"

namespace engine {

class Text : public Graphic {
public:
    enum class HorizontalWrapMode { Wrap, Overflow };
    enum class VerticalWrapMode { Truncate, Overflow };

    static constexpr int DEFAULT_FONT_SIZE = 14;

    Text() = default;
    explicit Text(std::string text) : text_(std::move(text)) {}

    const std::string& text() const { return text_; }
    void SetText(std::string value);
    int fontSize() const { return fontSize_; }
    void SetFontSize(int value);
    FontStyle fontStyle() const { return fontStyle_; }
    void SetFontStyle(FontStyle value);
    // A font family name for the backend ("" = its default).
    const std::string& font() const { return font_; }
    void SetFont(std::string value) { font_ = std::move(value); }
    TextAnchor alignment() const { return alignment_; }
    void SetAlignment(TextAnchor value) { alignment_ = value; }
    bool supportRichText() const { return supportRichText_; }
    void SetSupportRichText(bool value);
    float lineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(float value) { lineSpacing_ = value; }
    HorizontalWrapMode horizontalOverflow() const { return horizontalOverflow_; }
    void SetHorizontalOverflow(HorizontalWrapMode value) { horizontalOverflow_ = value; }
    VerticalWrapMode verticalOverflow() const { return verticalOverflow_; }
    void SetVerticalOverflow(VerticalWrapMode value) { verticalOverflow_ = value; }

    // The styled runs to draw (colour with the groups' alpha, sizes in canvas units).
    std::vector<TextRun> Runs() const;
    // The same for a colour the caller worked out (drawing does, walking the groups once); kept
    // until the text, its style or the colour changes.
    const std::vector<TextRun>& RunsFor(Color color) const;
    // The text without markup.
    std::string PlainText() const;
    // Measured plain text (canvas units).
    Vector2 PreferredSize() const override;

private:
    std::string text_;
    int fontSize_ = DEFAULT_FONT_SIZE;
    FontStyle fontStyle_ = FontStyle::Normal;
    std::string font_;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
    bool supportRichText_ = true;
    float lineSpacing_ = 1;
    HorizontalWrapMode horizontalOverflow_ = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow_ = VerticalWrapMode::Truncate;

    // Changes the preferred size: marks the layout and drops the parsed runs.
    void ContentChanged();
    mutable std::vector<TextRun> runs_;
    mutable Color runsColor_;
    mutable bool runsValid_ = false;
};

}  // namespace engine
