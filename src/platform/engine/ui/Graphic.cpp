#include "platform/engine/ui/Graphic.h"

#include "platform/engine/Log.h"
#include "platform/engine/TypeName.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Mask.h"
#include "platform/engine/ui/UiState.h"

namespace engine {
namespace {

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
        for (Canvas* c : t->gameObject()->GetComponents<Canvas>()) {
            if (c->isActiveAndEnabled()) return c;
        }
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
    bool groupsDone = false;
    for (Transform* t = transform(); t != nullptr; t = t->parent()) {
        GameObject* go = t->gameObject();
        bool ignoreAbove = false;
        for (Component* comp : go->GetAllComponents()) {
            if (auto* group = dynamic_cast<CanvasGroup*>(comp)) {
                if (groupsDone || !group->enabled()) continue;
                if (!group->blocksRaycasts()) return false;
                if (group->ignoreParentGroups()) ignoreAbove = true;
            } else if (dynamic_cast<RectMask2D*>(comp) != nullptr || dynamic_cast<Mask*>(comp) != nullptr) {
                auto* b = static_cast<Behaviour*>(comp);
                if (!b->isActiveAndEnabled()) continue;
                const RectTransform* mrt = ui::RectOf(go);
                if (mrt != nullptr && !InsideRect(mrt, world)) return false;
            }
        }
        if (ignoreAbove) groupsDone = true;
    }
    return true;
}

Color Graphic::EffectiveColor() const {
    Color c = color_ * tint_;
    c.a *= alphaMultiplier_ * CanvasGroup::EffectiveAlpha(gameObject());
    return c;
}

}  // namespace engine
