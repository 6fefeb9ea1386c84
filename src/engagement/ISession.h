#pragma once
// The session-start event: raised when the session module is initialised and when the
// application comes back after more than the session interval in the background. Handlers get
// the session and empty event data, on the main thread, in subscription order.

#include "platform/async/Event.h"

namespace kl {

struct SessionEventArgs {};

class ISession {
public:
    using SessionStartEvent = async::Event<ISession&, const SessionEventArgs&>;
    virtual ~ISession() = default;
    virtual SessionStartEvent& SessionStart() = 0;
};

}  // namespace kl
