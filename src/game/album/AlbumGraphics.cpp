/*
 * Creates the paging controller when the album wakes, then makes one slot per listed page and
 * hands each slot's page controller to it. The scene's fields must be set before Awake, which
 * reads them at once. On destruction the pages are disposed of first and the controller goes after
 * them.
 */
#include "game/album/AlbumGraphics.h"

#include "frame/Extensions.h"
#include "game/album/AlbumController.h"
#include "game/album/AlbumPageController.h"
#include "game/album/AlbumPageGraphics.h"
#include "game/stickers/PagesListDataAsset.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/ui/ScrollSnap.h"

namespace game {

// Defined here because the unique_ptr member needs the complete AlbumController, which the header
// only declares.
AlbumGraphics::AlbumGraphics() = default;
AlbumGraphics::~AlbumGraphics() = default;

void AlbumGraphics::Awake() {
    auto* scroller = GetComponentInChildren<engine::ScrollSnap>(true);
    if (scroller == nullptr) kl::Extensions::LogError(*this, "No page scroller among the album's children");
    albumController = std::make_unique<AlbumController>(scroller);
    InstantiatePages();
}

void AlbumGraphics::OnDestroy() {
    if (!albumController) return;
    // Disposing makes a load still under way stop after its current wait, and gives back the
    // bundles the pages hold.
    for (const auto& page : albumController->pages()) page->Dispose();
    albumController.reset();
}

void AlbumGraphics::InstantiatePages() {
    if (!pagesList || !pagesGroup || !pageSlotTemplate) {
        kl::Extensions::LogError(*this, "The album has no page list, page group or page slot template");
        return;
    }
    std::int32_t pageId = 0;
    for (const AlbumPageBundle& page : pagesList->PageBundles) {
        // Page ids start at 1 while the controller's indexes start at 0: the first page has id 1
        // and index 0.
        ++pageId;
        engine::GameObject* slot = engine::Instantiate(*pageSlotTemplate, pagesGroup.get());
        auto* graphics = slot->GetComponent<AlbumPageGraphics>();
        if (graphics == nullptr) {
            kl::Extensions::LogError(*this, "The page slot template has no AlbumPageGraphics");
            // Ends the whole loop, as each further slot would come from the same template.
            return;
        }
        albumController->OnPageCreated(graphics->Init(dragCanvas.get(), raycasters, page.bundleName, pageId));
    }
}

}  // namespace game
