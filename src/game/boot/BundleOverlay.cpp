/*
 * Loads a template, makes one hidden instance of it, and passes show and hide on to that instance
 * for as long as it exists.
 */
#include "game/boot/BundleOverlay.h"

#include "content/BundleResources.h"
#include "frame/KLDebug.h"
#include "frame/KLInstanceManager.h"
#include "hub/KLApp.h"
#include "platform/engine/SafeCall.h"

namespace game {

std::shared_ptr<engine::Prefab> BundleOverlay::LoadTemplate(const std::string& bundle, const std::string& asset) {
    std::shared_ptr<engine::Prefab> loaded;
    // An exception from the load is held here, so it ends like a null result: one logged error and
    // a null return.
    engine::SafeCall("BundleOverlay", asset, [&] { loaded = kl::BundleResources::LoadAsset<engine::Prefab>(bundle, asset); });
    if (!loaded)
        kl::KLDebug::LogError("[BundleOverlay] Could not load \"" + asset + "\" from \"" + bundle +
                              "\"; the game goes on without it");
    return loaded;
}

BundleOverlay::BundleOverlay(const std::shared_ptr<engine::Prefab>& overlayTemplate, const std::string& what) {
    if (!overlayTemplate) {
        kl::KLDebug::LogWarning("[BundleOverlay] No " + what + " overlay: showing it does nothing");
        return;
    }
    engine::GameObject* object = engine::Instantiate(*overlayTemplate);
    // Switched off at once, so the overlay stays unseen until SetActive(true).
    object->SetActive(false);
    kl::KLApp::InstanceManager().KeepAcrossScenes(object);
    object_ = object;
}

BundleOverlay::~BundleOverlay() {
    // The instance manager may have destroyed the object first; the reference is then empty and
    // there is nothing left to destroy.
    if (object_) engine::Destroy(object_.get());
}

void BundleOverlay::SetActive(bool active) {
    if (object_) object_->SetActive(active);
}

bool BundleOverlay::IsActive() const { return object_ && object_->activeSelf(); }

}  // namespace game
