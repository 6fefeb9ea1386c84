#pragma once
// The game's service locator: one instance per registration type. Registering again replaces;
// a missing service reads as null from GetService, and RequireService fails loudly with the
// type's name instead.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "frame/Extensions.h"
#include "frame/InvalidOperationException.h"

namespace kl {

class GameServices {
public:
    // Owns a share of the service.
    template <class T>
    static void RegisterService(std::shared_ptr<T> service) {
        std::lock_guard lock(Mutex());
        Services()[std::type_index(typeid(T))] = std::shared_ptr<void>(std::move(service));
    }

    // Does not own it: the caller keeps the service alive while it is registered (scene objects
    // re-register after each restart).
    template <class T>
    static void RegisterService(T& service) {
        RegisterService<T>(std::shared_ptr<T>(std::shared_ptr<void>(), &service));
    }

    // Null when nothing is registered under T.
    template <class T>
    static std::shared_ptr<T> GetService() {
        std::lock_guard lock(Mutex());
        auto found = Services().find(std::type_index(typeid(T)));
        if (found == Services().end()) return nullptr;
        return std::static_pointer_cast<T>(found->second);
    }

    // Throws InvalidOperationException naming T when nothing is registered under it.
    template <class T>
    static T& RequireService() {
        std::shared_ptr<T> service = GetService<T>();
        if (!service) {
            throw InvalidOperationException("Service not registered: " + Extensions::SimpleTypeName(typeid(T)));
        }
        return *service;
    }

    template <class T>
    static void UnregisterService() {
        std::lock_guard lock(Mutex());
        Services().erase(std::type_index(typeid(T)));
    }

    // Forgets every service (tests; a process keeps its entries).
    static void Clear();

private:
    static std::map<std::type_index, std::shared_ptr<void>>& Services();
    static std::mutex& Mutex();
};

}  // namespace kl
