#pragma once
// Sets the scale factor of the root canvas on its object: a constant one, or one that fits a
// reference resolution to the screen.
//
// ScaleWithScreenSize, MatchWidthOrHeight: the factor blends the width ratio (match 0) and the
// height ratio (match 1) logarithmically; Expand takes the smaller ratio (the whole reference
// fits), Shrink the larger. Applied when the screen changes and in every layout phase.

#include "platform/engine/GameObject.h"

namespace engine {

class Canvas;

class CanvasScaler : public Behaviour {
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

    ScaleMode uiScaleMode() const { return mode_; }
    void SetUiScaleMode(ScaleMode mode);
    float scaleFactor() const { return scaleFactor_; }
    void SetScaleFactor(float value);
    Vector2 referenceResolution() const { return referenceResolution_; }
    void SetReferenceResolution(Vector2 value);
    ScreenMatchMode screenMatchMode() const { return matchMode_; }
    void SetScreenMatchMode(ScreenMatchMode mode);
    float matchWidthOrHeight() const { return match_; }
    void SetMatchWidthOrHeight(float value);

    // The factor for a screen of that size (1 when the size or the reference has a 0).
    float ComputeScaleFactor(int screenWidth, int screenHeight) const;
    // Gives the canvas its factor now.
    void Apply();

    void OnEnable() override;
    void OnDisable() override;

private:
    ScaleMode mode_ = ScaleMode::ConstantPixelSize;
    float scaleFactor_ = 1;
    Vector2 referenceResolution_{800, 600};
    ScreenMatchMode matchMode_ = ScreenMatchMode::MatchWidthOrHeight;
    float match_ = 0;
};

}  // namespace engine
