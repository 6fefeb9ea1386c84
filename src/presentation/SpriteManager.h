#pragma once
// Resolution variants of sprites: the screen height picks hd, sd or ld once a SpriteManager
// starts (general until then), with a matching scale factor, and LoadSprite reads a sprite from
// the variant's folder ("ui/icons/star" in hd is "ui/icons/HD/star").

#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/ui/Sprite.h"

namespace kl {

struct SpriteManagerEntry {
    std::string filePath;
};

class SpriteManager : public engine::Behaviour {
public:
    enum class ApplicationResolution { hd = 0, sd = 1, ld = 2, general = 3 };

    // Screen height above 1136: hd (scale 1, inverse 0.25); below 569: ld (0.25, 1); else sd.
    static void SetResolutionVariant();
    // dirtyPath: first drops every "hd", "sd" or "ld" segment (any case). Null when not found.
    static std::shared_ptr<engine::Sprite> LoadSprite(std::string_view path, bool dirtyPath);
    // The path LoadSprite reads.
    static std::string VariantPath(std::string_view path, bool dirtyPath);

    // The variant and factors of the current engine (a new engine starts from general, 1, 1).
    static ApplicationResolution currentResolution();
    static float scaleFactor();
    static void SetScaleFactor(float value);
    static float inverseScaleFactor();

    void Start() override;
};

const char* ToString(SpriteManager::ApplicationResolution value);

}  // namespace kl
