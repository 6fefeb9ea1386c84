#pragma once
// Text in the world (a "3D label"), drawn by the MeshRenderer on the same object through the
// camera. One em is characterSize * fontSize / 10 world units (fontSize 0 reads as
// DEFAULT_FONT_SIZE), so the default text is 1.3 units high per line.

#include <string>

#include "platform/engine/ui/Color.h"
#include "platform/engine/ui/Renderer.h"
#include "platform/engine/ui/TextMetrics.h"

namespace engine {

enum class TextAlignment { Left, Center, Right };

class TextMesh : public Behaviour, public IMeshSource {
public:
    using RequiredComponents = Requires<MeshRenderer>;
    static constexpr int DEFAULT_FONT_SIZE = 13;

    const std::string& text() const { return text_; }
    void SetText(std::string value) { text_ = std::move(value); }
    int fontSize() const { return fontSize_; }
    void SetFontSize(int value) { fontSize_ = value; }
    float characterSize() const { return characterSize_; }
    void SetCharacterSize(float value) { characterSize_ = value; }
    // Which point of the text block stands at the object's position.
    TextAnchor anchor() const { return anchor_; }
    void SetAnchor(TextAnchor value) { anchor_ = value; }
    TextAlignment alignment() const { return alignment_; }
    void SetAlignment(TextAlignment value) { alignment_ = value; }
    Color color() const { return color_; }
    void SetColor(Color value) { color_ = value; }
    bool richText() const { return richText_; }
    void SetRichText(bool value) { richText_ = value; }
    FontStyle fontStyle() const { return fontStyle_; }
    void SetFontStyle(FontStyle value) { fontStyle_ = value; }

    // World units per em, before the transform's scale.
    float EmSize() const;
    // The text block in local units (markup not counted).
    Bounds MeshBounds() const override;

private:
    std::string text_;
    int fontSize_ = 0;
    float characterSize_ = 1;
    TextAnchor anchor_ = TextAnchor::UpperLeft;
    TextAlignment alignment_ = TextAlignment::Left;
    Color color_ = Color::white();
    bool richText_ = true;
    FontStyle fontStyle_ = FontStyle::Normal;
};

}  // namespace engine
