#pragma once
// Announces when the debug overlay's log panel is shown or hidden: on the panel's object, it
// raises DebugUILogsStatusEvent with itself and true when enabled, false when disabled.

#include "platform/async/Event.h"
#include "platform/engine/GameObject.h"

namespace kl {

class DebugUIEventArgs {
public:
    explicit DebugUIEventArgs(bool isEnabled) : isEnabled_(isEnabled) {}
    bool IsEnabled() const { return isEnabled_; }

private:
    bool isEnabled_;
};

class KLDebugUILogs : public engine::Behaviour {
public:
    using StatusEvent = async::Event<KLDebugUILogs*, const DebugUIEventArgs&>;
    static StatusEvent& DebugUILogsStatusEvent();

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace kl
