#pragma once
// A sticker of the album, as its page bundle carries it: the data asset named by the sticker's
// decimal id (sticker 12 is the asset "12"), of type "StickerDataAsset":
//   {"$type": "StickerDataAsset", "Id": 12, "Name": "Phoenix", "RarityLevel": "Legendary",
//    "ImageFileName": "sticker_12", "PageId": 3, "PageName": "Sky", "AssetBundleName": "page-3"}
// The id is also the sticker's id on the game server and in the sticker table. Bundle and
// picture names are keys, never paths.

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "content/ImportableDataAsset.h"
#include "game/stickers/Rarity.h"
#include "platform/async/Task.h"
#include "platform/base/Result.h"

namespace engine {
class Sprite;
}

namespace game {

class StickerDataAsset : public kl::ImportableDataAsset {
public:
    static constexpr const char* TYPE_NAME = "StickerDataAsset";

    std::string Name;
    Rarity RarityLevel = Rarity::Common;
    std::string ImageFileName;
    std::int32_t PageId = 0;
    std::string PageName;
    std::string AssetBundleName;

    // The picture from the sticker's page bundle: the one already loaded (when still live), else
    // a load of ImageFileName from AssetBundleName. The load's bundle reference is given back at
    // once: the picture lives as long as whoever loaded this data asset holds the page bundle.
    // Loads asked while one runs share it. Null when the picture cannot be loaded.
    async::Task<std::shared_ptr<engine::Sprite>> GetSprite();

    // Same id, and the other asset is live; false against null or a destroyed asset.
    bool Equals(const StickerDataAsset* other) const;

    // Every member checked (names are bundle or asset names, the id above 0).
    static base::Result<std::shared_ptr<StickerDataAsset>> FromJson(const nlohmann::json& json);
    static void RegisterLoader();

private:
    std::shared_ptr<engine::Sprite> sprite_;
    std::shared_ptr<async::Task<std::shared_ptr<engine::Sprite>>> loading_;
};

}  // namespace game
