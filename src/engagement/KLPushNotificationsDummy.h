#pragma once
// A provider without a push service: it reports one empty token when it starts and never a
// message.

#include "engagement/IPushNotificationsProvider.h"

namespace kl {

class KLPushNotificationsDummy : public IPushNotificationsProvider {
public:
    void Initialize() override { tokenReceived_.Raise(std::string()); }
    TokenReceivedEvent& TokenReceived() override { return tokenReceived_; }
    MessageReceivedEvent& MessageReceived() override { return messageReceived_; }

private:
    TokenReceivedEvent tokenReceived_;
    MessageReceivedEvent messageReceived_;
};

}  // namespace kl
