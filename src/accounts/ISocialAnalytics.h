#pragma once
// The social network's analytics: the login and logout event and one event per gift transaction.

#include <memory>
#include <string>
#include <vector>

namespace kl {

class KLLoginUser;
class KLSocialUser;

// Written into events by their names in lower case ("accept", "ask", ...).
enum class FacebookTransaction { Accept = 0, Ask = 1, Claim = 2, Invite = 3, Send = 4 };
enum class FacebookLoginAction { LogIn = 0, LogOut = 1 };

// "accept", "ask", "claim", "invite", "send"; "login", "logout".
std::string ToString(FacebookTransaction transaction);
std::string ToString(FacebookLoginAction action);

class ISocialAnalytics {
public:
    virtual ~ISocialAnalytics() = default;
    // "kl_facebook_login". Without a user only the action is sent; the friends count only with
    // a user and a friends list.
    virtual void LogFacebookLogin(FacebookLoginAction action, const KLLoginUser* loggedUser,
                                  const std::vector<KLSocialUser>* friends) = 0;
    // "kl_facebook_transaction"; "fb_to_id" only for a recipient id that is not empty.
    virtual void LogFacebookTransaction(FacebookTransaction transaction, const std::string& fromId, const std::string& toId,
                                        const std::string& productName) = 0;
};

}  // namespace kl
