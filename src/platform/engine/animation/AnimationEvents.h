#pragma once
// Receivers of animation events: the operations an event may call by name. A component type
// registers its operations once (a static in its source file is the usual place):
//
//   static const bool registered =
//       engine::AnimationEvents::Register("OnPopOutAnimationCompleted", &ClickablePackGraphics::OnPopOutAnimationCompleted);
//
// An event is delivered to every component of the animated object whose type (or a base of it)
// registered the name, in component order; disabled components hear it too. An operation may
// take nothing, a float, an int, a string or the whole event; the matching parameter of the
// event is passed. A throw from a receiver is logged and ends only that call. An event that
// finds no receiver is logged as an error. Main thread only (registration also at start-up).

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>

#include "platform/engine/animation/AnimationClip.h"

namespace engine {

class Component;
class GameObject;

class AnimationEvents {
public:
    // Returns true when the component was a T (and so was handled).
    using Handler = std::function<bool(Component& component, const AnimationEvent& event)>;

    template <class T, class R>
    static bool Register(std::string functionName, R (T::*method)()) {
        return Add<T>(std::move(functionName), [method](T& t, const AnimationEvent&) { (void)(t.*method)(); });
    }
    template <class T, class R>
    static bool Register(std::string functionName, R (T::*method)(float)) {
        return Add<T>(std::move(functionName), [method](T& t, const AnimationEvent& e) { (void)(t.*method)(e.floatParameter); });
    }
    template <class T, class R>
    static bool Register(std::string functionName, R (T::*method)(int)) {
        return Add<T>(std::move(functionName), [method](T& t, const AnimationEvent& e) { (void)(t.*method)(e.intParameter); });
    }
    template <class T, class R>
    static bool Register(std::string functionName, R (T::*method)(const std::string&)) {
        return Add<T>(std::move(functionName), [method](T& t, const AnimationEvent& e) { (void)(t.*method)(e.stringParameter); });
    }
    template <class T, class R>
    static bool Register(std::string functionName, R (T::*method)(const AnimationEvent&)) {
        return Add<T>(std::move(functionName), [method](T& t, const AnimationEvent& e) { (void)(t.*method)(e); });
    }
    // Any callable taking (T&, const AnimationEvent&).
    template <class T>
    static bool Register(std::string functionName, std::function<void(T&, const AnimationEvent&)> handler) {
        return Add<T>(std::move(functionName), std::move(handler));
    }

    // Forgets what T registered under the name.
    template <class T>
    static void Unregister(std::string_view functionName) {
        Remove(typeid(T), functionName);
    }

    // Delivers the event to target's components; returns how many received it (0 is logged).
    static int Send(GameObject& target, const AnimationEvent& event);

private:
    template <class T, class F>
    static bool Add(std::string functionName, F f) {
        static_assert(std::is_base_of_v<Component, T>, "animation events are received by components");
        Insert(typeid(T), std::move(functionName), [f = std::move(f)](Component& c, const AnimationEvent& e) {
            T* t = dynamic_cast<T*>(&c);
            if (t == nullptr) return false;
            f(*t, e);
            return true;
        });
        return true;
    }
    static void Insert(std::type_index type, std::string functionName, Handler handler);
    static void Remove(std::type_index type, std::string_view functionName);
};

}  // namespace engine
