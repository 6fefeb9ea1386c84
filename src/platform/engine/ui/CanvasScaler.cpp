/*
 * Works out how many screen pixels one canvas unit takes and passes that to the Canvas on the same
 * object. Each setter stores its value and calls Apply, so an active scaler updates its canvas at
 * once; disabling sets the canvas back to 1.
 */
#include "platform/engine/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Screen.h"

namespace engine {

float CanvasScaler::ComputeScaleFactor(int screenWidth, int screenHeight) const {
    if (mode_ == ScaleMode::ConstantPixelSize) return scaleFactor_ > 0 ? scaleFactor_ : 1.0f;
    // Keeps zero out of the divisions and the logarithms below.
    if (screenWidth <= 0 || screenHeight <= 0 || referenceResolution_.x <= 0 || referenceResolution_.y <= 0) return 1.0f;
    const double rw = screenWidth / static_cast<double>(referenceResolution_.x);
    const double rh = screenHeight / static_cast<double>(referenceResolution_.y);
    switch (matchMode_) {
        case ScreenMatchMode::Expand:
            return static_cast<float>(std::min(rw, rh));
        case ScreenMatchMode::Shrink:
            return static_cast<float>(std::max(rw, rh));
        case ScreenMatchMode::MatchWidthOrHeight:
        default: {
            double m = std::clamp(static_cast<double>(match_), 0.0, 1.0);
            // At m 0.5 this is the geometric mean: ratios 2 and 0.5 give exponents 1 and -1, which
            // cancel to a factor of 1, where a plain average would give 1.25.
            double logWeighted = std::log2(rw) * (1 - m) + std::log2(rh) * m;
            return static_cast<float>(std::pow(2.0, logWeighted));
        }
    }
}

void CanvasScaler::Apply() {
    auto* canvas = GetComponent<Canvas>();
    if (canvas == nullptr || !isActiveAndEnabled()) return;
    canvas->SetScaleFactor(ComputeScaleFactor(Screen::width(), Screen::height()));
}

void CanvasScaler::OnEnable() { Apply(); }

void CanvasScaler::OnDisable() {
    // Set directly, because Apply does nothing for a disabled scaler.
    if (auto* canvas = GetComponent<Canvas>()) canvas->SetScaleFactor(1);
}

void CanvasScaler::SetUiScaleMode(ScaleMode mode) {
    mode_ = mode;
    Apply();
}
void CanvasScaler::SetScaleFactor(float value) {
    scaleFactor_ = value;
    Apply();
}
void CanvasScaler::SetReferenceResolution(Vector2 value) {
    referenceResolution_ = value;
    Apply();
}
void CanvasScaler::SetScreenMatchMode(ScreenMatchMode mode) {
    matchMode_ = mode;
    Apply();
}
void CanvasScaler::SetMatchWidthOrHeight(float value) {
    match_ = value;
    Apply();
}

}  // namespace engine
