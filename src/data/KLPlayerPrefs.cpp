/*
 * Keeps the current preference store in one shared slot, filled on first use and replaceable at
 * run time.
 */
#include "data/KLPlayerPrefs.h"

#include "data/KLDBPlayerPrefs.h"
#include "platform/base/ResetRegistry.h"

namespace kl {
namespace {

std::shared_ptr<IPlayerPrefs>& Current() {
    static std::shared_ptr<IPlayerPrefs> current;
    return current;
}

// Tests forget the store between cases (base::ResetProcessState).
const base::ResetRegistration RESET_PREFS{"KLPlayerPrefs", [] { Current().reset(); }};

}  // namespace

std::shared_ptr<IPlayerPrefs> KLPlayerPrefs::SharedInstance() {
    std::shared_ptr<IPlayerPrefs>& current = Current();
    // An empty slot, whether at first use, after a reset or after SetInstance(nullptr), gets a new
    // database store here.
    if (!current) current = std::make_shared<KLDBPlayerPrefs>();
    return current;
}

// The slot keeps the object alive, so do not hold this reference across SetInstance.
IPlayerPrefs& KLPlayerPrefs::Instance() { return *SharedInstance(); }

void KLPlayerPrefs::SetInstance(std::shared_ptr<IPlayerPrefs> prefs) { Current() = std::move(prefs); }

}  // namespace kl
