#pragma once
// The one place where the game asks for a login or a logout: the social network (then the
// cross-app and the game user that belong to this person), or an anonymous game user bound to
// the installation. Every attempt ends with its callback and an event carrying the same three
// values. Main thread only: callbacks and events run there.

#include <functional>
#include <memory>
#include <string>

#include "accounts/KLLoginUser.h"
#include "accounts/Providers.h"
#include "platform/async/Event.h"

namespace kl {

// (success, message, provider)
using IKLLoginResult = std::function<void(bool success, const std::string& message, Providers provider)>;
using KLLoginEvent = async::Event<bool, const std::string&, Providers>;

class IKLLogin {
public:
    virtual ~IKLLogin() = default;

    // The signed-in social user with its access token; null when none.
    virtual std::shared_ptr<const KLLoginUser> LoggedUser() const = 0;
    // Raised at the end of every login attempt, and of every logout attempt.
    virtual KLLoginEvent& OnLogin() = 0;
    virtual KLLoginEvent& OnLogout() = 0;
    // The callback may be null. Attempts run one at a time, in the order asked.
    virtual void Login(IKLLoginResult callback, Providers provider) = 0;
    virtual void Logout(IKLLoginResult callback, Providers provider) = 0;
    virtual bool IsLoggedIntoSocial() = 0;
};

}  // namespace kl
