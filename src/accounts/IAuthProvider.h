#pragma once
// The signed-in identities of the player and their identity tokens.
//
// The game user belongs to the game's own identity project; every installation has one (at
// first anonymous). The cross-app user belongs to the studio's shared project and exists only
// while the player is signed in through the social network.
//
// Threads: calls start on the main thread. Login promises resolve, and LoggedIntoGameAuth is
// raised, on the main thread; a rejection may arrive on a worker thread. Token callbacks run on a
// worker thread when a token was asked of the identity service, and inside the call when nobody
// is signed in. The user-id getters are safe from any thread.

#include <optional>
#include <string>

#include "accounts/KLAuthResult.h"
#include "accounts/Providers.h"
#include "platform/async/Event.h"
#include "platform/async/Promise.h"

namespace kl {

class IAuthProvider {
public:
    virtual ~IAuthProvider() = default;

    // Raised after a game user signed in (either login).
    virtual async::Event<>& LoggedIntoGameAuth() = 0;
    // Raised by every LogoutGameUser, whether a user was signed in or not.
    virtual async::Event<>& LoggedOffFromGameAuth() = 0;

    virtual void LogoutGameUser() = 0;
    virtual void LogoutCrossUser() = 0;
    // A new anonymous game user bound to the installation; refused while the game user is
    // already anonymous.
    virtual async::Promise<void> LoginWithInstallation() = 0;
    // True when a game user is signed in and is anonymous.
    virtual bool IsAnonymous() const = 0;
    // Exchanges the social network's access token for the cross-app user, then signs in the
    // game user that belongs to this person.
    virtual async::Promise<void> LoginWithFacebook(const std::string& facebookAccessToken, const std::string& facebookUserId) = 0;
    // The game user's id; empty when nobody is signed in.
    virtual std::string GetGameUserId() const = 0;
    // The cross-app user's id; nullopt (not empty text) when nobody is signed in.
    virtual std::optional<std::string> GetServerUserId() const = 0;
    virtual void GetGameIdToken(IKLAuthResult callback, Providers provider) = 0;
    virtual void GetCrossAppIdToken(IKLAuthResult callback, Providers provider) = 0;
};

}  // namespace kl
