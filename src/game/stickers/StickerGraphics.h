#pragma once
// Puts a sticker's picture into the image on its own object. The picture arrives
// asynchronously; when Init is called again before it came, only the latest sticker's picture
// is shown.

#include <cstdint>
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/Image.h"

namespace game {

class StickerDataAsset;

class StickerGraphics : public engine::Behaviour {
public:
    engine::Ref<engine::Image> image;

    void Init(std::shared_ptr<StickerDataAsset> sticker);

    const std::shared_ptr<StickerDataAsset>& sticker() const { return sticker_; }

private:
    std::shared_ptr<StickerDataAsset> sticker_;
    std::uint64_t generation_ = 0;
};

}  // namespace game
