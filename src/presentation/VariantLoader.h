#pragma once
// A development demo: loads the sprite bundle of the screen's variant and the scenes bundle from
// the working directory's "Assets/AllMyBundles/", then the scene "Demo". The files come from a
// place the environment controls, so the demo exists only in builds without NDEBUG (the test
// and debug builds); release builds have no such type.

#if !defined(NDEBUG)
#define KL_HAS_VARIANT_LOADER 1

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"

namespace kl {

class VariantLoader : public engine::Behaviour {
public:
    // "file://" + the working directory (backslashes as "/") + "/Assets/AllMyBundles/".
    static const std::string& basePath();
    // The bundle for a screen height: "sprites.hd" for 900, 1080 and 1200, else "sprites.sd".
    static std::string SpriteBundleFor(int screenHeight);

    void Start() override;

private:
    engine::Routine Load();
};

}  // namespace kl

#else
#define KL_HAS_VARIANT_LOADER 0
#endif
