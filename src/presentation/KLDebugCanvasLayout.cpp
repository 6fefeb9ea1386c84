/*
 * FromJson starts from a layout with the defaults, overwrites the members that are present and
 * checks ranges on the way. The first bad value throws, so the caller gets a complete layout or
 * none. RegisterLoader hands FromJson to the resource system.
 */
#include "presentation/KLDebugCanvasLayout.h"

#include <array>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace kl {
namespace {

// A null counts as present and makes get throw for numbers and booleans. Number types convert into
// each other: 30.7 for an int member becomes 30.
template <class T>
void Read(const nlohmann::json& json, const char* key, T& out) {
    auto it = json.find(key);
    if (it != json.end()) out = it->get<T>();
}

void ReadColor(const nlohmann::json& json, const char* key, engine::Color& out) {
    auto it = json.find(key);
    if (it == json.end()) return;
    std::optional<engine::Color> parsed = engine::Color::Parse(it->get<std::string>());
    // The key goes into the message because the colour text alone would not tell which member was
    // refused.
    if (!parsed) throw std::invalid_argument(std::string("KLDebugCanvasLayout: not a colour: ") + key);
    out = *parsed;
}

}  // namespace

std::shared_ptr<KLDebugCanvasLayout> KLDebugCanvasLayout::FromJson(const nlohmann::json& json) {
    if (!json.is_object()) throw std::invalid_argument("KLDebugCanvasLayout: a layout is a JSON object");
    auto layout = std::make_shared<KLDebugCanvasLayout>();
    Read(json, "sortingOrder", layout->sortingOrder);
    if (auto it = json.find("referenceResolution"); it != json.end()) {
        // An array with fewer than two numbers throws here; elements after the second are ignored.
        const auto size = it->get<std::array<float, 2>>();
        if (size[0] <= 0 || size[1] <= 0)
            throw std::invalid_argument("KLDebugCanvasLayout: referenceResolution must be positive");
        layout->referenceResolution = {size[0], size[1]};
    }
    Read(json, "panelHeight", layout->panelHeight);
    // The range is tested in negated form, so a NaN, which fails every comparison, is refused as
    // well. The template anchors the panels' lower edge at 1 - panelHeight, so a value above 1
    // would put it below the screen.
    if (!(layout->panelHeight > 0 && layout->panelHeight <= 1)) {
        throw std::invalid_argument("KLDebugCanvasLayout: panelHeight is a share of the screen, above 0 and at most 1");
    }
    Read(json, "startExpanded", layout->startExpanded);
    Read(json, "fontSize", layout->fontSize);
    Read(json, "logFontSize", layout->logFontSize);
    if (layout->fontSize <= 0 || layout->logFontSize <= 0)
        throw std::invalid_argument("KLDebugCanvasLayout: font sizes must be positive");
    ReadColor(json, "barColor", layout->barColor);
    ReadColor(json, "panelColor", layout->panelColor);
    ReadColor(json, "buttonColor", layout->buttonColor);
    ReadColor(json, "debugButtonColor", layout->debugButtonColor);
    ReadColor(json, "activeButtonColor", layout->activeButtonColor);
    ReadColor(json, "textColor", layout->textColor);
    ReadColor(json, "buildInfoColor", layout->buildInfoColor);
    return layout;
}

void KLDebugCanvasLayout::RegisterLoader() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    // The name is the one the asset gives as its "$type".
    engine::Resources::RegisterJsonLoader<KLDebugCanvasLayout>(
        [](const nlohmann::json& json, const std::string&) { return FromJson(json); }, "KLDebugCanvasLayout");
}

}  // namespace kl
