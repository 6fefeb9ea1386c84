/*
 * Turns the server's JSON answers into inventory values, or into an error text naming what did not
 * fit. The three public parsers first read the text as JSON, then descend through readers for
 * objects, lists, items and single fields. Each reader hands the first error upwards, so one bad
 * field fails the whole answer and no partial result comes out. Absent or null fields are accepted
 * with defaults, while a present field of the wrong type is an error.
 */
#include "game/server/InventoryObject.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace game {
namespace {

using nlohmann::json;

base::Result<json> ParseJson(std::string_view text) {
    // With exceptions turned off, malformed text gives a discarded value, which becomes an
    // ordinary error here.
    json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return base::Fail("the answer is not JSON");
    return value;
}

// A whole number within 32 bits; absent or null reads 0.
base::Result<std::int32_t> ReadInt32(const json& object, const char* member) {
    auto found = object.find(member);
    if (found == object.end() || found->is_null()) return std::int32_t{0};
    constexpr auto MIN = std::numeric_limits<std::int32_t>::min();
    constexpr auto MAX = std::numeric_limits<std::int32_t>::max();
    // Unsigned comes first because the library's integer test is also true for unsigned values,
    // and reading a huge one as signed could wrap into range. 2147483647 passes and 2147483648
    // fails.
    if (found->is_number_unsigned()) {
        const auto v = found->get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(MAX)) return static_cast<std::int32_t>(v);
    } else if (found->is_number_integer()) {
        const auto v = found->get<std::int64_t>();
        if (v >= MIN && v <= MAX) return static_cast<std::int32_t>(v);
    } else if (found->is_number_float()) {
        const double v = found->get<double>();
        // A float is taken when it has no fraction: 3.0 reads as 3, while 3.5 fails. The range is
        // checked before the cast, which would be undefined for a value outside it.
        if (std::isfinite(v) && v == std::floor(v) && v >= MIN && v <= MAX) return static_cast<std::int32_t>(v);
    }
    return base::Fail(std::string("\"") + member + "\" is not a 32-bit whole number");
}

// Text; a whole number is taken as its decimal text; absent or null reads "".
base::Result<std::string> ReadId(const json& object) {
    auto found = object.find("id");
    if (found == object.end() || found->is_null()) return std::string();
    if (found->is_string()) return found->get<std::string>();
    // 42 becomes "42", but 42.0 is a float to the library and is refused, unlike in ReadInt32.
    if (found->is_number_integer()) return found->dump();
    return base::Fail("\"id\" is not a text");
}

// An empty object is accepted and gives an item with an empty id and quantity 0, so callers must
// allow for both.
base::Result<InventoryItem> ReadItem(const json& value) {
    if (!value.is_object()) return base::Fail("an item is not an object");
    base::Result<std::string> id = ReadId(value);
    if (!id) return base::Fail(id.Error());
    base::Result<std::int32_t> quantity = ReadInt32(value, "quantity");
    if (!quantity) return base::Fail(quantity.Error());
    return InventoryItem{std::move(*id), *quantity};
}

// An empty list is valid and gives no items.
base::Result<std::vector<InventoryItem>> ReadItems(const json& value) {
    if (!value.is_array()) return base::Fail("the items are not a list");
    std::vector<InventoryItem> items;
    items.reserve(value.size());
    for (const json& entry : value) {
        base::Result<InventoryItem> item = ReadItem(entry);
        if (!item) return base::Fail(item.Error());
        items.push_back(std::move(*item));
    }
    return items;
}

base::Result<InventoryObject> ReadObject(const json& value) {
    if (!value.is_object()) return base::Fail("an inventory is not an object");
    InventoryObject inventory;
    if (auto name = value.find("inventory"); name != value.end() && !name->is_null()) {
        if (!name->is_string()) return base::Fail("\"inventory\" is not a text");
        inventory.Inventory = name->get<std::string>();
    }
    // An inventory without items, or with null there, keeps the default list; any other value that
    // is not a list is an error.
    if (auto items = value.find("items"); items != value.end() && !items->is_null()) {
        base::Result<std::vector<InventoryItem>> read = ReadItems(*items);
        if (!read) return base::Fail(read.Error());
        inventory.Items = std::move(*read);
    }
    return inventory;
}

}  // namespace

base::Result<std::vector<InventoryObject>> ParseFullInventory(std::string_view text) {
    base::Result<json> value = ParseJson(text);
    if (!value) return base::Fail(value.Error());
    if (!value->is_array()) return base::Fail("the inventory answer is not a list");
    // Callers index the parts by position, so a short list is refused before any part is read.
    // Extra parts are kept, but they too must parse.
    if (value->size() < InventoryIndex::COUNT) {
        return base::Fail("the inventory answer has " + std::to_string(value->size()) + " parts, 3 expected");
    }
    std::vector<InventoryObject> inventories;
    inventories.reserve(value->size());
    for (const json& entry : *value) {
        base::Result<InventoryObject> inventory = ReadObject(entry);
        if (!inventory) return base::Fail(inventory.Error());
        inventories.push_back(std::move(*inventory));
    }
    return inventories;
}

base::Result<std::vector<InventoryItem>> ParseInventoryItems(std::string_view text) {
    base::Result<json> value = ParseJson(text);
    if (!value) return base::Fail(value.Error());
    return ReadItems(*value);
}

base::Result<FreePack> ParseFreePack(std::string_view text) {
    base::Result<json> value = ParseJson(text);
    if (!value) return base::Fail(value.Error());
    if (!value->is_object()) return base::Fail("the free-pack answer is not an object");
    // Both fields may be absent, so {} reads as a free pack with quantity 0 and time left 0. The
    // values are not checked for sign.
    base::Result<std::int32_t> quantity = ReadInt32(*value, "free_pack_quantity");
    if (!quantity) return base::Fail(quantity.Error());
    base::Result<std::int32_t> timeLeft = ReadInt32(*value, "time_left");
    if (!timeLeft) return base::Fail(timeLeft.Error());
    return FreePack{*quantity, *timeLeft};
}

}  // namespace game
