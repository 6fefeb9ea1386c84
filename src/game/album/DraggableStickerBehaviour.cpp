/*
 * Ties one loose sticker to its page and makes its drag reversible. Init gives it the sticker data
 * and subscribes it to PageHidden. SetDraggedTransform then records where it lay, and the drag
 * ends in FailedDrop, which puts those values back, or in SuccessDrop, which destroys the object.
 * The recorded fields mean something only after SetDraggedTransform has run.
 */
#include "game/album/DraggableStickerBehaviour.h"

#include "frame/Extensions.h"
#include "frame/GameServices.h"
#include "game/stickers/StickerDataAsset.h"
#include "game/stickers/StickerGraphics.h"
#include "platform/engine/GameObject.h"
#include "platform/sdk/automation/AutomationTag.h"

namespace game {

void DraggableStickerBehaviour::Init(engine::Canvas* canvas, Raycasters casters, std::shared_ptr<StickerDataAsset> sticker) {
    Sticker = std::move(sticker);
    if (StickerObject) {
        if (auto* graphics = StickerObject->GetComponent<StickerGraphics>()) graphics->Init(Sticker);
    }
    auto* tag = gameObject()->GetOrAddComponent<sdk::automation::AutomationTag>();
    // A null sticker is tolerated: both tags then end in 0, and OnPageHidden ignores every signal.
    tag->uniqueTag = kl::Extensions::FormatInvariant("DraggableSticker_{0}", Sticker ? Sticker->Id : 0);
    tag->SetSharedTag(0, kl::Extensions::FormatInvariant("PageId_{0}", Sticker ? Sticker->PageId : 0));
    // The flag keeps a repeated Init from adding a second listener, and tells OnDestroy whether
    // there is one to remove.
    if (auto dispatcher = kl::GameServices::GetService<kl::ISignalDispatcher>(); dispatcher && !listening_) {
        dispatcher->AddListener(this, &DraggableStickerBehaviour::OnPageHidden);
        listening_ = true;
    }
    Draggable::Init(canvas, std::move(casters));
}

void DraggableStickerBehaviour::OnPageHidden(const PageHidden& signal) {
    if (Sticker && signal.PageId == Sticker->PageId) engine::Destroy(gameObject());
}

void DraggableStickerBehaviour::OnDestroy() {
    if (!listening_) return;
    listening_ = false;
    if (auto dispatcher = kl::GameServices::GetService<kl::ISignalDispatcher>())
        dispatcher->RemoveListener(this, &DraggableStickerBehaviour::OnPageHidden);
}

bool DraggableStickerBehaviour::SetDraggedTransform() {
    engine::Transform* t = transform();
    // Read while the sticker still hangs under its holder, as the local values are relative to
    // that parent.
    originalParent_ = t->parent();
    initialPosition_ = t->localPosition();
    initialScale_ = t->localScale();
    initialRotation_ = t->localRotation();
    currentDraggedTransform = t;
    return true;
}

void DraggableStickerBehaviour::FailedDrop() {
    OnStickerDropFailed.Invoke();
    if (!originalParent_) {
        // Its holder went while it was carried.
        engine::Destroy(gameObject());
        return;
    }
    engine::Transform* t = transform();
    // The parent comes first: the local position, scale and rotation set below were measured under
    // it. The sibling index is not recorded, so the sticker returns as the last child, whatever
    // its order was before.
    t->SetParent(originalParent_.get(), true);
    t->SetAsLastSibling();
    t->SetLocalPosition(initialPosition_);
    t->SetLocalScale(initialScale_);
    t->SetLocalRotation(initialRotation_);
}

void DraggableStickerBehaviour::SuccessDrop() {
    OnStickerDropSuccess.Invoke();
    engine::Destroy(gameObject());
}

}  // namespace game
