/*
 * Gives an album page slot its visible side: loading animation, placed page, stickers and music,
 * at the request of its page controller. Awake starts loading the shared draggable template, and
 * Init then supplies the drag canvas, the raycasters and the controller. InsertPageTemplate has to
 * come before InsertGluedSticker, because it fills the map from sticker id to slot that gluing
 * looks in. DestroyPageTemplate empties that state again, so the same view can take another page
 * later.
 */
#include "game/album/AlbumPageGraphics.h"

#include "content/BundleResources.h"
#include "frame/Extensions.h"
#include "game/album/AlbumPageController.h"
#include "game/album/DraggableStickerBehaviour.h"
#include "game/album/SlotBehaviour.h"
#include "game/hud/AudioFxController.h"
#include "game/stickers/StickerDataAsset.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"

namespace game {
namespace {

// Both outcomes keep the bundle count even: on success the view owns the bundle and *holds records
// it, on a failed load *holds stays false and OnDestroy releases nothing.
async::Task<void> LoadDraggableTemplate(engine::Ref<AlbumPageGraphics> view, bool* holds) {
    auto request = kl::BundleResources::LoadAssetAsync<engine::Prefab>(AlbumPageGraphics::TEMPLATES_BUNDLE,
                                                                       AlbumPageGraphics::DRAGGABLE_TEMPLATE);
    auto awaiter = request->GetAwaiter();
    co_await awaiter;
    std::shared_ptr<engine::Prefab> loaded = request->Asset();
    if (!loaded) {
        engine::Log::Error("[AlbumPageGraphics] The draggable sticker template could not be loaded");
        co_return;
    }
    // The view may be destroyed during the wait. Its OnDestroy then saw the flag still false and
    // released nothing, so the bundle is let go here, and holds, which pointed into the view, is
    // not touched.
    if (!view) {
        kl::BundleResources::UnloadBundle(AlbumPageGraphics::TEMPLATES_BUNDLE);
        co_return;
    }
    // holds lives in the view, which is alive here.
    view->draggableStickerTemplate = std::move(loaded);
    *holds = true;
}

}  // namespace

void AlbumPageGraphics::Awake() {
    draggableLoad_ =
        std::make_shared<async::Task<void>>(LoadDraggableTemplate(engine::Ref<AlbumPageGraphics>(this), &holdsTemplatesBundle_));
    backgroundImage = GetComponent<engine::Image>();
    StopLoadingAnimation();
}

void AlbumPageGraphics::OnDestroy() {
    // Leaving the album takes every page down: listeners and bundles go with the view.
    if (PageController) PageController->Dispose();
    // False means the load failed or is still running; a running load releases the bundle itself
    // once it finds the view gone.
    if (holdsTemplatesBundle_) {
        holdsTemplatesBundle_ = false;
        draggableStickerTemplate.reset();
        kl::BundleResources::UnloadBundle(TEMPLATES_BUNDLE);
    }
}

std::shared_ptr<AlbumPageController> AlbumPageGraphics::Init(engine::Canvas* canvas, Draggable::Raycasters casters,
                                                             std::string bundleName, std::int32_t pageId) {
    dragCanvas = canvas;
    raycasters = std::move(casters);
    PageController = std::make_shared<AlbumPageController>(this, std::move(bundleName), pageId);
    return PageController;
}

// A failed load also completes this task, so completion does not promise a template;
// InsertDraggableSticker checks for it again.
async::Task<void> AlbumPageGraphics::DraggableTemplateReady() {
    if (draggableStickerTemplate || !draggableLoad_) return async::CompletedTask();
    return *draggableLoad_;
}

void AlbumPageGraphics::StartLoadingAnimation() {
    if (backgroundImage) backgroundImage->SetEnabled(true);
    if (loadingIndicator) loadingIndicator->SetActive(true);
}

void AlbumPageGraphics::StopLoadingAnimation() {
    if (backgroundImage) backgroundImage->SetEnabled(false);
    if (loadingIndicator) loadingIndicator->SetActive(false);
}

void AlbumPageGraphics::InsertPageTemplate(const std::shared_ptr<engine::Prefab>& pageTemplate) {
    // Comes before the early return, so the indicator also goes away when the template is null or
    // a page is already placed.
    StopLoadingAnimation();
    if (instantiatedPage || !pageTemplate) return;
    engine::GameObject* page = engine::Instantiate(*pageTemplate, transform());
    // First among the siblings, the page is drawn behind the tray, the holder and the loading
    // indicator of the slot.
    page->transform()->SetAsFirstSibling();
    instantiatedPage = page;
    audioController = page->GetComponentInChildren<AudioFxController>(true);
    slotBehaviours.clear();
    for (SlotBehaviour* slot : page->GetComponentsInChildren<SlotBehaviour>(true)) {
        // A slot whose sticker asset was not found has no id to be looked up by, so it stays out
        // of the map.
        if (!slot->Sticker) continue;
        if (!slotBehaviours.emplace(slot->Sticker->Id, slot).second) {
            kl::Extensions::LogWarning(*this, "Two slots for sticker {0}; the first is kept", slot->Sticker->Id);
        }
    }
}

void AlbumPageGraphics::DestroyPageTemplate() {
    StopLoadingAnimation();
    if (instantiatedPage) {
        // Not drawn from now on; gone with its slots and cards at the end of the frame.
        instantiatedPage->SetActive(false);
        engine::Destroy(instantiatedPage.get());
    }
    // Cleared at once although the object lives until the end of the frame: InsertPageTemplate can
    // place a new page in the same frame, and no sticker is glued into a slot about to vanish.
    instantiatedPage = nullptr;
    slotBehaviours.clear();
    audioController = nullptr;
}

void AlbumPageGraphics::InsertGluedSticker(const std::shared_ptr<StickerDataAsset>& sticker) {
    // A null sticker is treated like an unknown id, so both end in the one warning below, with 0
    // as the id for null.
    auto slot = sticker ? slotBehaviours.find(sticker->Id) : slotBehaviours.end();
    if (slot == slotBehaviours.end() || !slot->second) {
        kl::Extensions::LogWarning(*this, "No slot for sticker {0} on this page; it is not shown", sticker ? sticker->Id : 0);
        return;
    }
    slot->second->InstantiateGluedSticker();
}

void AlbumPageGraphics::InsertDraggableSticker(const std::shared_ptr<StickerDataAsset>& sticker) {
    if (!draggableStickerTemplate || !draggableStickersHolder || !sticker) {
        kl::Extensions::LogError(*this, "No draggable sticker template or holder; sticker {0} cannot be shown",
                                 sticker ? sticker->Id : 0);
        return;
    }
    // The parent is the holder, not the placed page, so DestroyPageTemplate does not remove these
    // stickers.
    engine::GameObject* go = engine::Instantiate(*draggableStickerTemplate, draggableStickersHolder.get());
    auto* draggable = go->GetComponent<DraggableStickerBehaviour>();
    if (draggable == nullptr) {
        kl::Extensions::LogError(*this, "The draggable sticker template has no DraggableStickerBehaviour");
        engine::Destroy(go);
        return;
    }
    draggable->Init(dragCanvas.get(), raycasters, sticker);
}

void AlbumPageGraphics::PlayBGM() {
    if (audioController) audioController->PlayBGM();
}

void AlbumPageGraphics::StopBGM() {
    if (audioController) audioController->StopBGM();
}

}  // namespace game
