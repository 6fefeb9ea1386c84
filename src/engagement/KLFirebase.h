#pragma once
// The cloud-services SDK's dependency check, run before any module touches the SDK. It completes
// on the SDK's worker thread; the start-up sequence polls the flags below once per frame.

#include <atomic>

#include "platform/sdk/firebase/FirebaseApp.h"

namespace kl {

class KLFirebase {
public:
    enum class CheckState { Idle = 0, Checking = 1, Resolved = 2, Failed = 3 };

    // Starts the check unless it succeeded already (logged) or one is running (logged). A check
    // that failed may be run again.
    static void CheckFirebaseDependencies();

    // True once a check succeeded; never cleared. Any thread.
    static bool FirebaseDependenciesResolved();
    static CheckState State();
    // The last check's answer; UnavailableOther before any.
    static sdk::firebase::DependencyStatus LastDependencyStatus();
};

}  // namespace kl
