#pragma once
// The album's pages in order (page id = position + 1), each with its bundle and sticker ids: the
// asset "PagesList" of type "PagesListDataAsset" in the bundle "base-scenes-bundle":
//   {"$type": "PagesListDataAsset",
//    "PageBundles": [{"bundleName": "page-1", "stickerIds": [1, 2, 3, 4]}, ...]}
// Bundle names must be valid bundle names (no separators, no ".."); ids above 0, each once in
// the album.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/async/Task.h"
#include "platform/base/Result.h"
#include "platform/engine/Object.h"

namespace engine {
class Sprite;
}

namespace game {

struct AlbumPageBundle {
    std::string bundleName;
    std::vector<std::int32_t> stickerIds;
};

class PagesListDataAsset : public engine::Object {
public:
    static constexpr const char* TYPE_NAME = "PagesListDataAsset";
    static constexpr const char* ASSET_NAME = "PagesList";
    static constexpr const char* BUNDLE_NAME = "base-scenes-bundle";
    static constexpr const char* PAGE_ICON_NAME = "bt_pageicon_notpressed";

    std::vector<AlbumPageBundle> PageBundles;

    // The page icon of a page bundle; null when it cannot be loaded. The load's reference is given
    // back at once (the icon lives while the page bundle is held by whoever shows the page).
    static async::Task<std::shared_ptr<engine::Sprite>> GetPageIcon(std::string pageBundleName);

    static base::Result<std::shared_ptr<PagesListDataAsset>> FromJson(const nlohmann::json& json);
    static void RegisterLoader();
};

}  // namespace game
