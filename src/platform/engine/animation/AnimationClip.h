#pragma once
// An animation clip: curves that drive properties of an object and its descendants, and events
// that call a named operation at a time of the clip. Clips are assets defined in code:
//
//   auto popOut = std::make_shared<AnimationClip>("PopOut");
//   popOut->SetCurve("", AnimatedProperty::LocalScaleX, AnimationCurve::Linear(0, 1, 0.25f, 0))
//          .SetCurve("", AnimatedProperty::LocalScaleY, AnimationCurve::Linear(0, 1, 0.25f, 0))
//          .SetCurve("Labels", AnimatedProperty::Active, AnimationCurve::Steps({{0, 1}, {0.1f, 0}}))
//          .AddEvent(0.25f, "OnPopOutAnimationCompleted");
//
// A curve's path names the target below the animated object ("" is the object itself,
// "Panel/Label" a descendant, as Transform::Find reads it); a target that is missing is skipped.
// The clip lasts its explicit length, or else until its last key or event.

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/animation/AnimationCurve.h"

namespace engine {

class GameObject;

enum class AnimatedProperty {
    LocalPositionX,
    LocalPositionY,
    LocalPositionZ,
    LocalScaleX,
    LocalScaleY,
    LocalScaleZ,
    LocalRotation,      // degrees about the viewer axis
    AnchoredPositionX,  // a UI element's anchored position (the local position elsewhere)
    AnchoredPositionY,
    Alpha,   // the target's canvas group alpha; without one, its graphic's colour alpha
    Active,  // the target's active flag: on while the value is 0.5 or more
};

// What an event calls: the operation named functionName on the animated object's components
// (AnimationEvents), with one of the parameters if the operation takes one.
struct AnimationEvent {
    float time = 0;
    std::string functionName;
    float floatParameter = 0;
    int intParameter = 0;
    std::string stringParameter;
};

class AnimationClip : public Object {
public:
    struct Binding {
        std::string path;
        AnimatedProperty property;
        AnimationCurve curve;
    };

    explicit AnimationClip(std::string name = {});

    // Seconds; throws std::invalid_argument when negative or not finite.
    float length() const;
    AnimationClip& SetLength(float seconds);
    bool isLooping() const { return loop_; }
    AnimationClip& SetLooping(bool loop);

    // Sets (or replaces) the curve of one property of one target.
    AnimationClip& SetCurve(std::string path, AnimatedProperty property, AnimationCurve curve);
    AnimationClip& AddEvent(float time, std::string functionName);
    AnimationClip& AddEvent(AnimationEvent event);

    const std::vector<Binding>& bindings() const { return bindings_; }
    // In time order (events of equal time in the order added).
    const std::vector<AnimationEvent>& events() const { return events_; }

    // Writes the clip's values at `time` (wrapped when looping, else clamped to the length)
    // into root and its descendants. Events are not fired.
    void SampleAnimation(GameObject* root, double time) const;

private:
    std::vector<Binding> bindings_;
    std::vector<AnimationEvent> events_;
    std::optional<float> length_;
    bool loop_ = false;
};

namespace detail {
// Writes one animated value into a target object.
void WriteAnimatedProperty(GameObject* target, AnimatedProperty property, float value);
}  // namespace detail

}  // namespace engine
