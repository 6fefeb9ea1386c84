#include "presentation/LoadingScreenBase.h"

#include "hub/KLApp.h"
#include "frame/KLInstanceManager.h"

namespace kl {

void LoadingScreenBase::Show() {}

void LoadingScreenBase::Hide() { KLApp::InstanceManager().Destroy(gameObject()); }

}  // namespace kl
