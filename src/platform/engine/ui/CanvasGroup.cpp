/*
 * Works out what the groups on an object and its ancestors add up to, by climbing the transforms
 * at each query. Nothing is cached, so a changed group or a moved object counts at the next call.
 */
#include "platform/engine/ui/CanvasGroup.h"

#include <algorithm>

namespace engine {
namespace {

// Walks the enabled groups from go upwards; f returns false to stop.
template <class F>
void ForEachGroup(const GameObject* go, F&& f) {
    for (Transform* t = go ? go->transform() : nullptr; t != nullptr; t = t->parent()) {
        bool stop = false;
        const bool went = t->gameObject()->ForEachOfKind<CanvasGroup>(kind::CANVAS_GROUP, [&](CanvasGroup* g) {
            if (!g->enabled()) return true;
            // A false from f ends the whole walk through went; ignoreParentGroups ends it only
            // after the other groups on this object had their turn.
            if (!f(*g)) return false;
            if (g->ignoreParentGroups()) stop = true;
            return true;
        });
        if (!went || stop) return;
    }
}

}  // namespace

void CanvasGroup::SetAlpha(float value) { alpha_ = std::clamp(value, 0.0f, 1.0f); }

float CanvasGroup::EffectiveAlpha(const GameObject* go) {
    float alpha = 1;
    ForEachGroup(go, [&](const CanvasGroup& g) {
        alpha *= g.alpha();
        return true;
    });
    return alpha;
}

bool CanvasGroup::AllowsInteraction(const GameObject* go) {
    bool allowed = true;
    ForEachGroup(go, [&](const CanvasGroup& g) {
        // One refusal settles the answer, so the walk stops there.
        if (!g.interactable()) allowed = false;
        return allowed;
    });
    return allowed;
}

bool CanvasGroup::AllowsRaycasts(const GameObject* go) {
    bool allowed = true;
    ForEachGroup(go, [&](const CanvasGroup& g) {
        if (!g.blocksRaycasts()) allowed = false;
        return allowed;
    });
    return allowed;
}

}  // namespace engine
