#pragma once
// The look of the debug overlay, read from the resource "KLDebugCanvas" (a JSON asset):
//   { "$type": "KLDebugCanvasLayout", "sortingOrder": 30000, "referenceResolution": [1080, 1920],
//     "panelHeight": 0.45, "startExpanded": true, "fontSize": 30, "logFontSize": 26,
//     "barColor": "#101820E6", "panelColor": "#000000B4", "buttonColor": "#2E4A62",
//     "debugButtonColor": "#B03A2E",
//     "activeButtonColor": "#D68910", "textColor": "#FFFFFF", "buildInfoColor": "#FFFFFFA0" }
// Members that are missing keep the defaults below; a member of the wrong type, or a colour
// that does not parse, is refused (the load fails and is logged).

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/Resources.h"
#include "platform/engine/Vector.h"
#include "platform/engine/ui/Color.h"

namespace kl {

class KLDebugCanvasLayout : public engine::ScriptableObject {
public:
    static constexpr const char* RESOURCE_PATH = "KLDebugCanvas";

    int sortingOrder = 30000;
    engine::Vector2 referenceResolution{1080, 1920};
    // The share of the screen's height, from the top, that the bars and the panels cover.
    float panelHeight = 0.45f;
    bool startExpanded = true;
    int fontSize = 30;
    int logFontSize = 26;
    engine::Color barColor{0.063f, 0.094f, 0.125f, 0.9f};
    engine::Color panelColor{0, 0, 0, 0.7f};
    engine::Color buttonColor{0.18f, 0.29f, 0.384f, 1};
    engine::Color debugButtonColor{0.69f, 0.227f, 0.18f, 1};
    // A toggle button while on.
    engine::Color activeButtonColor{0.84f, 0.537f, 0.063f, 1};
    engine::Color textColor{1, 1, 1, 1};
    engine::Color buildInfoColor{1, 1, 1, 0.63f};

    static std::shared_ptr<KLDebugCanvasLayout> FromJson(const nlohmann::json& json);
    // Registers the asset's loader (idempotent).
    static void RegisterLoader();
};

}  // namespace kl
