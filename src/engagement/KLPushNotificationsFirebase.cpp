/*
 * Passes push tokens and messages from FirebaseMessaging to this provider's own events by way of
 * the main-thread queue. The queued calls hold only a weak reference, so whatever arrives after
 * the provider is gone is dropped.
 */
#include "engagement/KLPushNotificationsFirebase.h"

#include "frame/KLDebug.h"
#include "platform/async/MainThreadDispatcher.h"
#include "platform/engine/SafeCall.h"
#include "platform/sdk/firebase/FirebaseMessaging.h"

namespace kl {

using firebase::messaging::FirebaseMessaging;

void KLPushNotificationsFirebase::Initialize() {
    std::weak_ptr<KLPushNotificationsFirebase> weak = weak_from_this();
    auto raiseToken = [weak](std::string token) {
        // The token is moved into the queued call, which outlives the SDK's callback and its
        // arguments.
        async::MainThreadDispatcher::Enqueue([weak, token = std::move(token)] {
            if (auto self = weak.lock()) self->tokenReceived_.Raise(token);
        });
    };
    // A repeated Initialize skips the subscriptions, which would otherwise raise each token and
    // message twice, but still asks for the token again.
    if (!sdkToken_) {
        sdkToken_ = FirebaseMessaging::TokenReceived().Subscribe(
            [raiseToken](const firebase::messaging::TokenReceivedEventArgs& e) { raiseToken(e.Token); });
        sdkMessage_ =
            FirebaseMessaging::MessageReceived().Subscribe([weak](const firebase::messaging::MessageReceivedEventArgs& e) {
                async::MainThreadDispatcher::Enqueue([weak, data = e.Data] {
                    if (auto self = weak.lock()) self->messageReceived_.Raise(data);
                });
            });
    }
    // The same token may come from both this request and the event, so subscribers must accept
    // repeats. A failed or cancelled request is logged and raises nothing.
    FirebaseMessaging::GetTokenAsync().ContinueWith([raiseToken](const async::SdkTask<std::string>& task) {
        if (task.IsCompletedSuccessfully()) {
            raiseToken(task.Result());
        } else {
            KLDebug::LogError("[KLPushNotificationsFirebase] No push token: " +
                              (task.IsFaulted() ? engine::ExceptionText(task.Exception()) : std::string("cancelled")));
        }
    });
}

}  // namespace kl
