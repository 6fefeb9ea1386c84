// How each animated property lands on an object.

#include "platform/engine/GameObject.h"
#include "platform/engine/animation/AnimationClip.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Graphic.h"
#include "platform/engine/ui/RectTransform.h"

namespace engine::detail {

// Each vector case reads the current value, replaces one component and writes the whole back, so
// separate X, Y and Z curves can drive one vector without disturbing each other. The target is
// dereferenced at once and must not be null; SampleAnimation checks that before calling.
void WriteAnimatedProperty(GameObject* target, AnimatedProperty property, float value) {
    Transform* t = target->transform();
    switch (property) {
        case AnimatedProperty::LocalPositionX: {
            Vector3 p = t->localPosition();
            // The setter is skipped when the value is unchanged, so a curve that holds still
            // causes no further writes.
            if (p.x != value) t->SetLocalPosition({value, p.y, p.z});
            break;
        }
        case AnimatedProperty::LocalPositionY: {
            Vector3 p = t->localPosition();
            if (p.y != value) t->SetLocalPosition({p.x, value, p.z});
            break;
        }
        case AnimatedProperty::LocalPositionZ: {
            Vector3 p = t->localPosition();
            if (p.z != value) t->SetLocalPosition({p.x, p.y, value});
            break;
        }
        case AnimatedProperty::LocalScaleX: {
            Vector3 s = t->localScale();
            if (s.x != value) t->SetLocalScale({value, s.y, s.z});
            break;
        }
        case AnimatedProperty::LocalScaleY: {
            Vector3 s = t->localScale();
            if (s.y != value) t->SetLocalScale({s.x, value, s.z});
            break;
        }
        case AnimatedProperty::LocalScaleZ: {
            Vector3 s = t->localScale();
            if (s.z != value) t->SetLocalScale({s.x, s.y, value});
            break;
        }
        case AnimatedProperty::LocalRotation:
            // Passed on without comparing it with the current rotation, unlike position and scale.
            t->SetLocalRotation(value);
            break;
        case AnimatedProperty::AnchoredPositionX:
        case AnimatedProperty::AnchoredPositionY: {
            const bool x = property == AnimatedProperty::AnchoredPositionX;
            if (auto* rt = dynamic_cast<RectTransform*>(t)) {
                Vector2 a = rt->anchoredPosition();
                Vector2 next = x ? Vector2{value, a.y} : Vector2{a.x, value};
                if (next != a) rt->SetAnchoredPosition(next);
            } else {
                // The recursion is one level deep, because the local position cases do not call
                // back into this function.
                WriteAnimatedProperty(target, x ? AnimatedProperty::LocalPositionX : AnimatedProperty::LocalPositionY, value);
            }
            break;
        }
        case AnimatedProperty::Alpha: {
            // A canvas group takes precedence: if the target has both, the graphic's colour stays
            // untouched. With neither, nothing is written.
            if (auto* group = target->GetComponent<CanvasGroup>()) {
                if (group->alpha() != value) group->SetAlpha(value);
            } else if (auto* graphic = target->GetComponent<Graphic>()) {
                // Red, green and blue are carried over; the curve replaces the alpha alone.
                Color c = graphic->color();
                c.a = value;
                graphic->SetColor(c);
            }
            break;
        }
        case AnimatedProperty::Active: {
            // An interpolated curve switches at the halfway value: going linearly from 1 to 0 over
            // one second, the object is on up to 0.5 s and off after it.
            bool on = value >= 0.5f;
            if (target->activeSelf() != on) target->SetActive(on);
            break;
        }
    }
}

}  // namespace engine::detail
