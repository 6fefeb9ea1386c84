/*
 * Turns the panel's enable and disable callbacks into one static event shared by every instance.
 */
#include "presentation/KLDebugUILogs.h"
#include "platform/base/ResetRegistry.h"

namespace kl {

// Created on first use, so handlers can subscribe before a panel exists, and their subscriptions
// outlast it.
KLDebugUILogs::StatusEvent& KLDebugUILogs::DebugUILogsStatusEvent() {
    static StatusEvent event;
    return event;
}

void KLDebugUILogs::OnEnable() { DebugUILogsStatusEvent().Raise(this, DebugUIEventArgs(true)); }

void KLDebugUILogs::OnDisable() { DebugUILogsStatusEvent().Raise(this, DebugUIEventArgs(false)); }

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_KLDEBUGUILOGS{"KLDebugUILogs", [] { KLDebugUILogs::DebugUILogsStatusEvent().Clear(); }};
}  // namespace

}  // namespace kl
