#pragma once
// A sticker's place on an album page. It shows the sticker's picture dimmed while empty and
// takes a drop of exactly its own sticker: the glue is applied locally at once (the card
// appears in the slot), then confirmed with the game server. Any failure of the confirmation
// (a refusal, no answer, a malformed answer, no identity) reverts the glue, exactly once: the
// row is unglued and GlueOperationReverted lets the page give the sticker back and the slot let
// its card go. A confirmation that ends after the page was taken down still sends its event or
// reverts the row.
//
// One glue per slot at a time: a second drop is refused from the local glue on (also while the
// card's template loads), and a card whose glue was reverted before its template arrived is
// never made.

#include <cstdint>
#include <memory>

#include "game/album/AlbumSignals.h"
#include "game/album/IDropZone.h"
#include "platform/async/Task.h"
#include "platform/engine/Component.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/Ref.h"

namespace game {

class ExpansiveStickerBehaviour;
class StickerDataAsset;

class SlotBehaviour : public engine::Behaviour, public IDropZone {
public:
    static constexpr const char* TEMPLATES_BUNDLE = "base-templates-bundle";
    static constexpr const char* CARD_TEMPLATE = "ExpansiveSticker";
    static constexpr const char* STICKER_GLUED_EVENT = "sticker_glued";
    static constexpr const char* GLUED_STICKER_ID = "glued_sticker_id";

    // Set by the page template.
    std::shared_ptr<StickerDataAsset> Sticker;

    std::shared_ptr<engine::Prefab> expansiveStickerTemplate;
    engine::Ref<ExpansiveStickerBehaviour> instantiatedExpansiveSticker;

    void Awake() override;
    void OnDestroy() override;

    void Init(std::shared_ptr<StickerDataAsset> sticker);
    async::Task<void> LoadExpansiveStickerTemplate();
    bool OnDropObject(engine::GameObject* droppedObject) override;
    bool GlueSticker();
    // Shows the glued sticker's card (returns at its first wait).
    void InstantiateGluedSticker();
    void ValidateGlueOperation();
    static void SendStickerGluingAnalytics(std::int32_t stickerId);
    static void RevertStickerGlueOperation(std::int32_t stickerId);
    void OnGlueOperationReverted(const GlueOperationReverted& signal);

    // The slot shows (or is about to show) a glued sticker.
    bool IsGlued() const { return glued_; }

private:
    static async::Task<void> Confirm(std::int32_t stickerId);

    std::shared_ptr<async::Task<void>> templateLoad_;
    bool holdsTemplateBundle_ = false;
    bool listening_ = false;
    bool glued_ = false;
    std::uint64_t glueGeneration_ = 0;
};

}  // namespace game
