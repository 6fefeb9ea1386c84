#pragma once
// The game's thin layer over the login module (KLApp::Login) for the social network: login and
// logout as promises, their results announced as signals.
//
// At most one login and one logout are pending: asking again while one is pending returns the
// same promise without starting another attempt. Only a result of the social network's provider
// settles a pending promise (an anonymous login run through the same module at the same time
// must not). The client unsubscribes from the login module when disposed or destroyed, so a
// client replaced after a restart hears nothing more. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/ISocialNetwork.h"
#include "accounts/Providers.h"
#include "frame/SignalDispatcher.h"
#include "platform/async/Event.h"
#include "platform/async/Promise.h"

namespace game {

class FacebookClient {
public:
    static constexpr const char* PREFETCH_ERROR = "FacebookManager: KLSocial not available! Could not pre-fetch data!";

    // Subscribes to the login module's results and pre-fetches friends and requests when signed in.
    explicit FacebookClient(std::shared_ptr<kl::ISignalDispatcher> signalDispatcher);
    ~FacebookClient();
    FacebookClient(const FacebookClient&) = delete;
    FacebookClient& operator=(const FacebookClient&) = delete;

    async::Promise<void> Login();
    async::Promise<void> Logout();
    bool IsLoggedIn();
    // The friends handed to the callback during the call while the social network is
    // available; null otherwise.
    std::shared_ptr<const kl::ISocialNetwork::FriendList> GetAllFriends();

    // Unsubscribes from the login module; later results reach nothing. Idempotent.
    void Dispose();

private:
    void OnLogin(bool success, const std::string& message, kl::Providers provider);
    void OnLogout(bool success, const std::string& message, kl::Providers provider);
    void PreFetch();

    std::shared_ptr<kl::ISignalDispatcher> signalDispatcher_;
    async::Promise<void> pendingLogin_ = nullptr;
    async::Promise<void> pendingLogout_ = nullptr;
    async::ScopedSubscription onLogin_;
    async::ScopedSubscription onLogout_;
};

}  // namespace game
