/*
 * Answers for a drawn UI element which canvas it belongs to, whether a screen point hits it, and
 * which colour it ends up with. A hit test projects the point onto the nearest enabled canvas,
 * checks the element's rectangle, then climbs the parents until a mask or canvas group rejects it.
 * Each answer is worked out afresh from the hierarchy, so nothing here needs updating after
 * reparenting.
 */
#include "platform/engine/ui/Graphic.h"

#include "platform/engine/Log.h"
#include "platform/engine/TypeName.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Mask.h"
#include "platform/engine/ui/UiState.h"

namespace engine {
namespace {

// Tests in the rectangle's local space, so rotation and scale of the element are accounted for;
// local z is ignored.
bool InsideRect(const RectTransform* rt, Vector3 world) {
    Vector3 local = rt->InverseTransformPoint(world);
    return rt->rect().Contains({local.x, local.y});
}

}  // namespace

void Graphic::Awake() {
    detail::EnsureUiHooks();
    if (rectTransform() == nullptr) {
        Log::Error("[" + RuntimeTypeName(*this) + "] '" + name() +
                   "' needs an object with a RectTransform (ui::CreateElement); it is not drawn");
    }
}

RectTransform* Graphic::rectTransform() const { return ui::RectOf(gameObject()); }

Canvas* Graphic::canvas() const {
    for (Transform* t = transform(); t != nullptr; t = t->parent()) {
        Canvas* found = nullptr;
        t->gameObject()->ForEachOfKind<Canvas>(kind::CANVAS, [&found](Canvas* c) {
            // Returning true moves on, so a disabled canvas does not hide an enabled one further
            // up.
            if (!c->isActiveAndEnabled()) return true;
            found = c;
            return false;
        });
        if (found != nullptr) return found;
    }
    return nullptr;
}

bool Graphic::Raycast(Vector2 screenPoint, const Camera* eventCamera) const {
    (void)eventCamera;
    const RectTransform* rt = rectTransform();
    const Canvas* c = canvas();
    if (rt == nullptr || c == nullptr) return false;
    Vector3 world;
    if (!c->ScreenToWorld(screenPoint, world)) return false;
    if (!InsideRect(rt, world)) return false;
    constexpr std::uint32_t GROUP_OR_MASK = kind::CANVAS_GROUP | kind::MASK | kind::RECT_MASK;
    bool groupsDone = false;
    for (Transform* t = transform(); t != nullptr; t = t->parent()) {
        GameObject* go = t->gameObject();
        if ((go->componentKinds() & GROUP_OR_MASK) == 0) continue;
        bool ignoreAbove = false;
        bool blocked = false;
        go->ForEachComponent([&](Component* comp) {
            if (blocked) return;
            if ((comp->kinds() & kind::CANVAS_GROUP) != 0) {
                auto* group = static_cast<CanvasGroup*>(comp);
                if (groupsDone || !group->enabled()) return;
                if (!group->blocksRaycasts()) blocked = true;
                if (group->ignoreParentGroups()) ignoreAbove = true;
            } else if ((comp->kinds() & (kind::MASK | kind::RECT_MASK)) != 0) {
                if (!static_cast<Behaviour*>(comp)->isActiveAndEnabled()) return;
                const RectTransform* mrt = ui::RectOf(go);
                if (mrt != nullptr && !InsideRect(mrt, world)) blocked = true;
            }
        });
        if (blocked) return false;
        // Set only after the whole object was visited, so its other groups still count. Masks
        // higher up keep clipping, as only groups look at this flag.
        if (ignoreAbove) groupsDone = true;
    }
    return true;
}

Color Graphic::EffectiveColor() const {
    Color c = color_ * tint_;
    // With colour alpha 0.8, white tint, multiplier 0.5 and groups at 0.5, the result is 0.2.
    c.a *= alphaMultiplier_ * CanvasGroup::EffectiveAlpha(gameObject());
    return c;
}

}  // namespace engine
