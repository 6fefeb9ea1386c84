/*
 * Builds the overlay once and holds it in a single reference that both public methods share.
 * Control runs from loading the layout through building the template to instantiating it. A
 * failure at any of those steps returns before the reference is set, so a later call tries again.
 */
#include "presentation/KLDebugTools.h"

#include "frame/IInstanceManager.h"
#include "frame/KLDebug.h"
#include "platform/engine/Resources.h"
#include "platform/engine/input/EventSystem.h"
#include "presentation/KLDebugCanvasLayout.h"
#include "presentation/KLDebugCanvasTemplate.h"

namespace kl {
namespace {

engine::Ref<engine::GameObject>& Remembered() {
    static engine::Ref<engine::GameObject> canvas;
    return canvas;
}

}  // namespace

engine::GameObject* KLDebugTools::Canvas() { return Remembered().get(); }

void KLDebugTools::InstantiateKLCanvas(IInstanceManager& instanceManager) {
    // A dismissed overlay is inactive but still referenced, so it also stops a second one here.
    if (Remembered()) return;
    // Comes before the load below, which asks for this layout type.
    KLDebugCanvasLayout::RegisterLoader();
    std::shared_ptr<KLDebugCanvasLayout> layout =
        engine::Resources::Load<KLDebugCanvasLayout>(KLDebugCanvasLayout::RESOURCE_PATH);
    if (!layout) {
        KLDebug::LogError(std::string("[KLDebugTools] No debug canvas: the resource \"") + KLDebugCanvasLayout::RESOURCE_PATH +
                          "\" could not be loaded");
        return;
    }
    std::shared_ptr<engine::Prefab> canvasTemplate = KLDebugCanvasTemplate::Create(layout);
    engine::GameObject* canvas = instanceManager.Instantiate(*canvasTemplate, nullptr, false);
    if (canvas == nullptr) return;
    // Remembered only after the null check, so Canvas() gives null after a failed instantiation.
    Remembered() = canvas;
    instanceManager.KeepAcrossScenes(canvas);

    // A second event system would deliver every touch twice.
    if (engine::EventSystem::current() == nullptr) {
        // "EventSystem" with its standalone input module; recorded so that a reset destroys it.
        instanceManager.KeepAcrossScenes(engine::EventSystem::Ensure()->gameObject());
    }
}

}  // namespace kl
