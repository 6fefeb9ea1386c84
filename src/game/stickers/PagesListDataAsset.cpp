/*
 * Reads the album's page list from JSON and loads page icons out of their bundles. FromJson
 * refuses the whole list at the first bad entry, so a list it returns has valid, distinct bundle
 * names and no sticker on two pages. RegisterLoader makes that parser the loader for this asset
 * type, while GetPageIcon works from a bundle name alone.
 */
#include "game/stickers/PagesListDataAsset.h"

#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "content/BundleResources.h"
#include "platform/engine/bundles/BundleArchive.h"
#include "platform/engine/bundles/BundleAssetLoaders.h"
#include "platform/engine/ui/Sprite.h"

namespace game {

base::Result<std::shared_ptr<PagesListDataAsset>> PagesListDataAsset::FromJson(const nlohmann::json& json) {
    if (!json.is_object() || !json.contains("PageBundles") || !json["PageBundles"].is_array()) {
        return base::Fail("a page list holds a PageBundles list");
    }
    auto list = std::make_shared<PagesListDataAsset>();
    // Both sets span all pages, so repeats are found across the list: sticker 5 on the first and
    // third page fails at the third.
    std::set<std::int32_t> seen;
    std::set<std::string> bundles;
    for (const auto& page : json["PageBundles"]) {
        if (!page.is_object() || !page.contains("bundleName") || !page["bundleName"].is_string() ||
            !page.contains("stickerIds") || !page["stickerIds"].is_array()) {
            return base::Fail("a page is a bundleName and a stickerIds list");
        }
        AlbumPageBundle entry;
        entry.bundleName = page["bundleName"].get<std::string>();
        // The name is inserted only if it is valid; insert's second is false when the name was
        // there already.
        if (!engine::BundleArchive::IsValidBundleName(entry.bundleName) || !bundles.insert(entry.bundleName).second) {
            return base::Fail("not a page bundle name, or listed twice: " + entry.bundleName);
        }
        for (const auto& id : page["stickerIds"]) {
            // The type test comes first because get throws on a string. The range is checked in 64
            // bits before the cast: 2147483647 passes, while 2147483648 is refused instead of
            // wrapping.
            if (!id.is_number_integer() || id.get<std::int64_t>() < 1 ||
                id.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max()) {
                return base::Fail("a sticker id is a whole number above 0");
            }
            const auto value = static_cast<std::int32_t>(id.get<std::int64_t>());
            if (!seen.insert(value).second) return base::Fail("sticker " + std::to_string(value) + " is listed twice");
            entry.stickerIds.push_back(value);
        }
        list->PageBundles.push_back(std::move(entry));
    }
    return list;
}

void PagesListDataAsset::RegisterLoader() {
    engine::RegisterDataAsset<PagesListDataAsset>(
        [](const nlohmann::json& json, const std::string&) {
            auto list = FromJson(json);
            // The callback returns the asset itself, so a parse failure leaves it as an exception
            // carrying the same text.
            if (!list) throw std::runtime_error(list.Error());
            return *list;
        },
        TYPE_NAME);
}

// The name is taken by value so that the coroutine still has it after the wait, for the unload.
async::Task<std::shared_ptr<engine::Sprite>> PagesListDataAsset::GetPageIcon(std::string pageBundleName) {
    auto request = kl::BundleResources::LoadAssetAsync<engine::Sprite>(pageBundleName, PAGE_ICON_NAME);
    auto awaiter = request->GetAwaiter();
    co_await awaiter;
    std::shared_ptr<engine::Sprite> icon = request->Asset();
    // Comes after the icon is held in a local pointer. A load that gives no icon skips the unload
    // and returns null.
    if (icon) kl::BundleResources::UnloadBundle(pageBundleName);
    co_return icon;
}

}  // namespace game
