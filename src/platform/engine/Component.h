#pragma once
// Components: what a scene object is made of. Behaviour is the base of everything that takes
// part in the frame: it receives the life messages and hosts routines.
//
// Messages of a behaviour's life, in this order (each is caught and logged if it throws; the
// throw ends only that call):
//   Awake        inside AddComponent when the object is active in the hierarchy (else at its
//                first activation); for a template's or a scene's components, after the whole
//                builder has run and before Instantiate or the load returns
//   OnEnable     right after Awake, and whenever the behaviour becomes enabled and active again
//   Start        in phase 2 of the first frame in which it is enabled and active
//   Update       phase 3 of every frame once started; LateUpdate in phase 7
//   OnDisable    when it stops being enabled and active (disabled, deactivated, destroyed)
//   OnDestroy    when destroyed (only if it woke)
// and, to every behaviour that woke and is not destroyed: OnApplicationPause(bool),
// OnApplicationFocus(bool), OnApplicationQuit(). OnTransformParentChanged when the object or an
// ancestor gets another parent.
//
// Do the work of a constructor in Awake: while the constructor runs the component has no
// object yet. Give AddComponent constructor arguments for what must be set before Awake.
//
// Properties read through lowerCamelCase accessors (gameObject(), enabled()), operations are
// UpperCamelCase (SetEnabled, StartCoroutine).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/ComponentKinds.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

namespace engine {

class GameObject;
class Transform;

class Component : public Object {
public:
    Component() = default;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;

    const std::string& name() const override;
    void SetName(std::string name) override;

    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;

    // Destroy was asked for and the end of the frame has not come yet.
    bool IsPendingDestroy() const { return pendingDestroy_; }

    // Its kinds (ComponentKinds.h), known once it is attached.
    std::uint32_t kinds() const { return kinds_; }

private:
    friend struct detail::EngineInternals;

    GameObject* gameObject_ = nullptr;
    std::uint32_t kinds_ = 0;
    bool pendingDestroy_ = false;
};

class Behaviour : public Component {
public:
    bool enabled() const { return enabled_; }
    void SetEnabled(bool value);
    // Enabled, woken, and its object active in the hierarchy.
    bool isActiveAndEnabled() const { return activeAndEnabled_; }

    // Runs the routine's first step at once and returns its handle; an empty handle (and
    // nothing run) when the object is inactive or the behaviour destroyed. onEnd is attached
    // before the first step, so it also sees a routine that ends inside this call.
    Coroutine StartCoroutine(Routine routine, std::function<void()> onEnd = nullptr);
    void StopCoroutine(const Coroutine& routine);
    void StopAllCoroutines();
    // Calls action after delaySeconds of game time (inside this call when 0 or less), then
    // every intervalSeconds (once per frame when 0 or less) until the handle is stopped or the
    // host ends. A throw from action is logged and the repetition goes on.
    Coroutine InvokeRepeating(std::function<void()> action, double delaySeconds, double intervalSeconds);
    // One call after delaySeconds of game time (at the next frame's routines when 0 or less).
    Coroutine Invoke(std::function<void()> action, double delaySeconds);

    // Routines of this host that have not ended.
    int RunningCoroutineCount() const { return static_cast<int>(routines_.size()); }

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool paused) { (void)paused; }
    virtual void OnApplicationFocus(bool focused) { (void)focused; }
    virtual void OnApplicationQuit() {}
    virtual void OnTransformParentChanged() {}

private:
    friend struct detail::EngineInternals;
    friend class detail::RoutineScheduler;

    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool activeAndEnabled_ = false;
    bool deferredWake_ = false;
    int registryIndex_ = -1;
    std::vector<detail::RoutineState*> routines_;
};

}  // namespace engine

// The transform and the scene object complete the picture (and define the lookups above).
#include "platform/engine/Transform.h"
