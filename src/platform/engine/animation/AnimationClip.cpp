/*
 * Builds clips through chained setters and samples them onto an object tree. The setters keep one
 * curve per pair of path and property, and keep the events sorted by time. Sampling first maps the
 * time into the clip's length, then evaluates the bindings in the order they were added and hands
 * each value to detail::WriteAnimatedProperty.
 */
#include "platform/engine/animation/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/engine/GameObject.h"

namespace engine {

AnimationClip::AnimationClip(std::string name) : Object(std::move(name)) {}

float AnimationClip::length() const {
    // An explicit length wins even if it is shorter than the curves: with length 1 and a last key
    // at 2, sampling stops at 1.
    if (length_) return *length_;
    float end = 0;
    for (const Binding& b : bindings_) end = std::max(end, b.curve.duration());
    for (const AnimationEvent& e : events_) end = std::max(end, e.time);
    return end;
}

AnimationClip& AnimationClip::SetLength(float seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        throw std::invalid_argument("AnimationClip: length must be finite and not negative");
    length_ = seconds;
    return *this;
}

AnimationClip& AnimationClip::SetLooping(bool loop) {
    loop_ = loop;
    return *this;
}

AnimationClip& AnimationClip::SetCurve(std::string path, AnimatedProperty property, AnimationCurve curve) {
    for (Binding& b : bindings_) {
        // Replacing in place keeps the binding's position in the write order.
        if (b.path == path && b.property == property) {
            b.curve = std::move(curve);
            return *this;
        }
    }
    bindings_.push_back(Binding{std::move(path), property, std::move(curve)});
    return *this;
}

AnimationClip& AnimationClip::AddEvent(float time, std::string functionName) {
    AnimationEvent e;
    e.time = time;
    e.functionName = std::move(functionName);
    return AddEvent(std::move(e));
}

AnimationClip& AnimationClip::AddEvent(AnimationEvent event) {
    if (!std::isfinite(event.time) || event.time < 0)
        throw std::invalid_argument("AnimationClip: event time must be finite and not negative");
    if (event.functionName.empty()) throw std::invalid_argument("AnimationClip: an event needs a function name");
    // upper_bound finds the place behind events of equal time, which keeps them in the order
    // added: a new event at 2 among times 1, 2, 3 goes between 2 and 3.
    auto at =
        std::upper_bound(events_.begin(), events_.end(), event.time, [](float t, const AnimationEvent& e) { return t < e.time; });
    events_.insert(at, std::move(event));
    return *this;
}

void AnimationClip::SampleAnimation(GameObject* root, double time) const {
    if (root == nullptr || root->IsDestroyed()) return;
    const double len = length();
    double t = time;
    if (!std::isfinite(t) || t < 0) t = 0;
    if (loop_ && len > 0) {
        // With length 2, time 5 samples at 1 and time 2 samples at 0, so a looping clip restarts
        // at its length instead of showing the end value.
        t = std::fmod(t, len);
    } else {
        t = std::min(t, len);
    }
    for (const Binding& b : bindings_) {
        GameObject* target = root;
        if (!b.path.empty()) {
            // The path is resolved on every sample, so the clip holds no pointers into the tree.
            Transform* found = root->transform()->Find(b.path);
            if (found == nullptr) continue;
            target = found->gameObject();
        }
        if (target == nullptr || target->IsDestroyed()) continue;
        detail::WriteAnimatedProperty(target, b.property, b.curve.Evaluate(static_cast<float>(t)));
    }
}

}  // namespace engine
