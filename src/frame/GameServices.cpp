/*
 * Keeps the service map and its mutex as function-local statics, built on first use, so calls made
 * during static initialisation find them ready.
 */
#include "frame/GameServices.h"

#include "platform/base/ResetRegistry.h"

namespace kl {

void GameServices::Clear() {
    // Declared before the lock so that the services are released after unlocking; a service
    // destructor calling GameServices would otherwise deadlock.
    std::map<std::type_index, std::shared_ptr<void>> old;
    std::lock_guard lock(Mutex());
    old.swap(Services());
}

std::map<std::type_index, std::shared_ptr<void>>& GameServices::Services() {
    static std::map<std::type_index, std::shared_ptr<void>> services;
    return services;
}

std::mutex& GameServices::Mutex() {
    static std::mutex mutex;
    return mutex;
}

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_GAMESERVICES{"GameServices", [] { GameServices::Clear(); }};
}  // namespace

}  // namespace kl
