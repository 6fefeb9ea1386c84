/*
 * Keeps the list of enabled canvases, resolves nested ones to their root, converts points between
 * screen and world, and fits a root canvas's rectangle to the screen. Enabling a canvas puts it in
 * the shared UI state's list and sizes it; changing its mode or scale factor sizes it again.
 * Render mode and scale factor are read from the root, so a nested canvas's own values wait until
 * it becomes a root itself.
 */
#include "platform/engine/ui/Canvas.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/engine/ui/CanvasScaler.h"
#include "platform/engine/ui/GraphicRaycaster.h"
#include "platform/engine/ui/Screen.h"
#include "platform/engine/ui/UiState.h"

namespace engine {

std::vector<Canvas*> ActiveCanvases() {
    std::vector<Canvas*> out;
    detail::ActiveCanvases(out);
    return out;
}

void detail::ActiveCanvases(std::vector<Canvas*>& out) {
    out.clear();
    auto& list = Ui().canvases;
    // Must come first, because the loop dereferences every entry without checking it.
    Compact(list);
    for (auto& c : list) {
        if (c->isActiveAndEnabled()) out.push_back(c.get());
    }
}

void Canvas::Awake() {
    detail::EnsureUiHooks();
    if (rectTransform() == nullptr) {
        Log::Error("[Canvas] '" + name() + "' needs an object with a RectTransform (ui::CreateElement)");
    }
}

void Canvas::OnEnable() {
    auto& s = detail::Ui();
    // Every enable takes a fresh, higher number, so a canvas that is switched off and on again
    // counts as the newest.
    enableOrder_ = ++s.nextEnableOrder;
    s.canvases.push_back(Ref<Canvas>(this));
    UpdateRootRect();
}

void Canvas::OnDisable() {
    auto& list = detail::Ui().canvases;
    std::erase_if(list, [this](const Ref<Canvas>& c) { return !c || c.get() == this; });
}

RectTransform* Canvas::rectTransform() const { return ui::RectOf(gameObject()); }

namespace {

// The first enabled canvas on the object, or nullptr.
Canvas* EnabledCanvasOn(const GameObject* go) {
    Canvas* found = nullptr;
    go->ForEachOfKind<Canvas>(kind::CANVAS, [&found](Canvas* c) {
        // Returning true moves on to the next canvas on the object; false ends the search.
        if (!c->isActiveAndEnabled()) return true;
        found = c;
        return false;
    });
    return found;
}

}  // namespace

bool Canvas::isRootCanvas() const {
    for (Transform* t = transform()->parent(); t != nullptr; t = t->parent()) {
        // Disabled canvases above do not count, so disabling a parent canvas can turn a nested one
        // into a root.
        if (EnabledCanvasOn(t->gameObject()) != nullptr) return false;
    }
    return true;
}

Canvas* Canvas::rootCanvas() const {
    Canvas* root = const_cast<Canvas*>(this);
    for (Transform* t = transform()->parent(); t != nullptr; t = t->parent()) {
        // No early exit: each match replaces the one below it, so the topmost enabled canvas wins.
        if (Canvas* c = EnabledCanvasOn(t->gameObject())) root = c;
    }
    return root;
}

Canvas* Canvas::sortingCanvas() const {
    for (Transform* t = transform(); t != nullptr; t = t->parent()) {
        Canvas* found = nullptr;
        t->gameObject()->ForEachOfKind<Canvas>(kind::CANVAS, [this, &found](Canvas* c) {
            // This canvas is considered even while disabled; others must be enabled.
            if (!c->isActiveAndEnabled() && c != this) return true;
            // A nested canvas that does not override sorting is passed over, and the walk goes on
            // to its ancestors.
            if (!c->overrideSorting() && !c->isRootCanvas()) return true;
            found = c;
            return false;
        });
        if (found != nullptr) return found;
    }
    return const_cast<Canvas*>(this);
}

RenderMode Canvas::renderMode() const {
    Canvas* root = rootCanvas();
    return root == this ? renderMode_ : root->renderMode_;
}

void Canvas::SetReferencePixelsPerUnit(float value) {
    if (referencePixelsPerUnit_ == value) return;
    referencePixelsPerUnit_ = value;
    // Images size themselves from it.
    detail::MarkLayoutChanged(gameObject());
}

void Canvas::SetRenderMode(RenderMode mode) {
    renderMode_ = mode;
    UpdateRootRect();
}

float Canvas::scaleFactor() const {
    Canvas* root = rootCanvas();
    return root == this ? scaleFactor_ : root->scaleFactor_;
}

void Canvas::SetScaleFactor(float value) {
    // The factor later divides the screen size, so zero and negative values become 1.
    scaleFactor_ = value > 0 ? value : 1.0f;
    UpdateRootRect();
}

Camera* Canvas::eventCamera() const {
    RenderMode mode = renderMode();
    if (mode == RenderMode::ScreenSpaceOverlay) return nullptr;
    Canvas* root = rootCanvas();
    if (Camera* c = root->worldCamera()) return c;
    return Camera::main();
}

bool Canvas::ScreenToWorld(Vector2 screen, Vector3& world) const {
    Camera* cam = eventCamera();
    // In overlay mode world units are pixels and no camera is needed. The other modes fail without
    // one and leave the output untouched.
    if (renderMode() == RenderMode::ScreenSpaceOverlay || cam == nullptr) {
        if (renderMode() != RenderMode::ScreenSpaceOverlay) return false;
        world = {screen.x, screen.y, 0};
        return true;
    }
    float planeZ = transform()->position().z;
    float distance = planeZ - cam->transform()->position().z;
    world = cam->ScreenToWorldPoint({screen.x, screen.y, distance});
    // Written back exactly, since adding the distance to the camera's z can be off by rounding.
    world.z = planeZ;
    return true;
}

Vector2 Canvas::WorldToScreen(Vector3 world) const {
    Camera* cam = eventCamera();
    // With no camera this falls back to x and y as pixels, where ScreenToWorld reports failure.
    if (renderMode() == RenderMode::ScreenSpaceOverlay || cam == nullptr) return {world.x, world.y};
    return cam->WorldToScreenPoint(world).xy();
}

void Canvas::UpdateRootRect() {
    if (!isActiveAndEnabled() || !isRootCanvas()) return;
    RectTransform* rt = rectTransform();
    if (rt == nullptr) return;
    RenderMode mode = renderMode_;
    // A world-space canvas keeps the size and place it was given.
    if (mode == RenderMode::WorldSpace) return;
    const int w = Screen::width(), h = Screen::height();
    // A minimised window has no size: keep the last layout.
    if (w <= 0 || h <= 0) return;
    if (auto* scaler = GetComponent<CanvasScaler>(); scaler != nullptr && scaler->isActiveAndEnabled()) {
        // An enabled scaler overwrites the stored factor on every pass, including one just given
        // to SetScaleFactor.
        scaleFactor_ = scaler->ComputeScaleFactor(w, h);
    }
    const float s = scaleFactor_ > 0 ? scaleFactor_ : 1.0f;
    Vector3 position{w * 0.5f, h * 0.5f, 0};
    float unit = 1;
    float rotation = 0;
    Camera* cam = mode == RenderMode::ScreenSpaceCamera ? eventCamera() : nullptr;
    if (cam != nullptr) {
        // In camera mode the canvas sits planeDistance in front of the camera and turns with it.
        // The unit converts pixels to world size at that distance, so the canvas fills the view.
        unit = cam->WorldUnitsPerPixel(planeDistance_);
        position = cam->ScreenToWorldPoint({w * 0.5f, h * 0.5f, planeDistance_});
        rotation = cam->transform()->rotation();
    }
    // Dividing here and scaling by the same factor below cancel out: 1920 x 1080 at factor 2
    // becomes a 960 x 540 layout drawn at scale 2, which covers the screen.
    Vector2 size{w / s, h / s};
    // With both anchors on one point sizeDelta is the full size, and with a centred pivot the
    // position is the rectangle's centre. Each property is written only when it differs, so
    // repeated calls leave a settled rectangle alone.
    if (!(rt->anchorMin() == Vector2::zero()) || !(rt->anchorMax() == Vector2::zero())) rt->SetAnchors({0, 0}, {0, 0});
    if (!(rt->pivot() == Vector2(0.5f, 0.5f))) rt->SetPivot({0.5f, 0.5f});
    if (!(rt->sizeDelta() == size)) rt->SetSizeDelta(size);
    Vector3 scale{s * unit, s * unit, 1};
    if (!(rt->localScale() == scale)) rt->SetLocalScale(scale);
    if (rt->rotation() != rotation) rt->SetRotation(rotation);
    // Compared with a tolerance because the camera's conversion can differ by rounding.
    if (!Approximately(rt->position(), position, 1e-3f)) rt->SetPosition(position);
}

namespace ui {

Canvas* CreateCanvas(std::string name, int sortingOrder) {
    // CreateElement supplies the RectTransform that Awake checks for when the canvas is added.
    GameObject* go = CreateElement(std::move(name));
    auto* canvas = go->AddComponent<Canvas>();
    canvas->SetSortingOrder(sortingOrder);
    go->AddComponent<GraphicRaycaster>();
    return canvas;
}

}  // namespace ui
}  // namespace engine
