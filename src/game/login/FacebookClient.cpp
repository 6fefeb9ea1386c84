/*
 * Joins calls that ask for a login or logout with results that arrive later as events of the login
 * module. Start stores a promise and calls the module; OnLogin or OnLogout later settles that
 * promise through Settle and dispatches a signal for the rest of the game. Friends and requests
 * are fetched ahead at construction and after login results, whenever a social session exists.
 */
#include "game/login/FacebookClient.h"

#include "accounts/IKLLogin.h"
#include "frame/ExtensionsPromise.h"
#include "frame/KLDebug.h"
#include "frame/KLException.h"
#include "game/login/FacebookSignals.h"
#include "hub/KLApp.h"

namespace game {
namespace {

std::optional<std::string> MessageOf(const std::string& message) {
    // Listeners of the signals get an absent message rather than an empty one.
    if (message.empty()) return std::nullopt;
    return message;
}

// Settles and forgets the pending promise.
void Settle(async::Promise<void>& pending, bool success, const std::string& message) {
    if (!pending) return;
    async::Promise<void> promise = pending;
    // Cleared before settling, so a handler that asks again while the promise settles starts a new
    // attempt instead of receiving the finished promise.
    pending = nullptr;
    if (success) {
        promise.TryResolve();
    } else {
        kl::Extensions::Reject(promise, message);
    }
}

async::Promise<void> Start(async::Promise<void>& pending, void (kl::IKLLogin::*call)(kl::IKLLoginResult, kl::Providers)) {
    if (pending) return pending;
    async::Promise<void> promise;
    // Stored before the module is called, so that a result raised during the call itself still
    // finds a promise to settle.
    pending = promise;
    kl::IKLLogin* login = kl::KLApp::Login();
    if (login == nullptr) {
        // Settle has emptied the pending slot by the time this returns, so the caller gets a
        // rejected promise and the next request tries afresh.
        Settle(pending, false, "The login module is not part of this build");
        return promise;
    }
    (login->*call)(nullptr, kl::Providers::Facebook);
    return promise;
}

}  // namespace

FacebookClient::FacebookClient(std::shared_ptr<kl::ISignalDispatcher> signalDispatcher)
    : signalDispatcher_(std::move(signalDispatcher)) {
    if (kl::IKLLogin* login = kl::KLApp::Login()) {
        // The handlers capture this, which is why the destructor goes through Dispose.
        onLogin_ = login->OnLogin().Subscribe(
            [this](bool success, const std::string& message, kl::Providers provider) { OnLogin(success, message, provider); });
        onLogout_ = login->OnLogout().Subscribe(
            [this](bool success, const std::string& message, kl::Providers provider) { OnLogout(success, message, provider); });
    } else {
        kl::KLDebug::LogWarning("[FacebookClient] No login module: social login is off");
    }
    PreFetch();
}

FacebookClient::~FacebookClient() { Dispose(); }

void FacebookClient::Dispose() {
    onLogin_.Unsubscribe();
    onLogout_.Unsubscribe();
}

async::Promise<void> FacebookClient::Login() { return Start(pendingLogin_, &kl::IKLLogin::Login); }

async::Promise<void> FacebookClient::Logout() { return Start(pendingLogout_, &kl::IKLLogin::Logout); }

bool FacebookClient::IsLoggedIn() {
    kl::IKLLogin* login = kl::KLApp::Login();
    return login != nullptr && login->IsLoggedIntoSocial();
}

std::shared_ptr<const kl::ISocialNetwork::FriendList> FacebookClient::GetAllFriends() {
    kl::ISocialNetwork* social = kl::KLApp::Social();
    if (social == nullptr || !social->IsAvailable()) return nullptr;
    std::shared_ptr<const kl::ISocialNetwork::FriendList> friends;
    social->GetFriends([&friends](std::shared_ptr<const kl::ISocialNetwork::FriendList> list) { friends = std::move(list); });
    return friends;
}

void FacebookClient::OnLogin(bool success, const std::string& message, kl::Providers provider) {
    // Another provider's result leaves the promise pending, yet it still triggers the pre-fetch
    // and the signal below, which carries the provider for listeners to filter on.
    if (provider == kl::Providers::Facebook) Settle(pendingLogin_, success, message);
    PreFetch();
    if (signalDispatcher_) signalDispatcher_->Dispatch(FacebookLogin(success, MessageOf(message), provider));
}

void FacebookClient::OnLogout(bool success, const std::string& message, kl::Providers provider) {
    if (provider == kl::Providers::Facebook) Settle(pendingLogout_, success, message);
    if (signalDispatcher_) signalDispatcher_->Dispatch(FacebookLogout(success, MessageOf(message), provider));
}

void FacebookClient::PreFetch() {
    // Called after failed logins too, so the session itself decides here, not the result's success
    // flag.
    if (!IsLoggedIn()) return;
    kl::ISocialNetwork* social = kl::KLApp::Social();
    if (social == nullptr || !social->IsAvailable()) {
        kl::KLDebug::LogError(PREFETCH_ERROR);
        return;
    }
    social->FetchFriends(nullptr);
    social->FetchSocialRequests(nullptr);
}

}  // namespace game
