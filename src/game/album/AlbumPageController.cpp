/*
 * Takes one album page from its bundle to the screen and back. ShowPage starts Load, which waits
 * for the sticker data, the page template and the draggable template in turn, then reads the owned
 * rows and fills the view. IsLoading, IsDrawn and IsUnloading tell where the page stands, and
 * holdsBundle_ whether it has a bundle reference to give back. Load, HidePage and Dispose can
 * overlap only at the waits, so after each wait Load checks again that the page is still wanted.
 */
#include "game/album/AlbumPageController.h"

#include <cctype>

#include "content/BundleResources.h"
#include "frame/GameServices.h"
#include "game/album/AlbumPageGraphics.h"
#include "game/inventory/IOwnedStickersModel.h"
#include "game/stickers/StickerDataAsset.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/SafeCall.h"

namespace game {
namespace {

// The cast matters: the character functions are undefined for negative values, which a plain char
// may hold.
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsWordPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '\''; }

}  // namespace

// Raises the first letter of each word and lowers the rest, so "farm ANIMALS" gives "Farm ANIMALS"
// and "don't stop" gives "Don't Stop". A word starts at a letter but may go on with digits and
// apostrophes: in "page_2b" the underscore and the 2 are passed over and b starts a word, giving
// "Page_2B".
std::string AlbumPageController::ToTitleCase(std::string_view name) {
    std::string out(name);
    std::size_t i = 0;
    while (i < out.size()) {
        if (!IsLetter(out[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        bool hasLower = false;
        while (end < out.size() && IsWordPart(out[end])) {
            hasLower = hasLower || std::islower(static_cast<unsigned char>(out[end])) != 0;
            ++end;
        }
        out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i])));
        // A word written wholly in capitals stays as it is.
        if (hasLower) {
            for (std::size_t k = i + 1; k < end; ++k)
                out[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[k])));
        }
        i = end;
    }
    return out;
}

// Members are initialised in the order of their declaration, so assetBundleName_ must stay
// declared before templateName_, which is made from it.
AlbumPageController::AlbumPageController(AlbumPageGraphics* view, std::string bundleName, std::int32_t pageId)
    : albumPageGraphics_(view),
      assetBundleName_(std::move(bundleName)),
      templateName_(ToTitleCase(assetBundleName_)),
      pageId_(pageId),
      signalDispatcher_(kl::GameServices::GetService<kl::ISignalDispatcher>()),
      ownedStickersModel_(kl::GameServices::GetService<IOwnedStickersModel>()) {}

AlbumPageController::~AlbumPageController() { StopListening(); }

// The dispatcher is given a plain pointer to this page, so the listener must be gone before the
// page is. The flag makes repeated calls harmless.
void AlbumPageController::StopListening() {
    if (!listening_) return;
    listening_ = false;
    if (signalDispatcher_) signalDispatcher_->RemoveListener(this, &AlbumPageController::OnGlueOperationReverted);
}

// The page must be owned by a shared_ptr, for shared_from_this. Load keeps that pointer, so the
// page outlives its waits even when the album lets go of it.
void AlbumPageController::ShowPage() {
    if (IsLoading || IsDrawn || disposed_) return;
    IsLoading = true;
    IsUnloading = false;
    if (albumPageGraphics_) albumPageGraphics_->StartLoadingAnimation();
    Load(shared_from_this());
}

async::Task<void> AlbumPageController::Load(std::shared_ptr<AlbumPageController> self) {
    const std::string bundle = self->assetBundleName_;
    auto assets = kl::BundleResources::LoadAllAssetsAsync<StickerDataAsset>(bundle);
    auto assetsLoaded = assets->GetAwaiter();
    co_await assetsLoaded;
    std::vector<std::shared_ptr<StickerDataAsset>> found;
    for (auto& asset : assets->AllAssets()) {
        if (asset) found.push_back(std::move(asset));
    }
    // A non-empty result is taken to mean that this load took a bundle reference.
    const bool holds = !found.empty();
    if (self->disposed_ || !self->albumPageGraphics_) {
        // holdsBundle_ is not set yet, so Dispose could not give this reference back. The later
        // exits leave it alone, because by then Dispose has done so.
        if (holds) kl::BundleResources::UnloadBundle(bundle);
        co_return;
    }
    if (!holds) {
        self->LoadFailed("its sticker data assets could not be loaded", false);
        co_return;
    }
    // From here the reference belongs to the page, and LoadFailed, HidePage or Dispose gives it
    // back.
    self->holdsBundle_ = true;
    self->stickerDataAssets_.clear();
    for (auto& asset : found) {
        // emplace leaves an existing entry as it is: of two assets with Id 7, the second is
        // dropped.
        if (!self->stickerDataAssets_.emplace(asset->Id, asset).second) {
            engine::Log::Warning("[AlbumPageController] Page " + bundle + " holds sticker " + std::to_string(asset->Id) +
                                 " twice; the first is kept");
        }
    }
    if (self->signalDispatcher_ && !self->listening_) {
        self->signalDispatcher_->AddListener(self.get(), &AlbumPageController::OnGlueOperationReverted);
        self->listening_ = true;
    }

    auto pageTemplate = kl::BundleResources::LoadAssetAsync<engine::Prefab>(bundle, self->templateName_);
    auto templateLoaded = pageTemplate->GetAwaiter();
    co_await templateLoaded;
    std::shared_ptr<engine::Prefab> prefab = pageTemplate->Asset();
    // The page holds its bundle once (from its data assets); this load's reference goes back.
    if (prefab) kl::BundleResources::UnloadBundle(bundle);
    if (self->disposed_ || !self->albumPageGraphics_) co_return;
    if (!prefab) {
        self->LoadFailed("its template " + self->templateName_ + " could not be loaded", true);
        co_return;
    }
    // Draggable stickers need their template: the page waits for it rather than fail.
    auto draggableReady = self->albumPageGraphics_->DraggableTemplateReady();
    co_await draggableReady;
    if (self->disposed_ || !self->albumPageGraphics_) co_return;

    // The rows are read after the last wait, and nothing waits between here and IsDrawn. A glue
    // operation reverted during the load is therefore seen in the rows, and one reverted later
    // reaches the signal handler.
    std::vector<std::int32_t> ids;
    for (const auto& [id, asset] : self->stickerDataAssets_) ids.push_back(id);
    std::vector<OwnedStickerDAO> rows =
        self->ownedStickersModel_ ? self->ownedStickersModel_->GetStickers(ids) : std::vector<OwnedStickerDAO>{};
    self->albumPageGraphics_->InsertPageTemplate(prefab);
    for (const OwnedStickerDAO& row : rows) {
        auto asset = self->stickerDataAssets_.find(row.Id);
        if (asset == self->stickerDataAssets_.end()) continue;
        // Glued comes first: a glued row with 3 spare copies shows one glued sticker and no
        // draggable one.
        if (row.Glued) {
            self->CreateGluedSticker(asset->second);
        } else if (row.AvailableQuantity >= 1) {
            // One draggable sticker whatever the number of spare copies; a row of 0 copies has none.
            self->CreateDraggableSticker(asset->second);
        }
    }
    // Cleared before HidePage, which only notes the request while a load runs.
    self->IsLoading = false;
    if (self->IsUnloading) {
        self->HidePage();
    } else {
        self->IsDrawn = true;
    }
    // Comes last, so the callback sees the final flags. It may hide the page at once, or show it
    // again if it was hidden during the load but is back in range.
    if (self->onLoadEnded) engine::SafeCall("AlbumPageController", "load ended", self->onLoadEnded);
}

