#pragma once
// One page slot of the album: its loading indicator, the page template once loaded, the slots
// by sticker id, the holder of the draggable stickers, and the page's music.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "game/album/Draggable.h"
#include "platform/async/Task.h"
#include "platform/engine/Component.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"

namespace game {

class AlbumPageController;
class AudioFxController;
class SlotBehaviour;
class StickerDataAsset;

class AlbumPageGraphics : public engine::Behaviour {
public:
    static constexpr const char* TEMPLATES_BUNDLE = "base-templates-bundle";
    static constexpr const char* DRAGGABLE_TEMPLATE = "DraggableSticker";

    // Set by the template.
    engine::Ref<engine::RectTransform> draggableStickersHolder;
    engine::Ref<engine::GameObject> loadingIndicator;

    std::shared_ptr<AlbumPageController> PageController;
    engine::Ref<engine::GameObject> instantiatedPage;
    std::shared_ptr<engine::Prefab> draggableStickerTemplate;
    std::map<std::int32_t, engine::Ref<SlotBehaviour>> slotBehaviours;
    engine::Ref<engine::Image> backgroundImage;
    engine::Ref<engine::Canvas> dragCanvas;
    Draggable::Raycasters raycasters;
    engine::Ref<AudioFxController> audioController;

    void Awake() override;
    void OnDestroy() override;

    std::shared_ptr<AlbumPageController> Init(engine::Canvas* canvas, Draggable::Raycasters casters, std::string bundleName,
                                              std::int32_t pageId);
    // Completes once the draggable sticker template's load has ended.
    async::Task<void> DraggableTemplateReady();
    void StartLoadingAnimation();
    void StopLoadingAnimation();
    void InsertPageTemplate(const std::shared_ptr<engine::Prefab>& pageTemplate);
    void DestroyPageTemplate();
    void InsertGluedSticker(const std::shared_ptr<StickerDataAsset>& sticker);
    void InsertDraggableSticker(const std::shared_ptr<StickerDataAsset>& sticker);
    void PlayBGM();
    void StopBGM();

private:
    std::shared_ptr<async::Task<void>> draggableLoad_;
    bool holdsTemplatesBundle_ = false;
};

}  // namespace game
