/*
 * Runs a login as a chain: a dialog names the user, SignIn posts that user to the service and
 * stores the returned token in FacebookSession, and DeliverLogin passes the result on to the
 * callback. The replaceable dialog is the only state kept here, under its own mutex; the token
 * belongs to the session, which the login queries ask. Logout clears that token first and then
 * tells the service.
 */
#include "platform/sdk/facebook/FacebookLogin.h"

#include <memory>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/Application.h"
#include "platform/engine/Time.h"
#include "platform/engine/http/HttpRequest.h"
#include "platform/sdk/facebook/FB.h"
#include "platform/sdk/facebook/FacebookGraph.h"
#include "platform/sdk/facebook/FacebookSession.h"

namespace sdk::facebook {
namespace {

std::mutex g_dialogMutex;
FacebookLogin::LoginDialog g_dialog;

// The first match wins. The bound i + 1 leaves out the last argument, so a name with nothing after
// it counts as missing instead of reading past the end.
std::optional<std::string> CommandLineValue(const std::string& name) {
    auto args = engine::Application::GetCommandLineArgs();
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == name) return args[i + 1];
    }
    return std::nullopt;
}

void DefaultDialog(const std::vector<std::string>&, std::function<void(LoginDialogAnswer)> answer) {
    if (auto user = CommandLineValue("--social-user")) {
        answer(LoginDialogAnswer{false, *user, CommandLineValue("--social-password").value_or("")});
        return;
    }
    auto request = engine::HttpRequest::Get(FacebookSession::ServiceAddress() + "/social/v1/users");
    request->SetTimeout(FacebookLogin::TIMEOUT_SECONDS);
    request->Send([answer = std::move(answer)](engine::HttpRequest& done) {
        // A failed request is parsed as empty text, which gives a discarded value and so the same
        // cancelled answer as an empty user list.
        auto json = nlohmann::json::parse(done.HasError() ? std::string() : done.Text(), nullptr, false);
        if (json.is_object() && json.contains("data") && json["data"].is_array() && !json["data"].empty() &&
            json["data"][0].is_object() && json["data"][0].contains("id") && json["data"][0]["id"].is_string()) {
            answer(LoginDialogAnswer{false, json["data"][0]["id"].get<std::string>(), {}});
        } else {
            // Nobody to sign in as: the player closes the dialog.
            answer(LoginDialogAnswer{true, {}, {}});
        }
    });
}

void DeliverLogin(const FacebookLogin::LoginCallback& callback, LoginResult result) {
    FacebookSession::Deliver([callback, result = std::move(result)] {
        if (callback) callback(result);
    });
}

// A missing key or one that holds no array gives an empty list, and entries that are not strings
// are skipped, so odd permission lists do not fail a login.
std::vector<std::string> Strings(const nlohmann::json& json, const char* key) {
    std::vector<std::string> out;
    if (json.contains(key) && json[key].is_array()) {
        for (const auto& v : json[key]) {
            if (v.is_string()) out.push_back(v.get<std::string>());
        }
    }
    return out;
}

void SignIn(const std::vector<std::string>& permissions, const LoginDialogAnswer& answer, FacebookLogin::LoginCallback callback) {
    nlohmann::json body = {{"userId", answer.userId}, {"permissions", permissions}};
    if (!answer.password.empty()) body["password"] = answer.password;
    auto request = engine::HttpRequest::Post(FacebookSession::ServiceAddress() + "/social/v1/login", body.dump());
    request->SetRequestHeader("Content-Type", "application/json");
    request->SetRequestHeader("Accept", "application/json");
    request->SetTimeout(FacebookLogin::TIMEOUT_SECONDS);
    request->Send([callback = std::move(callback)](engine::HttpRequest& done) {
        LoginResult result;
        FacebookGraph::FillResult(done, result);
        // The answer holds the token: it never goes into the result's raw text.
        result.rawResult.reset();
        if (!result.error) {
            // Reads the text from the request again, because rawResult has just been cleared.
            auto json = nlohmann::json::parse(done.Text(), nullptr, false);
            // All three fields must be present with the right type. An expiresIn of "3600" in
            // quotes or 3600.5 fails the login, and no token is stored.
            if (json.is_object() && json.contains("accessToken") && json["accessToken"].is_string() && json.contains("userId") &&
                json["userId"].is_string() && json.contains("expiresIn") && json["expiresIn"].is_number_integer()) {
                AccessToken token;
                token.tokenString = json["accessToken"].get<std::string>();
                token.userId = json["userId"].get<std::string>();
                // Turns a lifetime into a point in time: 3600 received at 12:00 UTC expires at
                // 13:00 UTC.
                token.expirationTime = engine::Time::UtcNow() + std::chrono::seconds(json["expiresIn"].get<int64_t>());
                token.permissions = Strings(json, "grantedPermissions");
                token.declinedPermissions = Strings(json, "declinedPermissions");
                // Must come before the move on the next line, which empties the token. It also
                // comes before delivery, so the callback can already find the token in the
                // session.
                FacebookSession::SetAccessToken(token);
                result.accessToken = std::move(token);
            } else {
                result.error = "unreadable login answer";
            }
        }
        DeliverLogin(callback, std::move(result));
    });
}

}  // namespace

