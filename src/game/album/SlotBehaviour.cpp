/*
 * Takes a dropped sticker through a glue that is applied first and confirmed later. OnDropObject
 * checks the drop, marks the row in the owned-stickers model, starts showing the card and starts
 * the server request. The card and the request run as independent tasks. A failed request comes
 * back to the slot only as a GlueOperationReverted signal, never through a pointer to it. The
 * tasks and the slot meet in glued_, glueGeneration_ and instantiatedExpansiveSticker, which
 * together decide whether a drop is taken and whether a card may still be made.
 */
#include "game/album/SlotBehaviour.h"

#include "content/BundleResources.h"
#include "frame/Extensions.h"
#include "frame/GameServices.h"
#include "frame/IAnalytics.h"
#include "frame/KLAnalyticsHub.h"
#include "game/album/DraggableStickerBehaviour.h"
#include "game/inventory/IOwnedStickersModel.h"
#include "game/server/IGameServerClient.h"
#include "game/stickers/ExpansiveStickerBehaviour.h"
#include "game/stickers/StickerDataAsset.h"
#include "game/stickers/StickerGraphics.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"
#include "platform/sdk/automation/AutomationTag.h"

namespace game {
namespace {

constexpr const char* TAG = "SlotBehaviour";

// Holds the slot by Ref, since it can be destroyed during the wait, and looks at it again only
// afterwards. A load that is kept leaves one bundle reference with the slot, which OnDestroy gives
// back.
async::Task<void> LoadTemplate(engine::Ref<SlotBehaviour> slot) {
    auto request =
        kl::BundleResources::LoadAssetAsync<engine::Prefab>(SlotBehaviour::TEMPLATES_BUNDLE, SlotBehaviour::CARD_TEMPLATE);
    auto awaiter = request->GetAwaiter();
    co_await awaiter;
    std::shared_ptr<engine::Prefab> loaded = request->Asset();
    if (!loaded) {
        engine::Log::Error(std::string("[") + TAG + "] The sticker card template could not be loaded");
        co_return;
    }
    if (!slot || slot->expansiveStickerTemplate) {
        // Nobody keeps this load: its reference goes back.
        kl::BundleResources::UnloadBundle(SlotBehaviour::TEMPLATES_BUNDLE);
        co_return;
    }
    slot->expansiveStickerTemplate = std::move(loaded);
}

// The generation is the slot's counter at the time of the glue, and current points to the live
// counter inside the slot. Say a glue starts at 0 and is reverted, making the counter 1, and a
// second glue starts at 1 while the template still loads. The first task then finds 0 against 1
// and ends, and only the second makes a card. The slot must be tested before current is read,
// because the counter dies with the slot.
async::Task<void> ShowCard(engine::Ref<SlotBehaviour> slot, async::Task<void> templateLoad, std::uint64_t generation,
                           const std::uint64_t* current) {
    co_await templateLoad;
    // The glue may have been reverted, or the page taken down, while the template loaded.
    if (!slot || *current != generation || !slot->IsGlued() || slot->instantiatedExpansiveSticker) co_return;
    if (!slot->expansiveStickerTemplate) {
        engine::Log::Error(std::string("[") + TAG + "] No sticker card template: the glued sticker is not shown");
        co_return;
    }
    // The card becomes a sibling of the slot, not its child, so the zero position and rotation are
    // relative to the parent they share.
    engine::Transform* parent = slot->transform()->parent();
    engine::GameObject* card = engine::Instantiate(*slot->expansiveStickerTemplate, parent);
    card->transform()->SetLocalPosition({0, 0, 0});
    card->transform()->SetLocalRotation(0);
    auto* behaviour = card->GetComponent<ExpansiveStickerBehaviour>();
    if (behaviour == nullptr) {
        engine::Log::Error(std::string("[") + TAG + "] The sticker card template has no ExpansiveStickerBehaviour");
        engine::Destroy(card);
        co_return;
    }
    behaviour->Init(slot->Sticker, false, false);
    // From here on OnGlueOperationReverted can find the card and remove it.
    slot->instantiatedExpansiveSticker = behaviour;
}

}  // namespace

// Covers a sticker set by the page template. Without one, Init logs an error and stops, and a
// later Init with a sticker completes the set-up.
void SlotBehaviour::Awake() { Init(Sticker); }

void SlotBehaviour::Init(std::shared_ptr<StickerDataAsset> sticker) {
    Sticker = std::move(sticker);
    if (!Sticker) {
        kl::Extensions::LogError(*this, "A slot without its sticker takes no drop");
        return;
    }
    if (auto* graphics = GetComponent<StickerGraphics>()) graphics->Init(Sticker);
    gameObject()->GetOrAddComponent<sdk::automation::AutomationTag>()->uniqueTag =
        kl::Extensions::FormatInvariant("EmptyStickerSlot_{0}", Sticker->Id);
    // Started early so that the card can appear without a wait if the drop comes after the load.
    // The returned task is not needed here, as templateLoad_ keeps it for a later drop.
    LoadExpansiveStickerTemplate();
    if (auto dispatcher = kl::GameServices::GetService<kl::ISignalDispatcher>(); dispatcher && !listening_) {
        dispatcher->AddListener(this, &SlotBehaviour::OnGlueOperationReverted);
        listening_ = true;
    }
}

// Only a template the slot holds has a reference to give back. If the load is still running,
// LoadTemplate finds the slot gone and returns the reference itself.
void SlotBehaviour::OnDestroy() {
    if (listening_) {
        listening_ = false;
        if (auto dispatcher = kl::GameServices::GetService<kl::ISignalDispatcher>())
            dispatcher->RemoveListener(this, &SlotBehaviour::OnGlueOperationReverted);
    }
    if (expansiveStickerTemplate) {
        // The slot lets go of the prefab before it releases the bundle the prefab came from.
        expansiveStickerTemplate.reset();
        kl::BundleResources::UnloadBundle(TEMPLATES_BUNDLE);
    }
}

async::Task<void> SlotBehaviour::LoadExpansiveStickerTemplate() {
    if (expansiveStickerTemplate) return async::CompletedTask();
    // Callers during a load share the one task, so a drop made while Init's load runs does not
    // start another. A finished task with no template means that the load failed, and the next
    // call tries again.
    if (!templateLoad_ || templateLoad_->IsCompleted()) {
        templateLoad_ = std::make_shared<async::Task<void>>(LoadTemplate(engine::Ref<SlotBehaviour>(this)));
    }
    return *templateLoad_;
}

// The checks run before anything is changed, so a refused drop leaves the model and the slot as
// they were. The card is started before the confirmation on purpose: with no server client the
// confirmation fails without waiting, and its revert must find glued_ already set. In the other
// order glued_ would be set after the revert and the slot would refuse later drops.
bool SlotBehaviour::OnDropObject(engine::GameObject* droppedObject) {
    auto* dropped = droppedObject ? droppedObject->GetComponent<DraggableStickerBehaviour>() : nullptr;
    if (dropped == nullptr || !Sticker || !Sticker->Equals(dropped->Sticker.get())) return false;
    if (glued_ || instantiatedExpansiveSticker) return false;
    if (!GlueSticker()) return false;
    InstantiateGluedSticker();
    ValidateGlueOperation();
    return true;
}

// Changes the local model only. A row with Glued false and a quantity of 1 passes, while a missing
// row, a glued one or a quantity of 0 is turned down without calling the model's GlueSticker.
bool SlotBehaviour::GlueSticker() {
    auto model = kl::GameServices::GetService<IOwnedStickersModel>();
    if (!model || !Sticker) return false;
    std::optional<OwnedStickerDAO> row = model->GetSticker(Sticker->Id);
    // Only a copy the player has and has not glued; a row of 0 copies has nothing to glue.
    if (!row || row->Glued || row->AvailableQuantity < 1) return false;
    if (!model->GlueSticker(Sticker->Id)) {
        kl::Extensions::LogError(*this, "Sticker {0} could not be glued locally", Sticker->Id);
        return false;
    }
    return true;
}

void SlotBehaviour::InstantiateGluedSticker() {
    // Set before the template is awaited, so that a second drop is refused although no card exists
    // yet.
    glued_ = true;
    ShowCard(engine::Ref<SlotBehaviour>(this), LoadExpansiveStickerTemplate(), glueGeneration_, &glueGeneration_);
}

void SlotBehaviour::ValidateGlueOperation() {
    // Only the id is passed on, which lets the confirmation outlive the slot.
    if (Sticker) Confirm(Sticker->Id);
}

async::Task<void> SlotBehaviour::Confirm(std::int32_t stickerId) {
    // Nothing of the slot is touched here: the page may be taken down before the answer.
    auto server = kl::GameServices::GetService<IGameServerClient>();
    // The outcome is carried out of the try block in this flag, so an error in the analytics call
    // cannot be caught as a failed request and undo a confirmed glue.
    bool confirmed = false;
    // Stays as the logged reason when there is no client; an exception replaces it.
    std::string failure = "no game-server client";
    if (server) {
        try {
            auto request = server->GlueSticker(stickerId);
            co_await request;
            confirmed = true;
        } catch (...) {
            failure = engine::ExceptionText(std::current_exception());
        }
    }
    if (confirmed) {
        engine::SafeCall(TAG, "sticker_glued", [&] { SendStickerGluingAnalytics(stickerId); });
        co_return;
    }
    // Every failure undoes the local glue, or the player would see a glue the server never made.
    engine::Log::Warning(std::string("[") + TAG + "] The glue of sticker " + std::to_string(stickerId) + " was not confirmed (" +
                         failure + "); it is undone");
    RevertStickerGlueOperation(stickerId);
}

void SlotBehaviour::SendStickerGluingAnalytics(std::int32_t stickerId) {
    if (auto analytics = kl::KLAnalyticsHub::Analytics())
        analytics->SendEvent(STICKER_GLUED_EVENT, {kl::AnalyticsParameter(GLUED_STICKER_ID, stickerId)});
}

// The row is unglued before the signal goes out, so a listener that reads the model finds the
// sticker free again. Being static, it works the same when the slot no longer exists.
void SlotBehaviour::RevertStickerGlueOperation(std::int32_t stickerId) {
    if (auto model = kl::GameServices::GetService<IOwnedStickersModel>()) model->UnglueSticker(stickerId);
    if (auto dispatcher = kl::GameServices::GetService<kl::ISignalDispatcher>()) {
        engine::SafeCall(TAG, "GlueOperationReverted", [&] { dispatcher->Dispatch(GlueOperationReverted(stickerId)); });
    }
}

void SlotBehaviour::OnGlueOperationReverted(const GlueOperationReverted& signal) {
    // The signal reaches every listening slot, and the id picks the one concerned.
    if (!Sticker || signal.stickerId != Sticker->Id) return;
    // Makes a ShowCard still waiting for the template give up; clearing glued_ alone would not
    // stop it if the sticker were glued again before the load ended.
    ++glueGeneration_;
    glued_ = false;
    if (instantiatedExpansiveSticker) {
        // Hidden at once (a focus it runs lets touch go), gone at the end of the frame.
        engine::GameObject* card = instantiatedExpansiveSticker->gameObject();
        card->SetActive(false);
        engine::Destroy(card);
    }
    // The destroyed card lasts until the end of the frame, so the reference is cleared by hand;
    // otherwise OnDropObject would still refuse a drop made before then.
    instantiatedExpansiveSticker = nullptr;
}

}  // namespace game
