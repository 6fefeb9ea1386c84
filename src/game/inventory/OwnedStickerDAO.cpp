/*
 * Formats a sticker row as one line of text, with the glued flag written as True or False.
 */
#include "game/inventory/OwnedStickerDAO.h"

#include "frame/Extensions.h"

namespace game {

std::string OwnedStickerDAO::ToString() const {
    return kl::Extensions::FormatInvariant("[OwnedStickerDAO: Id={0}, AvailableQuantity={1}, Glued={2}]", Id, AvailableQuantity,
                                           Glued ? "True" : "False");
}

}  // namespace game
