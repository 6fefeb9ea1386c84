/*
 * Drives one registration through an asynchronous chain: a token report, sign-in, sign-out or
 * retry calls SendCurrentTokenToPushServer, which asks for the identity token; OnIdentityToken
 * posts the push token, and OnAnswer ends the attempt or hands it to Fail. inFlight names the
 * attempt the chain belongs to, and the later steps compare its id first, so a late or repeated
 * answer changes nothing. Success stores the registered user and token in PlayerPrefs, while
 * failure arms a timer that starts the chain again. The state has no lock, so the methods belong
 * on the main thread.
 */
#include "engagement/KLPushNotifications.h"

#include <algorithm>

#include "data/KLJson.h"
#include "engagement/KLPushNotificationsFirebase.h"
#include "frame/BuildConfig.h"
#include "frame/Extensions.h"
#include "frame/KLStopWatch.h"
#include "frame/KLTimer.h"
#include "frame/WebRequests.h"
#include "platform/async/MainThreadDispatcher.h"
#include "platform/engine/PlayerPrefs.h"

namespace kl {

// With both arguments null the error names authProvider, because members are initialised in their
// declared order.
KLPushNotifications::KLPushNotifications(std::shared_ptr<IAuthProvider> authProvider,
                                         std::shared_ptr<IPushNotificationsProvider> notificationProvider)
    : authProvider(Extensions::ThrowIfNull(std::move(authProvider), "authProvider")),
      notificationProvider(Extensions::ThrowIfNull(std::move(notificationProvider), "notificationProvider")) {}

KLPushNotifications::~KLPushNotifications() = default;

// The stored user and token are loaded before any event is attached: the first token report
// compares against them, and without them it would register the same pair again after each
// restart.
void KLPushNotifications::Initialize() {
    currentToken = engine::PlayerPrefs::GetString(CURRENT_TOKEN);
    std::string beingSent = engine::PlayerPrefs::GetString(TOKEN_BEING_SENT);
    tokenBeingSent = beingSent.empty() ? std::nullopt : std::optional<std::string>(beingSent);
    lastSentToken = engine::PlayerPrefs::GetString(LAST_SENT_TOKEN);
    lastGameUserId = engine::PlayerPrefs::GetString(LAST_GAME_USER_ID);

    // Attached before the provider starts, because a provider may raise its token inside
    // Initialize(), as KLPushNotificationsDummy does.
    tokenSubscription_ =
        notificationProvider->TokenReceived().Subscribe([this](const std::string& token) { OnTokenReceived(token); });
    notificationProvider->Initialize();
    signInSubscription_ = authProvider->LoggedIntoGameAuth().Subscribe([this] { SendCurrentTokenToPushServer(); });
    signOutSubscription_ = authProvider->LoggedOffFromGameAuth().Subscribe([this] { SendCurrentTokenToPushServer(); });
}

void KLPushNotifications::Shutdown() {
    tokenSubscription_.Unsubscribe();
    signInSubscription_.Unsubscribe();
    signOutSubscription_.Unsubscribe();
    if (retryTimer_ && retryTimer_->IsActive()) retryTimer_->Stop();
    retryTimer_.reset();
    // Answers of this run are no longer awaited; the next run sends again what is missing.
    lifetime_.Renew();
    inFlight.reset();
    tokenBeingSent.reset();
    sendAfterFlight_ = false;
}

void KLPushNotifications::OnTokenReceived(const std::string& token) {
    currentToken = token;
    Extensions::Log(*this, "Push token received.");
    SendCurrentTokenToPushServer();
}

void KLPushNotifications::SendCurrentTokenToPushServer() {
    const std::string user = authProvider->GetGameUserId();
    // A sign-out that leaves no game user ends here; the token waits in currentToken for the next
    // sign-in.
    if (user.empty()) return;
    // Nothing to register before the provider has handed a token.
    if (currentToken.empty()) {
        Extensions::Log(*this, "No push token yet.");
        return;
    }
    const bool sending = inFlight && inFlight->user == user && inFlight->token == currentToken;
    if (user == lastGameUserId) Extensions::Log(*this, "Registering notification token.");
    // Only the last registered pair is remembered. With token t1, user u1, then u2, then u1 again
    // makes three registrations, while a second report of t1 for u1 in between makes none.
    if ((user == lastGameUserId && currentToken == lastSentToken) || sending) {
        Extensions::Log(*this, "FCM token already registered.");
        return;
    }
    // One registration at a time, so that the server gets them in order: this one follows.
    if (inFlight) {
        // A flag is enough, not a queue: the follow-up reads user and token afresh. If t2 and t3
        // arrive while t1 is on its way, only t3 is sent afterwards.
        sendAfterFlight_ = true;
        return;
    }

    Attempt attempt{nextAttempt_++, user, currentToken};
    // Set before the identity request starts, so that a call made while it runs finds the attempt
    // and does not start a second one.
    inFlight = attempt;
    tokenBeingSent = attempt.token;
    Extensions::Log(*this, "Registering FCM token in Push Server.");
    auto alive = lifetime_.Token();
    // The identity layer may answer on a worker thread: the answer is handled on the main thread.
    authProvider->GetGameIdToken(
        [this, alive, attempt](const KLAuthResult& result) {
            // The lifetime is checked inside the queued call, not before queuing, since Shutdown
            // may run between the two.
            async::MainThreadDispatcher::Enqueue([this, alive, attempt, result] {
                if (alive.IsAlive()) OnIdentityToken(attempt, result);
            });
        },
        Providers::Firebase);
}

void KLPushNotifications::OnIdentityToken(const Attempt& attempt, const KLAuthResult& result) {
    if (!IsCurrent(attempt)) return;
    if (!result.Success) {
        Extensions::LogError(*this, "Error to get auth user token: " + result.Message);
        Fail(attempt);
        return;
    }
    WebRequests::HeaderMap headers = WebRequests::baseHeader();
    headers[ID_TOKEN_HEADER] = result.Token;
    // The JSON writer escapes the token: no text can break or extend the body.
    const std::string body = KLJson{{"firebase_token", attempt.token}}.dump();
    // Without a build configuration the development flag stays false.
    auto config = BuildConfig::TryGet();
    const bool development = config && config->IsServerDevEnvironment();
    auto alive = lifetime_.Token();
    WebRequests::PostRequestKLServer(
        REGISTER_TOKEN_PATH, body, headers,
        [this, alive, attempt](engine::HttpRequest& request) {
            if (alive.IsAlive()) OnAnswer(attempt, request);
        },
        development, REQUEST_TIMEOUT_SECONDS);
}

void KLPushNotifications::OnAnswer(const Attempt& attempt, engine::HttpRequest& request) {
    if (!IsCurrent(attempt)) return;
    if (WebRequests::HasError(request)) {
        // The answer's body is read only as an error document; anything else gives empty texts.
        std::string title;
        std::string detail;
        // With exceptions switched off, malformed text gives a discarded value, for which
        // is_object() is false.
        KLJson document = KLJson::parse(request.Text(), nullptr, false);
        if (document.is_object()) {
            if (auto t = document.find("title"); t != document.end() && t->is_string()) title = t->get<std::string>();
            if (auto d = document.find("detail"); d != document.end() && d->is_string()) detail = d->get<std::string>();
        }
        Extensions::Log(*this, Extensions::FormatInvariant("Error in request.\nStatus: {0}\nTitle: {1}\nDetail: {2}",
                                                           request.ResponseCode(), title, detail));
        Fail(attempt);
        return;
    }
    Extensions::Log(*this, "Register token successful.");
    // Taken from the attempt, not from the present state: user or token may have changed since it
    // was sent, and the server knows only what was sent.
    lastGameUserId = attempt.user;
    lastSentToken = attempt.token;
    tokenBeingSent.reset();
    inFlight.reset();
    retryDelay_ = RETRY_FIRST_SECONDS;
    if (retryTimer_ && retryTimer_->IsActive()) retryTimer_->Stop();
    retryTimer_.reset();
    Store();
    // Last, because the follow-up is compared with the pair just recorded: if the state has
    // returned to that pair, nothing more is sent.
    SendWaiting();
}

void KLPushNotifications::SendWaiting() {
    if (!sendAfterFlight_) return;
    sendAfterFlight_ = false;
    SendCurrentTokenToPushServer();
}

// Frees the slot before anything else, as SendCurrentTokenToPushServer starts nothing while
// inFlight is set. The previous timer is stopped so that at most one retry is pending.
void KLPushNotifications::Fail(const Attempt& attempt) {
    if (!IsCurrent(attempt)) return;
    inFlight.reset();
    tokenBeingSent.reset();
    if (retryTimer_ && retryTimer_->IsActive()) retryTimer_->Stop();
    auto alive = lifetime_.Token();
    // The retry runs the ordinary send step, so it uses the user and token of that moment and does
    // nothing if they have been registered meanwhile.
    retryTimer_ = KLTimer::RunWithDelay(
        retryDelay_,
        [this, alive] {
            if (alive.IsAlive()) SendCurrentTokenToPushServer();
        },
        1);
    // Successive failures wait 5, 10, 20, 40, 80 and 160 seconds, then 300, since 320 exceeds the
    // limit. A successful registration sets the delay back to 5.
    retryDelay_ = std::min(retryDelay_ * 2, RETRY_MAX_SECONDS);
    // Waiting work goes out now, without the back-off. The timer stays armed; if it fires while
    // that same pair is on its way, the send step returns.
    SendWaiting();
}

void KLPushNotifications::Store() const {
    engine::PlayerPrefs::SetString(CURRENT_TOKEN, currentToken);
    // No token is stored as an empty text, which Initialize reads back as no value.
    engine::PlayerPrefs::SetString(TOKEN_BEING_SENT, tokenBeingSent.value_or(std::string()));
    engine::PlayerPrefs::SetString(LAST_SENT_TOKEN, lastSentToken);
    engine::PlayerPrefs::SetString(LAST_GAME_USER_ID, lastGameUserId);
    // Written now: a registration is not repeated after a crash.
    engine::PlayerPrefs::Save();
}

// The Firebase provider must be owned by a shared_ptr: its callbacks reach it through
// weak_from_this().
std::shared_ptr<KLPushNotifications> KLPushNotificationsFactory::Create(std::shared_ptr<IAuthProvider> authProvider) {
    return std::make_shared<KLPushNotifications>(std::move(authProvider), std::make_shared<KLPushNotificationsFirebase>());
}

}  // namespace kl
