#pragma once
// The provider over the push-messaging SDK. The SDK reports tokens and messages on its worker
// threads; they are handed to the main thread before this provider raises them.

#include <memory>

#include "engagement/IPushNotificationsProvider.h"
#include "platform/async/Event.h"

namespace kl {

class KLPushNotificationsFirebase : public IPushNotificationsProvider,
                                    public std::enable_shared_from_this<KLPushNotificationsFirebase> {
public:
    // Asks the installation's token; the SDK's events are attached once, at the first call.
    void Initialize() override;
    TokenReceivedEvent& TokenReceived() override { return tokenReceived_; }
    MessageReceivedEvent& MessageReceived() override { return messageReceived_; }

private:
    TokenReceivedEvent tokenReceived_;
    MessageReceivedEvent messageReceived_;
    async::ScopedSubscription sdkToken_;
    async::ScopedSubscription sdkMessage_;
};

}  // namespace kl
