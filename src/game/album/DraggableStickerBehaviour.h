#pragma once
// A sticker the player owns and has not glued, lying in its page's holder, to be dragged onto
// its slot. A refused drop brings it back where it lay (parent, place, size and turn); an
// accepted one ends it. It also goes when its page is taken down.

#include <memory>

#include "game/album/AlbumSignals.h"
#include "game/album/Draggable.h"
#include "platform/engine/Vector.h"
#include "platform/engine/ui/UIEvent.h"

namespace game {

class StickerDataAsset;

class DraggableStickerBehaviour : public Draggable {
public:
    // Set by the template.
    engine::Ref<engine::GameObject> StickerObject;
    engine::UIEvent<> OnStickerDropSuccess;
    engine::UIEvent<> OnStickerDropFailed;

    std::shared_ptr<StickerDataAsset> Sticker;

    void Init(engine::Canvas* canvas, Raycasters casters, std::shared_ptr<StickerDataAsset> sticker);
    void OnPageHidden(const PageHidden& signal);
    void OnDestroy() override;

protected:
    bool SetDraggedTransform() override;
    void FailedDrop() override;
    void SuccessDrop() override;

private:
    engine::Ref<engine::Transform> originalParent_;
    engine::Vector3 initialPosition_{};
    engine::Vector3 initialScale_{1, 1, 1};
    float initialRotation_ = 0;
    bool listening_ = false;
};

}  // namespace game
