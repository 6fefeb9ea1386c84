#pragma once
// The base of everything the engine hands out: scene objects, components and assets. An object
// has a process-wide unique instance id, a name, and a life that ends when the engine destroys
// it (or, for an asset, when it is unloaded or freed). Ref<T> handles read as null from then on.

#include <memory>
#include <stdexcept>
#include <string>

namespace engine {

template <class T>
class Ref;
class AssetBundle;

namespace detail {
struct EngineInternals;
class RoutineScheduler;
struct LifeToken {
    bool alive = true;
};
}  // namespace detail

// Thrown when code reaches through a Ref whose object is gone (or was never set).
class MissingReferenceException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Object {
public:
    Object();
    explicit Object(std::string name);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Unique within the process, never reused; the engine's "hash code" of an object.
    int instanceId() const { return id_; }

    // A component's name is its scene object's name.
    virtual const std::string& name() const { return name_; }
    virtual void SetName(std::string name) { name_ = std::move(name); }

    // The simple name of the run-time type ("KLAppLifecycleManager"), for logs and object names.
    // Override only where the engine-visible name differs from the C++ class name.
    virtual const std::string& TypeName() const;

    // True once the engine destroyed the object (or the asset was unloaded).
    bool IsDestroyed() const { return !life_->alive; }

protected:
    // Every Ref reads as null from now on. Called by the engine; asset owners call it on unload.
    void MarkDestroyed() { life_->alive = false; }

private:
    template <class T>
    friend class Ref;
    friend struct detail::EngineInternals;
    // Unloading a bundle with its objects marks the assets it made destroyed.
    friend class AssetBundle;

    std::shared_ptr<detail::LifeToken> life_;
    int id_;
    std::string name_;
};

}  // namespace engine
