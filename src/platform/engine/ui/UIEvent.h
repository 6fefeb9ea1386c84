#pragma once
// The listener lists of controls (a button's click, a toggle's value change...), as a scene
// builder binds them. Listeners run in the order added; each one is guarded: a throw is logged
// and the others still run. A listener bound to a target object is skipped once that object
// is destroyed, so a list never calls into a dead component.
//
//   button->onClick().AddListener(pack, &ClickablePackGraphics::OnPackageClicked);
//   button->onClick().AddListener([&] { ++clicks; });
//   toggle->onValueChanged().AddListener(settings, "SetMuteAudioMixerSFX",
//                                        [settings](bool on) { settings->SetMuteAudioMixerSFX(on); });
//
// Listeners added or removed while the list runs take effect from the next call. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SafeCall.h"

namespace engine {

using ListenerId = std::uint64_t;

template <class... Args>
class UIEvent {
public:
    using Listener = std::function<void(Args...)>;

    ListenerId AddListener(Listener listener) { return Add(nullptr, {}, std::move(listener), false); }

    // Bound to an operation of a target; skipped once the target is destroyed.
    template <class T>
    ListenerId AddListener(T* target, void (T::*method)(Args...)) {
        Ref<T> ref(target);
        return Add(
            target, {}, [ref, method](Args... args) { ((*ref).*method)(args...); }, true);
    }
    // Bound to a named operation of a target: the name is kept for inspection.
    ListenerId AddListener(Object* target, std::string methodName, Listener listener) {
        return Add(target, std::move(methodName), std::move(listener), true);
    }

    // True when the listener was there.
    bool RemoveListener(ListenerId id) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->id == id) {
                entries_.erase(it);
                return true;
            }
        }
        return false;
    }
    void RemoveAllListeners() { entries_.clear(); }

    int listenerCount() const { return static_cast<int>(entries_.size()); }
    // The target and operation name of listener i (nullptr / "" when it has none).
    Object* GetListenerTarget(int i) const { return InRange(i) ? entries_[i].target.get() : nullptr; }
    std::string GetListenerMethodName(int i) const { return InRange(i) ? entries_[i].method : std::string(); }

    void Invoke(Args... args) const {
        auto snapshot = entries_;
        for (const auto& e : snapshot) {
            if (e.bound && !e.target) continue;
            SafeCall("UIEvent", e.method.empty() ? std::string_view("listener") : std::string_view(e.method),
                     [&] { e.fn(args...); });
        }
    }

private:
    struct Entry {
        ListenerId id;
        Ref<Object> target;
        std::string method;
        Listener fn;
        bool bound;
    };

    ListenerId Add(Object* target, std::string method, Listener fn, bool bound) {
        ListenerId id = ++nextId_;
        entries_.push_back(Entry{id, Ref<Object>(target), std::move(method), std::move(fn), bound && target != nullptr});
        return id;
    }
    bool InRange(int i) const { return i >= 0 && i < static_cast<int>(entries_.size()); }

    std::vector<Entry> entries_;
    ListenerId nextId_ = 0;
};

}  // namespace engine
