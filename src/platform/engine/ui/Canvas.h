#pragma once
// A canvas: the root of a tree of UI elements that is drawn and hit-tested as one layer.
//
// A root canvas in ScreenSpaceOverlay mode (the default) covers the screen: its rect transform
// is driven to the screen's size divided by scaleFactor(), centred on the screen and scaled by
// scaleFactor(), so that world units of everything under it are screen pixels. Overlay
// canvases draw after (above) everything a camera shows, in sortingOrder order (ties: the one
// enabled later on top), and are hit-tested in the reverse order.
// ScreenSpaceCamera covers the view of worldCamera (or Camera::main) at planeDistance;
// WorldSpace leaves the rect transform to the scene and is seen through the camera.
//
// A canvas inside another one belongs to the same layer unless it sets overrideSorting; then
// it sorts by its own sortingOrder among the root's kind.

#include "platform/engine/GameObject.h"
#include "platform/engine/ui/Camera.h"
#include "platform/engine/ui/RectTransform.h"

namespace engine {

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

class Canvas : public Behaviour {
public:
    RenderMode renderMode() const;  // the root's mode for a nested canvas
    void SetRenderMode(RenderMode mode);
    int sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }
    int sortingLayerID() const { return sortingLayerID_; }
    void SetSortingLayerID(int id) { sortingLayerID_ = id; }
    bool overrideSorting() const { return overrideSorting_; }
    void SetOverrideSorting(bool value) { overrideSorting_ = value; }
    Camera* worldCamera() const { return worldCamera_.get(); }
    void SetWorldCamera(Camera* camera) { worldCamera_ = camera; }
    float planeDistance() const { return planeDistance_; }
    void SetPlaneDistance(float value) { planeDistance_ = value; }
    float referencePixelsPerUnit() const { return referencePixelsPerUnit_; }
    void SetReferencePixelsPerUnit(float value);

    // Screen pixels per canvas unit (from a CanvasScaler on a root canvas; else 1, or the
    // root's for a nested canvas).
    float scaleFactor() const;
    // Set by CanvasScaler; other code rarely needs it.
    void SetScaleFactor(float value);

    bool isRootCanvas() const;
    Canvas* rootCanvas() const;
    RectTransform* rectTransform() const;
    // The canvas that draws this one's elements as a layer: itself when root or override-
    // sorted, else the nearest such ancestor.
    Canvas* sortingCanvas() const;

    // The camera that shows this canvas (nullptr for overlay).
    Camera* eventCamera() const;
    // A screen point in the canvas's world space (overlay: unchanged); false without a camera.
    bool ScreenToWorld(Vector2 screen, Vector3& world) const;
    Vector2 WorldToScreen(Vector3 world) const;

    // Re-fits a root screen-space canvas to the screen now (the layout phase does it every
    // frame; a screen-size change does it at once).
    void UpdateRootRect();

    // Order in which it was last enabled, the tie-break among equal sorting orders.
    int enableOrder() const { return enableOrder_; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    RenderMode renderMode_ = RenderMode::ScreenSpaceOverlay;
    int sortingOrder_ = 0;
    int sortingLayerID_ = 0;
    bool overrideSorting_ = false;
    Ref<Camera> worldCamera_;
    float planeDistance_ = 100;
    float referencePixelsPerUnit_ = 100;
    float scaleFactor_ = 1;
    int enableOrder_ = 0;
};

// Every enabled canvas, in the order they were enabled.
std::vector<Canvas*> ActiveCanvases();
namespace detail {
// The same into a list kept by the caller, which keeps its room from frame to frame.
void ActiveCanvases(std::vector<Canvas*>& out);
}  // namespace detail

namespace ui {
// An object with a rect transform, an overlay Canvas (sorting order given) and a
// GraphicRaycaster, at the root of the active scene.
Canvas* CreateCanvas(std::string name, int sortingOrder = 0);
}  // namespace ui

}  // namespace engine
