/*
 * Makes sure an event system exists, then builds a canvas with its scaler and returns the root
 * object for the caller to fill. As scene loads do not remove that root, the caller has to destroy
 * it when done.
 */
#include "platform/sdk/SdkOverlay.h"

#include "platform/engine/input/EventSystem.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasScaler.h"
#include "platform/engine/ui/RectTransform.h"

namespace sdk {

engine::GameObject* CreateSdkOverlay(const char* name, int sortingOrder) {
    engine::EventSystem::Ensure();
    engine::Canvas* canvas = engine::ui::CreateCanvas(name, sortingOrder);
    engine::GameObject* root = canvas->gameObject();
    auto* scaler = root->AddComponent<engine::CanvasScaler>();
    scaler->SetUiScaleMode(engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({1080, 1920});
    scaler->SetScreenMatchMode(engine::CanvasScaler::ScreenMatchMode::Expand);
    engine::DontDestroyOnLoad(root);
    return root;
}

}  // namespace sdk
