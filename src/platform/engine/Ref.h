#pragma once
// Ref<T>: a handle to an engine object (scene object, component, asset) or to an interface an
// engine object implements. It reads as null once the object is destroyed, so a late callback
// can always ask "is it still there?" and never touches freed memory. Main thread only.
//
//   engine::Ref<Foo> foo = go->AddComponent<Foo>();
//   ...
//   if (foo) foo->Bar();          // false once the object or component was destroyed
//   foo->Bar();                   // throws MissingReferenceException when gone

#include <cstddef>
#include <memory>
#include <type_traits>

#include "platform/engine/Object.h"

namespace engine {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}                                       // NOLINT
    Ref(T* object) { Bind(object); }                             // NOLINT: a raw pointer from the engine converts freely
    Ref(const std::shared_ptr<T>& asset) { Bind(asset.get()); }  // NOLINT

    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : life_(other.life_), ptr_(other.ptr_) {}  // NOLINT

    // The object, or nullptr when it is gone or was never set.
    T* get() const { return life_ && life_->alive ? ptr_ : nullptr; }

    T* operator->() const { return Checked(); }
    T& operator*() const { return *Checked(); }
    explicit operator bool() const { return get() != nullptr; }

    // The same object seen as another type (dynamic_cast); null when it is not one.
    template <class U>
    Ref<U> As() const {
        return Ref<U>(dynamic_cast<U*>(get()));
    }

    void Reset() {
        life_.reset();
        ptr_ = nullptr;
    }

    template <class U>
    bool operator==(const Ref<U>& other) const {
        return get() == other.get();
    }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* other) const { return get() == other; }

private:
    template <class U>
    friend class Ref;

    void Bind(T* object) {
        if (object == nullptr) return;
        const Object* base = nullptr;
        if constexpr (std::is_base_of_v<Object, T>) {
            base = object;
        } else {
            base = dynamic_cast<const Object*>(object);
        }
        if (base == nullptr) return;
        life_ = base->life_;
        ptr_ = object;
    }

    T* Checked() const {
        T* p = get();
        if (p == nullptr) throw MissingReferenceException("The object of this reference has been destroyed or was never set");
        return p;
    }

    std::shared_ptr<detail::LifeToken> life_;
    T* ptr_ = nullptr;
};

}  // namespace engine
