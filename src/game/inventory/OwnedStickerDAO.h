#pragma once
// One row of the local sticker table: a sticker the player owns or has glued. A sticker never
// owned has no row; one glued without a spare copy has AvailableQuantity 0 and Glued true.

#include <cstdint>
#include <string>
#include <tuple>

#include "data/KLRecord.h"

namespace game {

struct OwnedStickerDAO {
    std::int32_t Id = 0;
    std::int32_t AvailableQuantity = 0;
    bool Glued = false;

    bool operator==(const OwnedStickerDAO&) const = default;
    // "[OwnedStickerDAO: Id=12, AvailableQuantity=2, Glued=True]"
    std::string ToString() const;
};

}  // namespace game

template <>
struct kl::KLRecord<game::OwnedStickerDAO> {
    static constexpr std::string_view TABLE = "OwnedStickerDAO";
    static constexpr auto COLUMNS = std::make_tuple(kl::KLPrimaryKey("Id", &game::OwnedStickerDAO::Id),
                                                    kl::KLColumn("AvailableQuantity", &game::OwnedStickerDAO::AvailableQuantity),
                                                    kl::KLColumn("Glued", &game::OwnedStickerDAO::Glued));
};
