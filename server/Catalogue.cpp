/*
 * Builds an album of stickers and pack kinds from one JSON file and draws random stickers from it.
 * Load starts from the built-in weights and packs, lays the file's values over them and throws at
 * the first bad value, so a caller gets either a fully checked catalogue or an exception. The
 * sticker list, the rarity lookup and the groups by rarity are filled together, and Draw relies on
 * them agreeing. Draw is const and keeps no state of its own; the randomness comes from the
 * caller's generator.
 */
#include "Catalogue.h"

#include "Http.h"
#include "Log.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace studio {

using http::Json;

namespace {

// Also serves as the list of accepted rarity names: Load rejects a weight or sticker whose rarity
// is not a key here.
const std::map<std::string, double> DEFAULT_WEIGHTS = {{"None", 0},  {"Common", 50}, {"Uncommon", 25},
                                                       {"Rare", 15}, {"Epic", 7},    {"Legendary", 3}};

}  // namespace

// Copying the whole table gives every accepted rarity a weight, so the at() lookup in Draw finds
// one for each group.
Catalogue::Catalogue() : weights_(DEFAULT_WEIGHTS) {
    packs_[FREE_PACK] = PackKind{FREE_PACK, 3, true};
    packs_[PREMIUM_PACK] = PackKind{PREMIUM_PACK, 3, false};
}

Catalogue Catalogue::Load(const std::string& path) {
    Catalogue catalogue;
    if (path.empty()) return catalogue;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Warning("no sticker catalogue (" + path + " not found): packs cannot be opened");
        return catalogue;
    }
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, bad JSON comes back as a discarded value, so the error can carry the
    // path like the others.
    Json doc = Json::parse(text.str(), nullptr, false);
    auto fail = [&](const std::string& why) { throw std::runtime_error(path + ": " + why); };
    if (doc.is_discarded() || !doc.is_object()) fail("not a JSON object");
    if (doc.contains("rarityWeights")) {
        if (!doc["rarityWeights"].is_object()) fail("rarityWeights must be an object");
        for (const auto& [name, weight] : doc["rarityWeights"].items()) {
            if (!DEFAULT_WEIGHTS.count(name)) fail("unknown rarity " + name);
            if (!weight.is_number() || weight.get<double>() < 0) fail("weight of " + name + " must be a number >= 0");
            // Rarities the file leaves out keep their default: a file with only Rare at 30 still
            // has Common at 50.
            catalogue.weights_[name] = weight.get<double>();
        }
    }
    if (doc.contains("packs")) {
        if (!doc["packs"].is_object()) fail("packs must be an object");
        for (const auto& [id, kind] : doc["packs"].items()) {
            if (!http::IsPackId(id)) fail("malformed pack id " + id);
            if (!kind.is_object() || !kind.contains("size") || !kind["size"].is_number_integer()) {
                fail("pack " + id + " needs a whole size");
            }
            int size = kind["size"].get<int>();
            if (size < 1 || size > 50) fail("pack " + id + " size must be 1 to 50");
            // An id already present replaces the default entry, so the file can resize the
            // built-in packs. Whether a pack is free follows from its id alone.
            catalogue.packs_[id] = PackKind{id, size, id == FREE_PACK};
        }
    }
    if (!doc.contains("stickers") || !doc["stickers"].is_array()) fail("stickers must be an array");
    for (const auto& entry : doc["stickers"]) {
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_number_integer()) {
            fail("every sticker needs a whole id");
        }
        // Read as 64 bits so the range check comes before the narrowing to int32_t, which holds
        // the largest accepted id.
        int64_t id = entry["id"].get<int64_t>();
        if (id <= 0 || id > 999999999) fail("sticker id " + std::to_string(id) + " out of range");
        std::string rarity = entry.value("rarity", "Common");
        if (!DEFAULT_WEIGHTS.count(rarity)) fail("sticker " + std::to_string(id) + " has unknown rarity " + rarity);
        auto sticker = static_cast<int32_t>(id);
        // emplace refuses an id it already has, which stops a duplicate before it reaches the two
        // lists below.
        if (!catalogue.rarityOf_.emplace(sticker, rarity).second) fail("sticker " + std::to_string(id) + " twice");
        catalogue.stickers_.push_back(sticker);
        catalogue.byRarity_[rarity].push_back(sticker);
    }
    Log::Info("sticker catalogue: " + std::to_string(catalogue.stickers_.size()) + " stickers");
    return catalogue;
}

// The pointer refers into packs_, so it is valid only while this catalogue lives. An unknown id
// gives nullptr.
const PackKind* Catalogue::FindPack(const std::string& id) const {
    auto it = packs_.find(id);
    return it == packs_.end() ? nullptr : &it->second;
}

std::vector<std::string> Catalogue::CountedPacks() const {
    std::vector<std::string> ids;
    for (const auto& [id, kind] : packs_) {
        if (!kind.free) ids.push_back(id);
    }
    return ids;
}

// An album without stickers gives an empty result whatever the count. Otherwise count stickers are
// drawn, and the same one can come up repeatedly.
std::vector<int32_t> Catalogue::Draw(int count, std::mt19937_64& random) const {
    std::vector<int32_t> drawn;
    if (stickers_.empty()) return drawn;
    std::vector<const std::vector<int32_t>*> groups;
    std::vector<double> weights;
    // Only rarities with at least one sticker have a group, so an absent rarity takes no share.
    // With just Common (50) and Legendary (3) present, Common comes up 50 times in 53.
    for (const auto& [rarity, ids] : byRarity_) {
        double weight = weights_.at(rarity);
        if (weight > 0) {
            // groups and weights grow in step, because the index picked by weight selects the
            // group.
            groups.push_back(&ids);
            weights.push_back(weight);
        }
    }
    for (int i = 0; i < count; ++i) {
        if (groups.empty()) {
            // Every present rarity weighs 0: draw evenly rather than never.
            std::uniform_int_distribution<size_t> any(0, stickers_.size() - 1);
            drawn.push_back(stickers_[any(random)]);
            continue;
        }
        std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
        const auto& group = *groups[pick(random)];
        std::uniform_int_distribution<size_t> one(0, group.size() - 1);
        drawn.push_back(group[one(random)]);
    }
    return drawn;
}

}  // namespace studio
