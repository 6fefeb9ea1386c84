// Reads arbitrary bytes as each of the game server's inventory answers. A refusal is a result,
// never a throw; an accepted full inventory has at least its three parts, and every accepted
// answer reads back the same after being written out again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "game/server/InventoryObject.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

nlohmann::json ItemsJson(const std::vector<game::InventoryItem>& items) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& item : items) list.push_back({{"id", item.Id}, {"quantity", item.Quantity}});
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto full = game::ParseFullInventory(text)) {
        Check(full->size() >= game::InventoryIndex::COUNT);
        nlohmann::json again = nlohmann::json::array();
        for (const auto& inventory : *full)
            again.push_back({{"inventory", inventory.Inventory}, {"items", ItemsJson(inventory.Items)}});
        auto reread = game::ParseFullInventory(again.dump());
        Check(reread && *reread == *full);
    } else {
        Check(!full.Error().empty());
    }

    if (auto items = game::ParseInventoryItems(text)) {
        auto reread = game::ParseInventoryItems(ItemsJson(*items).dump());
        Check(reread && *reread == *items);
    }

    if (auto pack = game::ParseFreePack(text)) {
        nlohmann::json again{{"free_pack_quantity", pack->Quantity}, {"time_left", pack->TimeLeft}};
        auto reread = game::ParseFreePack(again.dump());
        Check(reread && *reread == *pack);
    }
    return 0;
}
