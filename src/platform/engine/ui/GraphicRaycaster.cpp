/*
 * Turns a pointer position into a list of hit graphics for one canvas, topmost first. The
 * hierarchy is flattened in drawing order, each candidate runs its own hit test, and the survivors
 * are sorted by layer, order and depth before being appended to the caller's list. The two
 * priority getters give overlay canvases a rank and all other canvases the lowest possible one.
 */
#include "platform/engine/ui/GraphicRaycaster.h"

#include <algorithm>
#include <limits>

#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Graphic.h"
#include "platform/engine/ui/SortingLayer.h"

namespace engine {
namespace {

bool HasOwnRaycaster(const GameObject* go) {
    for (auto* r : go->GetComponents<GraphicRaycaster>()) {
        if (r->isActiveAndEnabled()) return true;
    }
    return false;
}

bool HasEnabledCanvas(const GameObject* go) {
    for (auto* c : go->GetComponents<Canvas>()) {
        if (c->isActiveAndEnabled()) return true;
    }
    return false;
}

// Graphics under root in drawing order; nested canvases with a raycaster of their own are
// theirs to hit.
void Collect(Transform* t, bool isRoot, std::vector<Graphic*>& out) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    // The root is exempt, since its own raycaster is the one running. A nested canvas needs both
    // an enabled canvas and an active raycaster to be left out with its subtree.
    if (!isRoot && HasEnabledCanvas(go) && HasOwnRaycaster(go)) return;
    for (auto* g : go->GetComponents<Graphic>()) out.push_back(g);
    for (Transform* child : t->children()) Collect(child, false, out);
}

}  // namespace

Canvas* GraphicRaycaster::canvas() const { return GetComponent<Canvas>(); }

Camera* GraphicRaycaster::eventCamera() const {
    Canvas* c = canvas();
    return c ? c->eventCamera() : nullptr;
}

int GraphicRaycaster::sortOrderPriority() const {
    Canvas* c = canvas();
    if (c == nullptr || c->renderMode() != RenderMode::ScreenSpaceOverlay) return std::numeric_limits<int>::min();
    return c->sortingCanvas()->sortingOrder();
}

int GraphicRaycaster::renderOrderPriority() const {
    Canvas* c = canvas();
    if (c == nullptr || c->renderMode() != RenderMode::ScreenSpaceOverlay) return std::numeric_limits<int>::min();
    return c->sortingCanvas()->enableOrder();
}

void GraphicRaycaster::Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) {
    Canvas* c = canvas();
    if (c == nullptr || !c->isActiveAndEnabled()) return;
    std::vector<Graphic*> graphics;
    // Disabled and non-target graphics are collected too, so depth is the position among all
    // graphics of the active objects, not among the hits.
    Collect(transform(), true, graphics);
    Camera* cam = eventCamera();
    struct Hit {
        Graphic* graphic;
        int depth;
        int layer;
        int order;
    };
    std::vector<Hit> hits;
    for (int i = 0; i < static_cast<int>(graphics.size()); ++i) {
        Graphic* g = graphics[i];
        if (!g->isActiveAndEnabled() || !g->raycastTarget()) continue;
        if (!g->Raycast(eventData.position, cam)) continue;
        // A nested canvas may sort differently from this one, so the layer and order come from the
        // canvas that governs the graphic's sorting.
        Canvas* sorting = g->canvas() ? g->canvas()->sortingCanvas() : c;
        hits.push_back({g, i, SortingLayer::GetLayerValueFromID(sorting->sortingLayerID()), sorting->sortingOrder()});
    }
    // Descending on every key: order 1 with depth 0 comes before order 0 with depth 9, and depth
    // decides only when layer and order are equal.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.layer != b.layer) return a.layer > b.layer;
        if (a.order != b.order) return a.order > b.order;
        return a.depth > b.depth;
    });
    // Counts this call's hits from 0, even when the list already holds other results.
    int index = 0;
    for (const auto& h : hits) {
        RaycastResult r;
        r.gameObject = h.graphic->gameObject();
        r.module = this;
        r.depth = h.depth;
        r.sortingLayer = h.layer;
        r.sortingOrder = h.order;
        r.index = index++;
        r.screenPosition = eventData.position;
        Vector3 world;
        Canvas* gc = h.graphic->canvas();
        if (gc && gc->ScreenToWorld(eventData.position, world)) r.worldPosition = world;
        r.distance = cam ? world.z - cam->transform()->position().z : 0;
        resultAppendList.push_back(r);
    }
}

}  // namespace engine
