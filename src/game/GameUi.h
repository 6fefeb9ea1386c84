#pragma once
// Building blocks of the game's screens, laid out on the 1080x1920 reference canvas (the 540x960
// window shows it at half size). Sprites come from the bundle a screen is built from; when one is
// missing the element is drawn in its colour instead.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/GameObject.h"
#include "platform/engine/Vector.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Color.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Sprite.h"
#include "platform/engine/ui/Text.h"

namespace game::ui {

inline constexpr engine::Vector2 REFERENCE_RESOLUTION{1080, 1920};

// Screen colours shared by the game's screens.
inline constexpr engine::Color INK{0.09f, 0.11f, 0.2f, 1};
inline constexpr engine::Color PAPER{1, 1, 1, 1};
inline constexpr engine::Color MUTED{0.77f, 0.79f, 0.91f, 1};
inline constexpr engine::Color ACCENT{1, 0.79f, 0.16f, 1};
inline constexpr engine::Color BLUE{0.1f, 0.47f, 0.95f, 1};
inline constexpr engine::Color GREY{0.38f, 0.49f, 0.55f, 1};
inline constexpr engine::Color RED{0.9f, 0.22f, 0.21f, 1};
inline constexpr engine::Color GREEN_ON{0.26f, 0.63f, 0.28f, 1};

// A screen-space canvas scaled from the reference resolution, at the root or under parent.
engine::Canvas* CreateScreenCanvas(std::string name, int sortingOrder, engine::Transform* parent = nullptr);

// The loaded bundle's sprite, or null (no reference is taken: the bundle is held by whoever
// loaded the screen).
std::shared_ptr<engine::Sprite> BundleSprite(std::string_view bundle, std::string_view name);

// A full-size background: the sprite when given, else the colour.
engine::Image* Backdrop(engine::Transform* parent, engine::Color color, std::shared_ptr<engine::Sprite> sprite = nullptr);

// An image of this size at this position (from the parent's centre).
engine::Image* Panel(engine::Transform* parent, std::string name, engine::Vector2 size, engine::Vector2 position,
                     engine::Color color, std::shared_ptr<engine::Sprite> sprite = nullptr);

// An icon that shows only while it has a sprite (it is made clear without one, so no empty box shows).
void SetIcon(engine::Image* icon, std::shared_ptr<engine::Sprite> sprite);

engine::Text* Label(engine::Transform* parent, std::string name, std::string text, engine::Vector2 size, engine::Vector2 position,
                    int fontSize, engine::Color color = PAPER, engine::FontStyle style = engine::FontStyle::Normal);

// A button with a centred label; the sprite, when given, is drawn under the label.
engine::Button* TextButton(engine::Transform* parent, std::string name, std::string label, engine::Vector2 size,
                           engine::Vector2 position, engine::Color color, std::function<void()> onClick,
                           std::shared_ptr<engine::Sprite> sprite = nullptr);

// A button drawn with a blank sprite (or its colour without one) and its caption always on top.
engine::Button* CaptionButton(engine::Transform* parent, std::string name, std::string caption, engine::Vector2 size,
                              engine::Vector2 position, engine::Color color, std::function<void()> onClick,
                              std::shared_ptr<engine::Sprite> sprite, int fontSize = 0);

}  // namespace game::ui
