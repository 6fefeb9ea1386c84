#pragma once
// Registers the device's push token for the signed-in game user with the studio's push server
// ("/push/v2/user/me/register-token"), once per user and token: on every token report, sign-in
// and sign-out it sends the current token unless that user already has it registered or it is
// on its way. What was registered is kept in the engine's preference store across restarts.
//
// One registration is on its way at a time; what comes in meanwhile is sent after it. A failed
// registration (no identity token, no answer, an error status) is tried again after a
// back-off (RETRY_FIRST_SECONDS, doubling up to RETRY_MAX_SECONDS) and by the next token report,
// sign-in or sign-out. Answers reach the module on the main thread. Neither token is logged.

#include <memory>
#include <optional>
#include <string>

#include "accounts/IAuthProvider.h"
#include "engagement/IPushNotificationsProvider.h"
#include "frame/IKLAppComponent.h"
#include "platform/async/Lifetime.h"

namespace engine {
class HttpRequest;
}

namespace kl {

class KLStopWatch;

class KLPushNotifications : public IKLAppComponent {
public:
    static constexpr const char* CURRENT_TOKEN = "KLPushNotificationCurrentToken";
    static constexpr const char* TOKEN_BEING_SENT = "KLPushNotificationTokenBeingSent";
    static constexpr const char* LAST_SENT_TOKEN = "KLPushNotificationLastSentToken";
    static constexpr const char* LAST_GAME_USER_ID = "KLPushNotificationLastGameUserId";
    static constexpr const char* REGISTER_TOKEN_PATH = "/push/v2/user/me/register-token";
    static constexpr const char* ID_TOKEN_HEADER = "X-Kelvo-Game-User-Id-Token";
    static constexpr int REQUEST_TIMEOUT_SECONDS = 30;
    static constexpr float RETRY_FIRST_SECONDS = 5;
    static constexpr float RETRY_MAX_SECONDS = 300;

    // ArgumentNullException "notificationProvider" or "authProvider".
    KLPushNotifications(std::shared_ptr<IAuthProvider> authProvider,
                        std::shared_ptr<IPushNotificationsProvider> notificationProvider);
    ~KLPushNotifications() override;

    void Initialize() override;
    void Shutdown() override;
    bool Initialized() const override { return true; }

    // The send step; main thread.
    void SendCurrentTokenToPushServer();

    const std::string& CurrentToken() const { return currentToken; }
    // The registration under way, if any.
    const std::optional<std::string>& TokenBeingSent() const { return tokenBeingSent; }

private:
    struct Attempt {
        std::uint64_t id = 0;
        std::string user;
        std::string token;
    };

    void OnTokenReceived(const std::string& token);
    void OnIdentityToken(const Attempt& attempt, const KLAuthResult& result);
    void OnAnswer(const Attempt& attempt, engine::HttpRequest& request);
    void Fail(const Attempt& attempt);
    // Sends what came in while a registration was on its way.
    void SendWaiting();
    bool IsCurrent(const Attempt& attempt) const { return inFlight && inFlight->id == attempt.id; }
    void Store() const;

    std::shared_ptr<IAuthProvider> authProvider;
    std::shared_ptr<IPushNotificationsProvider> notificationProvider;
    std::string currentToken;
    std::optional<std::string> tokenBeingSent;
    std::string lastSentToken;
    std::string lastGameUserId;

    std::optional<Attempt> inFlight;
    std::uint64_t nextAttempt_ = 1;
    bool sendAfterFlight_ = false;
    float retryDelay_ = RETRY_FIRST_SECONDS;
    std::shared_ptr<KLStopWatch> retryTimer_;
    async::ScopedSubscription tokenSubscription_;
    async::ScopedSubscription signInSubscription_;
    async::ScopedSubscription signOutSubscription_;
    async::Lifetime lifetime_;
};

class KLPushNotificationsFactory {
public:
    // Over the push-messaging SDK's provider.
    static std::shared_ptr<KLPushNotifications> Create(std::shared_ptr<IAuthProvider> authProvider);
};

}  // namespace kl
