#include "game/stickers/StickerGraphics.h"

#include "frame/Extensions.h"
#include "game/stickers/StickerDataAsset.h"
#include "platform/async/Task.h"
#include "platform/engine/ui/Sprite.h"

namespace game {
namespace {

async::Task<void> ShowPicture(engine::Ref<StickerGraphics> view, async::Task<std::shared_ptr<engine::Sprite>> load,
                              std::uint64_t generation, const std::uint64_t* current) {
    std::shared_ptr<engine::Sprite> sprite = co_await load;
    // The view may have gone, or moved on to another sticker, while the picture loaded.
    if (!view || *current != generation || !view->image) co_return;
    view->image->SetSprite(std::move(sprite));
}

}  // namespace

void StickerGraphics::Init(std::shared_ptr<StickerDataAsset> sticker) {
    image = GetComponent<engine::Image>();
    sticker_ = std::move(sticker);
    const std::uint64_t generation = ++generation_;
    if (!image) {
        kl::Extensions::LogError(*this, "No image to show the sticker on");
        return;
    }
    if (!sticker_) {
        image->SetSprite(nullptr);
        return;
    }
    auto load = sticker_->GetSprite();
    // A picture still loading: the previous sticker's must not stand in for it meanwhile.
    if (!load.IsCompleted()) image->SetSprite(nullptr);
    // generation_ is read only while the view is alive (the task checks the view first).
    ShowPicture(engine::Ref<StickerGraphics>(this), std::move(load), generation, &generation_);
}

}  // namespace game
