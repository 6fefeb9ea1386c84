/*
 * Loads two asset bundles one after the other and then opens a scene. Start launches the coroutine
 * Load, which picks the sprite bundle by screen height, awaits each request before reading its
 * result, and goes on to the scene even when a bundle failed.
 */
#include "presentation/VariantLoader.h"

#if KL_HAS_VARIANT_LOADER

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/bundles/AssetBundle.h"
#include "platform/engine/ui/Screen.h"

namespace kl {
namespace {

constexpr std::string_view FILE_SCHEME = "file://";

std::string LocalPath(const std::string& address) {
    // An address without the scheme passes through unchanged.
    return address.starts_with(FILE_SCHEME) ? address.substr(FILE_SCHEME.size()) : address;
}

}  // namespace

const std::string& VariantLoader::basePath() {
    // Worked out on the first call and then kept, so a later change of working directory has no
    // effect.
    static const std::string path = [] {
        std::string folder = std::filesystem::current_path().string();
        std::replace(folder.begin(), folder.end(), '\\', '/');
        return std::string(FILE_SCHEME) + folder + "/Assets/AllMyBundles/";
    }();
    return path;
}

std::string VariantLoader::SpriteBundleFor(int screenHeight) {
    return screenHeight == 900 || screenHeight == 1080 || screenHeight == 1200 ? "sprites.hd" : "sprites.sd";
}

void VariantLoader::Start() { StartCoroutine(Load()); }

engine::Routine VariantLoader::Load() {
    const std::string sprites = SpriteBundleFor(engine::Screen::height());
    // Bundle files are checked as they load: a file that is not a sound bundle is refused.
    auto spriteRequest = engine::AssetBundle::LoadFromFileAsync(LocalPath(basePath() + sprites));
    co_await spriteRequest;
    // A missing bundle only logs a warning; the coroutine carries on with the next step.
    if (!spriteRequest->assetBundle()) engine::Log::Warning(sprites == "sprites.hd" ? "load hd failed" : "load sd failed");
    auto sceneRequest = engine::AssetBundle::LoadFromFileAsync(LocalPath(basePath() + "scenes"));
    co_await sceneRequest;
    if (!sceneRequest->assetBundle()) engine::Log::Warning("load scene failed");
    engine::SceneManager::LoadScene("Demo", engine::LoadSceneMode::Single);
}

}  // namespace kl

#endif