// Puts the page back to its state before ShowPage, so that a later call can start afresh.
// holdsBundle is false when the data assets never came, as there is no reference to give back
// then.
void AlbumPageController::LoadFailed(const std::string& why, bool holdsBundle) {
    engine::Log::Error("[AlbumPageController] Page " + assetBundleName_ + " could not be drawn: " + why +
                       "; the next page change tries again");
    StopListening();
    stickerDataAssets_.clear();
    if (holdsBundle) kl::BundleResources::UnloadBundle(assetBundleName_);
    holdsBundle_ = false;
    IsLoading = false;
    IsUnloading = false;
    if (albumPageGraphics_) albumPageGraphics_->StopLoadingAnimation();
    // Not drawn, so the paging has nothing to apply; telling it would start the load again at
    // once, over and over while the bundle stays out of reach.
}

// During a load this only leaves a mark, and Load calls it again at its end. Otherwise the view's
// content and the data assets are let go before the bundle they came from.
void AlbumPageController::HidePage() {
    IsUnloading = true;
    if (IsLoading) return;
    if (albumPageGraphics_) albumPageGraphics_->DestroyPageTemplate();
    StopListening();
    if (signalDispatcher_)
        engine::SafeCall("AlbumPageController", "PageHidden", [&] { signalDispatcher_->Dispatch(PageHidden(pageId_)); });
    stickerDataAssets_.clear();
    if (holdsBundle_) {
        // Cleared before the call, so that one reference is given back only once.
        holdsBundle_ = false;
        kl::BundleResources::UnloadBundle(assetBundleName_);
    }
    IsDrawn = false;
    IsUnloading = false;
}

// Can come again for a page that already plays, as when GoToPage names the current page.
void AlbumPageController::PlayBGM() {
    if (albumPageGraphics_) albumPageGraphics_->PlayBGM();
}

void AlbumPageController::StopBGM() {
    if (albumPageGraphics_) albumPageGraphics_->StopBGM();
}

void AlbumPageController::CreateGluedSticker(const std::shared_ptr<StickerDataAsset>& sticker) {
    if (albumPageGraphics_) albumPageGraphics_->InsertGluedSticker(sticker);
}

void AlbumPageController::CreateDraggableSticker(const std::shared_ptr<StickerDataAsset>& sticker) {
    if (albumPageGraphics_) albumPageGraphics_->InsertDraggableSticker(sticker);
}

void AlbumPageController::OnGlueOperationReverted(const GlueOperationReverted& signal) {
    // A page still loading reads the unglued row itself and makes the draggable then; one made
    // here as well would be a second copy (and its template may not be there yet).
    if (!IsDrawn) return;
    // Each listening page gets the signal; those without this sticker ignore it.
    auto found = stickerDataAssets_.find(signal.stickerId);
    if (found == stickerDataAssets_.end()) return;
    CreateDraggableSticker(found->second);
}

// Final, unlike HidePage: ShowPage refuses from now on, no PageHidden is sent and the view is left
// alone. A load under way sees disposed_ after its wait and ends without drawing.
void AlbumPageController::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    StopListening();
    stickerDataAssets_.clear();
    if (holdsBundle_) {
        holdsBundle_ = false;
        kl::BundleResources::UnloadBundle(assetBundleName_);
    }
    IsDrawn = false;
    IsLoading = false;
    // The view goes with its scene; nothing here touches it again.
    albumPageGraphics_ = nullptr;
}

}  // namespace game
