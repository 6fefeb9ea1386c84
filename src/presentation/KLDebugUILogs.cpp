#include "presentation/KLDebugUILogs.h"

namespace kl {

KLDebugUILogs::StatusEvent& KLDebugUILogs::DebugUILogsStatusEvent() {
    static StatusEvent event;
    return event;
}

void KLDebugUILogs::OnEnable() { DebugUILogsStatusEvent().Raise(this, DebugUIEventArgs(true)); }

void KLDebugUILogs::OnDisable() { DebugUILogsStatusEvent().Raise(this, DebugUIEventArgs(false)); }

}  // namespace kl
