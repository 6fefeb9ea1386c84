#pragma once
// Component singletons: made on first use as a scene object named after the type, kept across
// scene loads through the instance manager (so a reset of the hub destroys them and the next use
// makes them again). A second copy that wakes while the first lives destroys its own object.
//
//   class KLBackKeyManager : public KLSingleton<KLBackKeyManager> {
//   protected:
//       void OnSingletonAwake() override { ... }
//   };
//   KLBackKeyManager* keys = KLBackKeyManager::Instance();
//
// Instance answers null (with a warning) while creation is refused: once the application quits,
// and while the hub's shutdown destroys the kept objects. A type may name its object through a
// static member OBJECT_NAME.

#include <string>

#include "frame/InvalidOperationException.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/TypeName.h"

namespace kl {

class KLSingletonBase : public engine::Behaviour {
public:
    // True once the application quits or while the hub shuts down.
    static bool CreationRefused();
    // Set by the hub around its shutdown's destruction pass.
    static void SetShutdownInProgress(bool value);

protected:
    // Through KLApp::InstanceManager.
    static void KeepAcrossScenes(engine::GameObject* object);
    static void LogCreationRefused(const std::string& typeName);
};

template <class T>
class KLSingleton : public KLSingletonBase {
public:
    static T* Instance() {
        if (T* live = Live().get()) return live;
        return Init();
    }

    static bool Exists() { return Live().get() != nullptr; }

    // Makes the instance. Throws InvalidOperationException when one lives.
    static T* Init() {
        if (Live().get() != nullptr) throw InvalidOperationException("A singleton must be initialized only once");
        if (CreationRefused()) {
            LogCreationRefused(ObjectName());
            return nullptr;
        }
        engine::GameObject* object = engine::GameObject::Create(ObjectName());
        T* made = object->AddComponent<T>();
        // Inside a scene builder the component wakes later; it is the instance already.
        if (Live().get() == nullptr) Live() = made;
        return made;
    }

    static std::string ObjectName() {
        if constexpr (requires { T::OBJECT_NAME; }) {
            return T::OBJECT_NAME;
        } else {
            return engine::TypeNameOf<T>();
        }
    }

    void Awake() final {
        T* live = Live().get();
        if (live != nullptr && live != static_cast<T*>(this)) {
            engine::Destroy(gameObject());
            return;
        }
        Live() = static_cast<T*>(this);
        KeepAcrossScenes(gameObject());
        OnSingletonAwake();
    }

    void OnDestroy() final {
        if (Live().get() == static_cast<T*>(this)) {
            OnSingletonDestroy();
            Live().Reset();
        }
    }

protected:
    // The subclass's own wake-up steps, after the singleton's.
    virtual void OnSingletonAwake() {}
    // Only for the live instance.
    virtual void OnSingletonDestroy() {}

private:
    static engine::Ref<T>& Live() {
        static engine::Ref<T> live;
        return live;
    }
};

}  // namespace kl
