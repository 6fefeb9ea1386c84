#pragma once
// A plain loading-screen template: a full-screen overlay canvas (sorted above the game's
// canvases, catching every touch) with a background colour, an optional image and a label,
// laid out for a reference resolution and scaled to fit the screen.
//
//   LoadingScreenLook look;
//   look.image = logoSprite;
//   look.label = "Loading...";
//   auto splash = LoadingScreenTemplate::Create("Splash", look);
//   KLLoadingScreenManager::WaitScreen(0, splash);
//
// The root carries a LoadingScreenBase; its children are "Background", "Image" (only with an
// image) and "Label". `decorate` may add more under the root once those exist.

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/GameObject.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/ui/Color.h"
#include "platform/engine/ui/Sprite.h"
#include "platform/engine/ui/TextMetrics.h"

namespace kl {

struct LoadingScreenLook {
    int sortingOrder = 1000;
    engine::Vector2 referenceResolution{1080, 1920};
    engine::Color backgroundColor{0.063f, 0.125f, 0.153f, 1};
    // Stretched over the screen and tinted by backgroundColor; none: the plain colour.
    std::shared_ptr<engine::Sprite> backgroundImage;
    std::shared_ptr<engine::Sprite> image;
    // Reference units, the position from the screen's centre.
    engine::Vector2 imageSize{600, 600};
    engine::Vector2 imagePosition{0, 150};
    std::string label = "Loading...";
    int labelFontSize = 56;
    engine::FontStyle labelStyle = engine::FontStyle::Normal;
    engine::Color labelColor = engine::Color::white();
    engine::Vector2 labelSize{960, 120};
    engine::Vector2 labelPosition{0, -300};
    std::function<void(engine::GameObject* root)> decorate;
};

class LoadingScreenTemplate {
public:
    static std::shared_ptr<engine::Prefab> Create(std::string name, LoadingScreenLook look);
};

}  // namespace kl
