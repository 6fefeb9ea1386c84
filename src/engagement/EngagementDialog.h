#pragma once
// The look of the framework's small dialogs (privacy consent, rating prompt): an overlay canvas
// laid out for the 540x960 portrait window and scaled to fit others, a dim backdrop that takes
// every touch below the dialog, and a centred panel with a title and a body text. Buttons are
// placed from the panel's centre, in reference units.

#include <string>

#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Vector.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Color.h"

namespace kl {

class EngagementDialog {
public:
    static constexpr float REFERENCE_WIDTH = 540;
    static constexpr float REFERENCE_HEIGHT = 960;
    static constexpr float PANEL_WIDTH = 480;

    // The canvas object named `name`, at the root of the active scene; its panel is the child
    // "Panel", the texts "Panel/Title" and "Panel/Body".
    static engine::GameObject* Create(const std::string& name, int sortingOrder, float panelHeight, const std::string& title,
                                      const std::string& body);
    // A button with a centred label under the dialog's panel.
    static engine::Button* AddButton(engine::GameObject* dialog, const char* name, const std::string& label,
                                     engine::Vector2 position, engine::Vector2 size, engine::Color colour);

    // The button at a path under the dialog ("Panel/Accept"); null when there is none.
    static engine::Ref<engine::Button> ButtonAt(engine::GameObject* dialog, const char* path);

    static engine::Color AcceptColour() { return {0.18f, 0.55f, 0.34f, 1}; }
    static engine::Color NeutralColour() { return {0.32f, 0.36f, 0.42f, 1}; }
    static engine::Color LinkColour() { return {0.16f, 0.2f, 0.26f, 1}; }
};

}  // namespace kl
