#pragma once
// The album's stickers with their rarities and the kinds of packs, read from catalogue.json in
// the content folder. Opening a pack draws from here.

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace studio {

struct PackKind {
    std::string id;
    int size = 3;
    bool free = false;
};

class Catalogue {
public:
    static constexpr const char* FREE_PACK = "free_pack";
    static constexpr const char* PREMIUM_PACK = "Premium";

    // A missing file (or no path) gives an empty album with the default packs. Throws with a
    // readable message when the file is malformed.
    static Catalogue Load(const std::string& path);

    bool Empty() const { return stickers_.empty(); }
    bool HasSticker(int32_t id) const { return rarityOf_.count(id) != 0; }
    const PackKind* FindPack(const std::string& id) const;
    // The packs that are counted per player (every kind but the free pack), by id.
    std::vector<std::string> CountedPacks() const;

    // Sticker ids, each drawn on its own: a rarity by weight, then a sticker of it evenly.
    std::vector<int32_t> Draw(int count, std::mt19937_64& random) const;

    size_t StickerCount() const { return stickers_.size(); }

private:
    Catalogue();

    std::vector<int32_t> stickers_;
    std::map<int32_t, std::string> rarityOf_;
    std::map<std::string, std::vector<int32_t>> byRarity_;
    std::map<std::string, double> weights_;
    std::map<std::string, PackKind> packs_;
};

}  // namespace studio
