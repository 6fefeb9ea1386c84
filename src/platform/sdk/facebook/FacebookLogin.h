#pragma once
// Login with read permissions and logout of the social-network stand-in. The login dialog of the
// real SDK is a replaceable function: it names the test user of the local service who signs in
// (or closes, cancelled). Main-thread only; results reach the callback on the main thread at the
// end of a later frame.
//
//   FacebookLogin::SetLoginDialog(FacebookLogin::FixedUserDialog("100001"));
//   FacebookLogin::LogInWithReadPermissions({"public_profile"}, [](const LoginResult& r) {...});

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdk/facebook/FacebookResults.h"

namespace sdk::facebook {

struct LoginDialogAnswer {
    bool cancelled = false;
    std::string userId;
    // Only for test users that have one; never logged.
    std::string password;
};

class FacebookLogin {
public:
    using LoginCallback = std::function<void(const LoginResult&)>;
    using LoginDialog =
        std::function<void(const std::vector<std::string>& permissions, std::function<void(LoginDialogAnswer)> answer)>;

    static constexpr int TIMEOUT_SECONDS = 30;

    static void LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginCallback callback);
    // Forgets the token at once and revokes it on the service (not waited for).
    static void LogOut();
    // A token is stored and has not expired.
    static bool IsLoggedIn();
    static std::optional<AccessToken> CurrentAccessToken();

    // Null goes back to the default dialog: the user named by "--social-user ID" (with
    // "--social-password P") on the command line, else the first test user the service lists.
    static void SetLoginDialog(LoginDialog dialog);
    static LoginDialog FixedUserDialog(std::string userId, std::string password = {});
    static LoginDialog CancellingDialog();
};

}  // namespace sdk::facebook
