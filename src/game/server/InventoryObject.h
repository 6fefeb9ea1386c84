#pragma once
// The JSON records of the game server's inventory answers, and their parsers. The parsers are
// the only readers of server text: they check every shape they rely on and fail with
// InventoryParseException naming what is wrong, never with a crash or a partial value.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Result.h"

namespace game {

// A sticker ("12") or a pack ("Premium") with a count.
struct InventoryItem {
    std::string Id;             // "id"
    std::int32_t Quantity = 0;  // "quantity"

    bool operator==(const InventoryItem&) const = default;
};

struct InventoryObject {
    std::string Inventory;             // "inventory": its name; the position in the answer decides
    std::vector<InventoryItem> Items;  // "items"

    bool operator==(const InventoryObject&) const = default;
};

struct FreePack {
    std::int32_t Quantity = 0;  // "free_pack_quantity"
    std::int32_t TimeLeft = 0;  // "time_left", seconds

    bool operator==(const FreePack&) const = default;
};

// An answer that does not have the shape its call expects.
class InventoryParseException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Positions in the full inventory answer.
struct InventoryIndex {
    static constexpr std::size_t AVAILABLE_STICKERS = 0;
    static constexpr std::size_t GLUED_STICKERS = 1;
    static constexpr std::size_t PACKS = 2;
    static constexpr std::size_t COUNT = 3;
};

// A JSON array of at least three inventory objects (available, glued, packs); more are kept.
base::Result<std::vector<InventoryObject>> ParseFullInventory(std::string_view text);
// A JSON array of items.
base::Result<std::vector<InventoryItem>> ParseInventoryItems(std::string_view text);
// A JSON object with "free_pack_quantity" and "time_left".
base::Result<FreePack> ParseFreePack(std::string_view text);

}  // namespace game
