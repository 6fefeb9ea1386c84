#include "presentation/LoadingScreenBase.h"

#include "frame/KLInstanceManager.h"
#include "hub/KLApp.h"

namespace kl {

void LoadingScreenBase::Show() {}

void LoadingScreenBase::Hide() { KLApp::InstanceManager().Destroy(gameObject()); }

}  // namespace kl
