/*
 * Turns a sticker's JSON into a checked data asset and loads its picture on demand. FromJson
 * validates all members before filling the asset, and RegisterLoader turns its failure into an
 * exception for the asset loader. GetSprite answers from the kept sprite, then from a running
 * load, and only then starts LoadSprite, which hands its result back through a callback. That
 * callback and the load refer to the asset weakly, so a pending load does not depend on it
 * surviving.
 */
#include "game/stickers/StickerDataAsset.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "content/BundleResources.h"
#include "platform/engine/Ref.h"
#include "platform/engine/bundles/BundleArchive.h"
#include "platform/engine/bundles/BundleAssetLoaders.h"
#include "platform/engine/ui/Sprite.h"

namespace game {
namespace {

base::Result<std::string> Text(const nlohmann::json& json, const char* member) {
    auto found = json.find(member);
    if (found == json.end() || !found->is_string()) return base::Fail(std::string(member) + " is missing or not a text");
    return found->get<std::string>();
}

// Reads as 64 bits before narrowing, so 2147483648 is reported as out of range instead of
// wrapping. A number written as 12.0 is not a JSON integer and is refused.
base::Result<std::int32_t> PositiveInt(const nlohmann::json& json, const char* member) {
    auto found = json.find(member);
    if (found == json.end() || !found->is_number_integer())
        return base::Fail(std::string(member) + " is missing or not a whole number");
    const auto value = found->get<std::int64_t>();
    if (value < 1 || value > std::numeric_limits<std::int32_t>::max())
        return base::Fail(std::string(member) + " is out of range");
    return static_cast<std::int32_t>(value);
}

// Bundle and asset names are keys: the plain-name set, never a path.
base::Result<std::string> PlainName(const nlohmann::json& json, const char* member) {
    auto text = Text(json, member);
    if (!text) return text;
    if (!engine::BundleArchive::IsValidBundleName(*text)) return base::Fail(std::string(member) + " is not a plain name");
    return text;
}

// The names are taken by value because the coroutine uses them after suspending, when the caller's
// strings may be gone.
async::Task<std::shared_ptr<engine::Sprite>> LoadSprite(engine::Ref<StickerDataAsset> self, std::string bundleName,
                                                        std::string imageName,
                                                        std::function<void(std::shared_ptr<engine::Sprite>)> keep) {
    auto request = kl::BundleResources::LoadAssetAsync<engine::Sprite>(bundleName, imageName);
    auto awaiter = request->GetAwaiter();
    co_await awaiter;
    std::shared_ptr<engine::Sprite> sprite = request->Asset();
    // The bundle stays with whoever loaded the data asset; this load's own reference goes back.
    if (sprite) kl::BundleResources::UnloadBundle(bundleName);
    if (self) keep(sprite);
    co_return sprite;
}

}  // namespace

base::Result<std::shared_ptr<StickerDataAsset>> StickerDataAsset::FromJson(const nlohmann::json& json) {
    if (!json.is_object()) return base::Fail("a sticker data asset is a JSON object");
    auto asset = std::make_shared<StickerDataAsset>();
    auto id = PositiveInt(json, "Id");
    auto name = Text(json, "Name");
    auto rarityText = Text(json, "RarityLevel");
    auto image = PlainName(json, "ImageFileName");
    auto pageId = PositiveInt(json, "PageId");
    auto pageName = Text(json, "PageName");
    auto bundle = PlainName(json, "AssetBundleName");
    // A successful result has an empty error text. The order of this list decides what is
    // reported: if both Id and Name are bad, only Id's message is returned.
    for (const std::string* error :
         {&id.Error(), &name.Error(), &rarityText.Error(), &image.Error(), &pageId.Error(), &pageName.Error(), &bundle.Error()}) {
        if (!error->empty()) return base::Fail(*error);
    }
    // Parsed only after the loop, since rarityText has a value only when no error was found.
    // "None" is accepted as a rarity.
    std::optional<Rarity> rarity = ParseRarity(*rarityText);
    if (!rarity) return base::Fail("RarityLevel is not a rarity: " + *rarityText);
    asset->Id = *id;
    asset->Name = *name;
    asset->RarityLevel = *rarity;
    asset->ImageFileName = *image;
    asset->PageId = *pageId;
    asset->PageName = *pageName;
    asset->AssetBundleName = *bundle;
    return asset;
}

void StickerDataAsset::RegisterLoader() {
    engine::RegisterDataAsset<StickerDataAsset>(
        [](const nlohmann::json& json, const std::string&) {
            auto asset = FromJson(json);
            if (!asset) throw std::runtime_error(asset.Error());
            return *asset;
        },
        TYPE_NAME);
}

async::Task<std::shared_ptr<engine::Sprite>> StickerDataAsset::GetSprite() {
    // The pointer can outlive the picture, for instance after its bundle is unloaded, so a
    // destroyed sprite is loaded again.
    if (sprite_ && !sprite_->IsDestroyed()) return async::Task<std::shared_ptr<engine::Sprite>>::FromResult(sprite_);
    // A completed load is not reused: if it produced null, sprite_ is null as well and the next
    // call tries again.
    if (loading_ && !loading_->IsCompleted()) return *loading_;
    engine::Ref<StickerDataAsset> self(this);
    loading_ = std::make_shared<async::Task<std::shared_ptr<engine::Sprite>>>(
        LoadSprite(self, AssetBundleName, ImageFileName, [self](std::shared_ptr<engine::Sprite> sprite) {
            if (self) self->sprite_ = std::move(sprite);
        }));
    return *loading_;
}

// Only the ids are compared, so two separately loaded copies of sticker 12 are equal even if their
// other members differ.
bool StickerDataAsset::Equals(const StickerDataAsset* other) const {
    return other != nullptr && !other->IsDestroyed() && other->Id == Id;
}

}  // namespace game
