#pragma once
// Loading and taking down one album page. Drawing a page loads its bundle's sticker data
// assets, its template (named after the bundle in title case) and the player's rows of its
// stickers; glued stickers show in their slots and each sticker with a spare copy lies in the
// holder as one draggable sticker. Taking it down destroys the template and the draggable
// stickers and releases the bundle.
//
// A load that fails (a bundle or template that cannot be loaded) leaves the page as it was
// before: nothing held, not loading, so the next page change tries again. A duplicate sticker
// id or a row without its slot is logged and skipped. Disposed (the album left), a page lets go
// of what it holds (listener, bundle) and a load under way ends without touching the view. Main
// thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "frame/SignalDispatcher.h"
#include "game/album/AlbumSignals.h"
#include "platform/async/Task.h"
#include "platform/engine/Ref.h"

namespace game {

class AlbumPageGraphics;
class IOwnedStickersModel;
class StickerDataAsset;

class AlbumPageController : public std::enable_shared_from_this<AlbumPageController> {
public:
    AlbumPageController(AlbumPageGraphics* view, std::string bundleName, std::int32_t pageId);
    ~AlbumPageController();
    AlbumPageController(const AlbumPageController&) = delete;
    AlbumPageController& operator=(const AlbumPageController&) = delete;

    bool IsDrawn = false;
    bool IsLoading = false;
    bool IsUnloading = false;

    const std::string& assetBundleName() const { return assetBundleName_; }
    const std::string& templateName() const { return templateName_; }
    std::int32_t pageId() const { return pageId_; }
    const std::map<std::int32_t, std::shared_ptr<StickerDataAsset>>& stickerDataAssets() const { return stickerDataAssets_; }

    // Returns at its first wait.
    void ShowPage();
    void HidePage();
    void PlayBGM();
    void StopBGM();
    void CreateGluedSticker(const std::shared_ptr<StickerDataAsset>& sticker);
    void CreateDraggableSticker(const std::shared_ptr<StickerDataAsset>& sticker);
    void OnGlueOperationReverted(const GlueOperationReverted& signal);
    void Dispose();

    // Called when a load has drawn the page or taken it down at once (not when it failed: the
    // next page change tries again).
    std::function<void()> onLoadEnded;

    // The bundle name in title case ("en-US" rules): page_one -> Page_One, page-2b -> Page-2B,
    // 01page -> 01Page, aLBUM -> Album, ALBUM -> ALBUM.
    static std::string ToTitleCase(std::string_view name);

private:
    static async::Task<void> Load(std::shared_ptr<AlbumPageController> self);
    void LoadFailed(const std::string& why, bool holdsBundle);
    void StopListening();

    engine::Ref<AlbumPageGraphics> albumPageGraphics_;
    std::string assetBundleName_;
    std::string templateName_;
    std::int32_t pageId_;
    std::shared_ptr<kl::ISignalDispatcher> signalDispatcher_;
    std::shared_ptr<IOwnedStickersModel> ownedStickersModel_;
    std::map<std::int32_t, std::shared_ptr<StickerDataAsset>> stickerDataAssets_;
    bool listening_ = false;
    bool holdsBundle_ = false;
    bool disposed_ = false;
};

}  // namespace game
