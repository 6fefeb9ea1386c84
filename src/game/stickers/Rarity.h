#pragma once
// Sticker rarities. The names are shown to the player and name the rarity icons
// ("icon_<name>_sticker" in the bundle "rarity-icons").

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/Task.h"

namespace engine {
class Sprite;
}

namespace game {

enum class Rarity : std::int32_t { None = -1, Common = 0, Uncommon = 1, Rare = 2, Epic = 3, Legendary = 4 };

// "None", "Common", ...; "None" for values outside the enumeration.
std::string ToString(Rarity rarity);
// Exact names only.
std::optional<Rarity> ParseRarity(std::string_view name);

class RarityLevel {
public:
    static constexpr const char* ICONS_BUNDLE = "rarity-icons";
    static constexpr const char* ICON_NAME_FORMAT = "icon_{0}_sticker";

    // The rarity's icon from "rarity-icons"; null when it cannot be loaded. The icons bundle stays
    // loaded once an icon arrived (one reference kept for the process), so shown icons never go.
    static async::Task<std::shared_ptr<engine::Sprite>> GetRarityIcon(Rarity rarity);
};

}  // namespace game
