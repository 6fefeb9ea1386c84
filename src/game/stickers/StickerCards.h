#pragma once
// The sticker card and its information popup as templates: "ExpansiveSticker" (a card in its
// rarity's frame, the picture, the number and "new" labels, a face-down back the pack opening
// turns over) and "StickerInfoPopup", with their animator controllers. Sprites come from the
// bundle the card is built from; the home screen builds its cards from its own bundle.
//
// Card tree (names the animators address):
//   <card>            Canvas (nested; sorts on top while focused), Animator, Button, the card
//     Body            what the pack opening turns over
//       Frame         the rarity frame, the tap target
//       Sticker       the picture (StickerGraphics)
//       RarityIcon
//       Labels        inactive until "ShowLabels": IdLabel ("#12"), NewTag
//       Back          the face-down side, inactive

#include <memory>
#include <string>

#include "game/stickers/Rarity.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/Vector.h"
#include "platform/engine/animation/AnimatorController.h"
#include "platform/engine/ui/Color.h"

namespace game {

struct StickerCards {
    static constexpr const char* CARD_TEMPLATE = "ExpansiveSticker";
    static constexpr const char* INFO_TEMPLATE = "StickerInfoPopup";
    static constexpr const char* TEMPLATES_BUNDLE = "base-templates-bundle";
    static constexpr engine::Vector2 CARD_SIZE{300, 400};
    static constexpr int INFO_SORTING_ORDER = 10000;

    // A card under parent (or at the root) with the sprites of the bundle.
    static engine::GameObject* CreateCard(const std::string& spriteBundle, engine::Transform* parent = nullptr);
    // The information popup's template, with the sprites of the bundle.
    static std::shared_ptr<engine::Prefab> InfoTemplate(const std::string& spriteBundle);

    // Template builders ("ExpansiveSticker", "StickerInfoPopup" of the templates bundle).
    static engine::GameObject* BuildCardTemplate(const engine::PrefabContext& context);
    static engine::GameObject* BuildInfoPopup(const engine::PrefabContext& context);
    static void Register();

    static std::shared_ptr<engine::AnimatorController> CardController();
    static std::shared_ptr<engine::AnimatorController> InfoController();

    // The colour the game draws a rarity in.
    static engine::Color RarityColor(Rarity rarity);
};

}  // namespace game
