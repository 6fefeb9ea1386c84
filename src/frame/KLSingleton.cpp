/*
 * Holds the part of the singletons that does not depend on their type: one process-wide shutdown
 * flag, the test that refuses creation, and the forwarding of kept objects to the instance
 * manager.
 */
#include "frame/KLSingleton.h"

#include <atomic>

#include "frame/IInstanceManager.h"
#include "frame/KLDebug.h"
#include "hub/KLApp.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Engine.h"

namespace kl {
namespace {

bool g_shutdownInProgress = false;

}  // namespace

// Having no current engine also refuses creation; that test comes first because the next one
// dereferences it.
bool KLSingletonBase::CreationRefused() {
    engine::Engine* e = engine::Engine::Current();
    return e == nullptr || e->HasQuit() || g_shutdownInProgress;
}

void KLSingletonBase::SetShutdownInProgress(bool value) { g_shutdownInProgress = value; }

void KLSingletonBase::KeepAcrossScenes(engine::GameObject* object) { KLApp::InstanceManager().KeepAcrossScenes(object); }

void KLSingletonBase::LogCreationRefused(const std::string& typeName) {
    KLDebug::LogWarning("[" + typeName + "] Not created: the application is shutting down");
}

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_KLSINGLETON{"KLSingleton", [] { g_shutdownInProgress = false; }};
}  // namespace

}  // namespace kl
