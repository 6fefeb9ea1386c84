/*
 * Supplies default loading-screen behaviour: showing does nothing, and hiding gives the object
 * back.
 */
#include "presentation/LoadingScreenBase.h"

#include "frame/IInstanceManager.h"
#include "hub/KLApp.h"

namespace kl {

void LoadingScreenBase::Show() {}

void LoadingScreenBase::Hide() { KLApp::InstanceManager().Destroy(gameObject()); }

}  // namespace kl
