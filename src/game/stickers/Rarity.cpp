/*
 * Maps rarities to names and back through one table, and loads the icon that belongs to a rarity.
 * The icon's asset name is built from the same text that ToString returns, so renaming an entry
 * also changes which asset is requested. Icon loads share one flag, which leaves a single bundle
 * reference held however many icons arrive.
 */
#include "game/stickers/Rarity.h"

#include <array>
#include <utility>

#include "content/BundleResources.h"
#include "frame/Extensions.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/ui/Sprite.h"

namespace game {
namespace {

constexpr std::array<std::pair<Rarity, const char*>, 6> NAMES = {{{Rarity::None, "None"},
                                                                  {Rarity::Common, "Common"},
                                                                  {Rarity::Uncommon, "Uncommon"},
                                                                  {Rarity::Rare, "Rare"},
                                                                  {Rarity::Epic, "Epic"},
                                                                  {Rarity::Legendary, "Legendary"}}};

// One reference to the icons bundle, taken by the first icon that arrived and kept.
bool& IconsBundleHeld() {
    static bool held = false;
    return held;
}

const base::ResetRegistration RESET_RARITY_ICONS{"RarityIcons", [] { IconsBundleHeld() = false; }};

}  // namespace

std::string ToString(Rarity rarity) {
    for (const auto& [value, name] : NAMES) {
        if (value == rarity) return name;
    }
    return "None";
}

// "None" is a table entry, so it parses to Rarity::None; "rare" or an empty text gives nullopt.
std::optional<Rarity> ParseRarity(std::string_view name) {
    for (const auto& [value, text] : NAMES) {
        if (name == text) return value;
    }
    return std::nullopt;
}

async::Task<std::shared_ptr<engine::Sprite>> RarityLevel::GetRarityIcon(Rarity rarity) {
    // Rare asks for "icon_Rare_sticker".
    const std::string iconName = kl::Extensions::FormatInvariant(ICON_NAME_FORMAT, ToString(rarity));
    auto request = kl::BundleResources::LoadAssetAsync<engine::Sprite>(ICONS_BUNDLE, iconName);
    auto awaiter = request->GetAwaiter();
    co_await awaiter;
    std::shared_ptr<engine::Sprite> icon = request->Asset();
    // A failed load leaves the flag alone, so the next icon to arrive can still keep its
    // reference.
    if (icon) {
        // Shown icons must not go with a release: the first reference stays, later ones go back.
        if (IconsBundleHeld()) {
            kl::BundleResources::UnloadBundle(ICONS_BUNDLE);
        } else {
            IconsBundleHeld() = true;
        }
    }
    co_return icon;
}

}  // namespace game