void FacebookLogin::LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginCallback callback) {
    std::string list;
    for (const auto& p : permissions) list += (list.empty() ? "" : ",") + p;
    FB::CallLog().Record("LogInWithReadPermissions", {{"permissions", list}});
    LoginDialog dialog;
    {
        std::lock_guard lock(g_dialogMutex);
        // Copied so that the dialog runs without the lock and may call SetLoginDialog itself.
        dialog = g_dialog;
    }
    if (!dialog) dialog = DefaultDialog;
    // Shared by the copies of the answer function, so a second answer from the dialog is ignored
    // and cannot start another sign-in.
    auto answered = std::make_shared<bool>(false);
    dialog(permissions, [permissions, callback, answered](LoginDialogAnswer answer) {
        if (*answered) return;
        *answered = true;
        // An empty user id counts as closing the dialog, so SignIn is not called without a user.
        if (answer.cancelled || answer.userId.empty()) {
            LoginResult result;
            result.cancelled = true;
            DeliverLogin(callback, std::move(result));
            return;
        }
        SignIn(permissions, answer, callback);
    });
}

void FacebookLogin::LogOut() {
    FB::CallLog().Record("LogOut");
    // Taken before the session is cleared, since the logout request still needs the token for its
    // Authorization header.
    auto token = FacebookSession::CurrentAccessToken();
    FacebookSession::SetAccessToken(std::nullopt);
    // Without a token there is nothing to revoke, and without an address nowhere to send it; the
    // local logout is already done.
    if (!token || FacebookSession::ServiceAddress().empty()) return;
    auto request = engine::HttpRequest::Post(FacebookSession::ServiceAddress() + "/social/v1/logout", "{}");
    request->SetRequestHeader("Authorization", "Bearer " + token->tokenString);
    request->SetRequestHeader("Content-Type", "application/json");
    request->SetTimeout(TIMEOUT_SECONDS);
    request->Send();
}

bool FacebookLogin::IsLoggedIn() { return FacebookSession::HasValidToken(); }

std::optional<AccessToken> FacebookLogin::CurrentAccessToken() { return FacebookSession::CurrentAccessToken(); }

void FacebookLogin::SetLoginDialog(LoginDialog dialog) {
    std::lock_guard lock(g_dialogMutex);
    g_dialog = std::move(dialog);
}

// The dialog owns its copies of both strings and does not move them out, so it can serve repeated
// logins. It answers inside the call.
FacebookLogin::LoginDialog FacebookLogin::FixedUserDialog(std::string userId, std::string password) {
    return [userId = std::move(userId), password = std::move(password)](const std::vector<std::string>&,
                                                                        std::function<void(LoginDialogAnswer)> answer) {
        answer(LoginDialogAnswer{false, userId, password});
    };
}

FacebookLogin::LoginDialog FacebookLogin::CancellingDialog() {
    return [](const std::vector<std::string>&, std::function<void(LoginDialogAnswer)> answer) {
        answer(LoginDialogAnswer{true, {}, {}});
    };
}

namespace {

// Null brings the default dialog back, because LogInWithReadPermissions falls back to it when none
// is set.
void ForgetFacebookLogin() { FacebookLogin::SetLoginDialog(nullptr); }

// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_FACEBOOKLOGIN{"FacebookLogin", ForgetFacebookLogin};

}  // namespace

}  // namespace sdk::facebook
