#pragma once
// Where the device's push token and incoming push messages come from. Both events are raised on
// the main thread.

#include <map>
#include <string>

#include "platform/async/Event.h"

namespace kl {

class IPushNotificationsProvider {
public:
    using TokenReceivedEvent = async::Event<const std::string&>;
    using MessageReceivedEvent = async::Event<const std::map<std::string, std::string>&>;

    virtual ~IPushNotificationsProvider() = default;
    // Starts reporting: the token follows through TokenReceived.
    virtual void Initialize() = 0;
    virtual TokenReceivedEvent& TokenReceived() = 0;
    virtual MessageReceivedEvent& MessageReceived() = 0;
};

}  // namespace kl
