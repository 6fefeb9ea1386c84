#pragma once
// The debug overlay's template, built from its layout asset. Root "KLDebugCanvas": an overlay
// canvas sorted above the game and its loading screens, scaled from the layout's reference
// resolution, carrying KLDebugUI. Under it, from the top of the screen:
//   "TopBar"       the buttons: "DebugButton" (a long press dismisses the overlay), "LogsButton",
//                  "BuildButton", "AdsButton", "AdsParsedButton", "ClearButton", and the toggle
//                  "HideButton" that folds the panels away (they then let touches through)
//   "Performance"  PerformanceDebugUI with "Fps" and "Memory"
//   "Panels"       the four scroll views "LogsScroll" (the log lines in "TextContainer"),
//                  "BuildInfoScroll", "AdsConfigScroll", "AdsConfigParsedScroll"; logs first
//   "BuildInfo"    the build-information label, along the bottom edge
// Text panels grow with their text and scroll both ways.

#include <memory>

#include "platform/engine/Prefab.h"

namespace kl {

class KLDebugCanvasLayout;

class KLDebugCanvasTemplate {
public:
    static constexpr const char* ROOT_NAME = "KLDebugCanvas";
    static constexpr const char* LOG_LINE_NAME = "KLDebugLogLine";

    // Without a layout, the layout's defaults.
    static std::shared_ptr<engine::Prefab> Create(std::shared_ptr<const KLDebugCanvasLayout> layout);
};

}  // namespace kl
