/*
 * Runs sign-in, sign-out and the Graph reads of the social network, turning the SDK's answers into
 * a user, a friends list and a map of requests. Login fetches the profile of "me" before it
 * reports success; Logout waits for the SDK to drop the session, then gets the friends through
 * GetFriends for its analytics event. The sign-in state is asked of the SDK each time, so the
 * state kept here is the two cached results, which are replaced whole and not edited. The SDK
 * callbacks that capture this also capture a lifetime token, which must be checked before a member
 * is touched.
 */
#include "accounts/KLSocial.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "frame/Extensions.h"
#include "frame/KLTimer.h"
#include "frame/Utils.h"
#include "platform/sdk/facebook/FacebookGraph.h"
#include "platform/sdk/facebook/FacebookLogin.h"

namespace kl {
namespace {

constexpr const char* NOT_INITIALIZED = "Facebook not Initialized";
constexpr const char* LOGGED_OUT = "Logged out successfully";
constexpr const char* LOGOUT_TIMED_OUT = "Facebook logout did not finish in time";
// With "me" for {0} this becomes "/me?fields=id,name,picture.fields(url)". The id lands in the
// path unescaped, which is why FetchUserData checks it first.
constexpr const char* USER_FIELDS = "/{0}?fields=id,name,picture.fields(url)";
// The edge names asked for here and in the next query, "friends" and "apprequests", are the keys
// passed to DataArray; change them together, or the answers read as empty.
constexpr const char* FRIENDS_QUERY = "/me?fields=friends.fields(id,name,picture)";
constexpr const char* REQUESTS_QUERY =
    "me?fields=apprequests.fields(action_type,object,message,data,id,from.fields(id,name,picture),"
    "to.fields(id,name,picture.fields(url)),created_time)";

// An empty text counts the same as a missing one.
bool HasText(const std::optional<std::string>& text) { return text && !text->empty(); }

// The token was refused: expired, revoked or never valid. Anything else (no answer, a fault of
// the service, throttling) says nothing about the sign-in.
bool IsAuthenticationFailure(const sdk::facebook::GraphResult& result) { return result.httpStatus == 401; }

// Finds answer[edge]["data"]. When a level is missing or has the wrong type the result is a shared
// null value, which a range-for walks zero times, so callers need no check of their own. The
// reference otherwise points into the answer, which must outlive the loop.
const nlohmann::json& DataArray(const nlohmann::json& answer, const char* edge) {
    static const nlohmann::json none;
    if (!answer.is_object()) return none;
    auto found = answer.find(edge);
    if (found == answer.end() || !found->is_object()) return none;
    auto data = found->find("data");
    return data == found->end() || !data->is_array() ? none : *data;
}

}  // namespace

const std::vector<std::string>& KLSocial::ReadPermissions() {
    static const std::vector<std::string> permissions{"public_profile", "email", "user_friends"};
    return permissions;
}

// The initialisers read the parameters, not the members of the same name. The functions inside
// services may be left empty; each is tested where it is used.
KLSocial::KLSocial(std::shared_ptr<ISocialAnalytics> socialAnalytics, KLSocialServices services)
    : socialAnalytics(Extensions::ThrowIfNull(std::move(socialAnalytics), "socialAnalytics")), services(std::move(services)) {}

// Keeps '/', '?', '&' and the like out of a Graph path: "123_456" passes, "12/34" and "" do not.
// The ranges are plain ASCII and so independent of the locale. "me" passes as well, so a caller
// that must not address the player has to exclude it, as DeleteIds does.
bool KLSocial::IsGraphId(std::string_view id) {
    if (id.empty() || id.size() > 128) return false;
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

// The ids "12" and "34" give [ "12", "34" ]; no ids give the brackets with two spaces between
// them. The JSON library does the quoting and by default throws on text that is not valid UTF-8;
// DeleteIds lets only ASCII ids get this far.
std::string KLSocial::IdsJson(const std::vector<std::string>& ids) {
    std::string text = "[ ";
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) text += ", ";
        text += nlohmann::json(ids[i]).dump();
    }
    return text + " ]";
}

bool KLSocial::IsLoggedIn() { return sdk::facebook::FacebookLogin::IsLoggedIn(); }

// The connection is checked only when the player is signed in.
bool KLSocial::IsAvailable() { return IsLoggedIn() && Utils::CheckInternetConnection(); }

// Two calls in a row: the SDK's sign-in, then the profile of "me". The callback gets true only
// with a complete user, so a sign-in whose profile fetch fails is reported as failed although the
// SDK may already hold a session; undoing that session is left to the caller.
void KLSocial::Login(SocialLoginCallback callback) {
    // Without an sdkInitialized function the SDK is taken as ready.
    if (services.sdkInitialized && !services.sdkInitialized()) {
        // Never success without a user, whatever the SDK's flag says.
        if (callback) callback(false, nullptr, NOT_INITIALIZED);
        return;
    }
    async::LifetimeToken alive = lifetime.Token();
    sdk::facebook::FacebookLogin::LogInWithReadPermissions(
        ReadPermissions(), [this, alive, callback](const sdk::facebook::LoginResult& result) {
            if (!alive.IsAlive()) return;
            // An empty error text counts as no error. Past the next check the text is therefore
            // empty, and the later failures hand the caller false with an empty message.
            std::string error = result.error.value_or("");
            if (!error.empty()) {
                Extensions::LogError(this, "Failed to login with Facebook: {0}", error);
                if (callback) callback(false, nullptr, error);
                return;
            }
            // A cancelled login has no token of its own, whatever session the SDK still holds.
            if (result.cancelled || !result.accessToken) {
                Extensions::LogError(this, "Failed to fetch user data from Facebook.");
                if (callback) callback(false, nullptr, error);
                return;
            }
            // Copied because result is only a reference for the length of this callback, while the
            // token is needed when the profile arrives.
            sdk::facebook::AccessToken token = *result.accessToken;
            FetchUserData("me", [this, alive, callback, token, error](std::shared_ptr<KLSocialUser> user) {
                if (!alive.IsAlive()) return;
                if (!user) {
                    Extensions::LogError(this, "Failed to fetch user data from Facebook.");
                    if (callback) callback(false, nullptr, error);
                    return;
                }
                // Id, picture and name come from the profile; the token text and UserId come from
                // the token.
                auto loginUser =
                    std::make_shared<KLLoginUser>(user->Id(), user->PictureUrl(), user->Name(), token.tokenString, token.userId);
                Extensions::Log(this, "Facebook user Id: {0}", token.userId);
                if (callback) callback(true, loginUser, error);
            });
        });
}

// LogOut returns nothing to go by, so the end of the session is seen by polling IsLoggedIn for at
// most LOGOUT_TIMEOUT_SECONDS. The module's end also stops the wait, so the condition does not
// touch this after that.
void KLSocial::Logout(SocialLogoutCallback callback) {
    sdk::facebook::FacebookLogin::LogOut();
    async::LifetimeToken alive = lifetime.Token();
    KLTimer::RunWhenConditionOrTimeout(
        [this, alive] { return !alive.IsAlive() || !IsLoggedIn(); },
        [this, alive, callback] {
            if (!alive.IsAlive()) return;
            // The action runs both when the condition holds and when time is up; still being
            // signed in tells that it was the timeout. The caches are kept in that case, since the
            // session goes on.
            if (IsLoggedIn()) {
                Extensions::LogError(this, LOGOUT_TIMED_OUT);
                if (callback) callback(false, LOGOUT_TIMED_OUT);
                return;
            }
            // A cached list is used at once; otherwise a fetch is tried. If that fails, friends is
            // null and the logout still counts as done.
            GetFriends([this, alive, callback](std::shared_ptr<const FriendList> friends) {
                if (!alive.IsAlive()) return;
                std::shared_ptr<const KLLoginUser> user = services.loggedUser ? services.loggedUser() : nullptr;
                // Logged before the callback, so the signed-in user is read before the caller
                // learns of the logout and can react to it.
                socialAnalytics->LogFacebookLogin(FacebookLoginAction::LogOut, user.get(), friends.get());
                if (callback) callback(true, LOGGED_OUT);
                cachedFriends = nullptr;
                cachedRequests = nullptr;
            });
        },
        LOGOUT_TIMEOUT_SECONDS);
}

void KLSocial::FetchAppConnectionStatus(FetchAppConnectionStatusCallback callback) {
    // Signed out means not connected, with no request sent. The answer goes through the timer with
    // zero delay instead of being given inside this call.
    if (!IsLoggedIn()) {
        KLTimer::RunWithDelay(
            0.f,
            [callback] {
                if (callback) callback(false, "");
            },
            1);
        return;
    }
    async::LifetimeToken alive = lifetime.Token();
    sdk::facebook::FacebookGraph::API(
        "/me?fields=id", sdk::facebook::HttpMethod::GET, [alive, callback](const sdk::facebook::GraphResult& result) {
            if (!alive.IsAlive()) return;
            // Only an error text together with a body and status 401 means the app was
            // disconnected. Status 500 with an error leaves this true, and so does an error with
            // an empty body, so a bad network does not sign the player out.
            bool stillConnected = !HasText(result.error) || !HasText(result.rawResult) || !IsAuthenticationFailure(result);
            if (callback) callback(stillConnected, result.error.value_or(""));
        });
}

// Hands over null on failure: a refused id, an error, a cancelled call or an answer that is not a
// JSON object. Being signed out only logs a warning; the request is still sent and the network
// decides.
void KLSocial::FetchUserData(const std::string& userId, UserCallback callback) {
    if (userId != "me" && !IsGraphId(userId)) {
        Extensions::LogError(this, "Error fetching user data: {0}. {1}", "not a user id", "");
        if (callback) callback(nullptr);
        return;
    }
    if (!IsLoggedIn()) Extensions::LogWarning(this, "Not logged in Facebook to fetch user data");
    async::LifetimeToken alive = lifetime.Token();
    sdk::facebook::FacebookGraph::API(Extensions::FormatInvariant(USER_FIELDS, userId), sdk::facebook::HttpMethod::GET,
                                      [this, alive, callback](const sdk::facebook::GraphResult& result) {
                                          if (!alive.IsAlive()) return;
                                          std::shared_ptr<KLSocialUser> user;
                                          if (HasText(result.error) || result.cancelled) {
                                              Extensions::LogError(this, "Error fetching user data: {0}. {1}",
                                                                   result.error.value_or(""), result.rawResult.value_or(""));
                                          } else {
                                              // With exceptions switched off, unreadable or empty
                                              // text gives a discarded value, for which is_object
                                              // is false. The other fetches parse the same way.
                                              auto json = nlohmann::json::parse(result.rawResult.value_or(""), nullptr, false);
                                              if (json.is_object()) {
                                                  user = std::make_shared<KLSocialUser>(KLSocialUser::FromGraph(json));
                                              } else {
                                                  Extensions::LogError(this, "Error fetching user data: {0}. {1}",
                                                                       "unreadable answer", "");
                                              }
                                          }
                                          if (callback) callback(user);
                                      });
}

// The callback gets null after a failure or a cancelled call and an empty list when no friends
// were returned, so the two can be told apart.
void KLSocial::FetchFriends(FriendsCallback callback) {
    async::LifetimeToken alive = lifetime.Token();
    sdk::facebook::FacebookGraph::API(
        FRIENDS_QUERY, sdk::facebook::HttpMethod::GET, [this, alive, callback](const sdk::facebook::GraphResult& result) {
            if (!alive.IsAlive()) return;
            // Cleared when the answer arrives, not when the fetch starts: until then readers still
            // see the previous list, and a failed fetch leaves none.
            cachedFriends = nullptr;
            if (result.error || result.cancelled) {
                if (result.error) Extensions::LogError(this, "Error fetching friends: {0}", *result.error);
            } else {
                auto json = nlohmann::json::parse(result.rawResult.value_or(""), nullptr, false);
                if (!json.is_object()) {
                    Extensions::LogError(this, "Error fetching friends: {0}", "unreadable answer");
                } else {
                    auto friends = std::make_shared<FriendList>();
                    for (const auto& user : DataArray(json, "friends")) friends->push_back(KLSocialUser::FromGraph(user));
                    cachedFriends = friends;
                    // Set only after a readable answer, so a failed fetch does not report "0"
                    // friends.
                    if (IUserPropertyManager* properties = services.userProperties ? services.userProperties() : nullptr) {
                        properties->SetUserProperty("fb_friends_in_app", std::to_string(friends->size()));
                    }
                }
            }
            if (callback) callback(cachedFriends);
        });
}

// An empty cached list is still a list and is served without a new fetch; only null leads to one.
// Without a callback nothing is fetched.
void KLSocial::GetFriends(FriendsCallback callback) {
    if (!callback) return;
    if (cachedFriends) {
        callback(cachedFriends);
        return;
    }
    FetchFriends(std::move(callback));
}

// Sorts the received requests by type into a new map. Callers holding the previous map keep it
// unchanged, since the shared pointer is swapped.
void KLSocial::FetchSocialRequests(RequestsCallback callback) {
    async::LifetimeToken alive = lifetime.Token();
    sdk::facebook::FacebookGraph::API(
        REQUESTS_QUERY, sdk::facebook::HttpMethod::GET, [this, alive, callback](const sdk::facebook::GraphResult& result) {
            if (!alive.IsAlive()) return;
            cachedRequests = nullptr;
            if (!result.error && !result.cancelled) {
                auto json = nlohmann::json::parse(result.rawResult.value_or(""), nullptr, false);
                if (!json.is_object()) {
                    Extensions::LogError(this, "error fetching social requests: {0}", "unreadable answer");
                } else {
                    auto requests = std::make_shared<RequestMap>();
                    // Every type gets its list up front, so a reader finds an empty list and not a
                    // missing key. The one for OTHER stays empty, because such requests are
                    // deleted below.
                    for (auto type : {KLSocialRequest::RequestType::ASKFOR, KLSocialRequest::RequestType::SEND,
                                      KLSocialRequest::RequestType::INVITE, KLSocialRequest::RequestType::OTHER}) {
                        (*requests)[type];
                    }
                    for (const auto& element : DataArray(json, "apprequests")) {
                        KLSocialRequest request = KLSocialRequest::FromGraph(element);
                        if (!request.from().Id() || request.requestType() == KLSocialRequest::RequestType::OTHER) {
                            // Requests the game cannot answer are removed from the network for good.
                            Extensions::Log(this, "Deleting app request {0} ({1})", request.requestId().value_or(""),
                                            request.from().Id() ? "no known type" : "no sender");
                            // Not waited for: the null callback drops the outcome, and a request
                            // without a usable id is refused by DeleteIds with a log line only.
                            DeleteRequest(request, nullptr);
                            continue;
                        }
                        (*requests)[request.requestType()].push_back(std::move(request));
                    }
                    cachedRequests = requests;
                }
            } else if (result.error) {
                Extensions::LogError(this, "error fetching social requests: {0}", *result.error);
            }
            if (callback) callback(cachedRequests);
        });
}

// Lists already handed out stay valid for their holders through the shared pointer.
void KLSocial::Shutdown() {
    cachedFriends = nullptr;
    cachedRequests = nullptr;
}

}  // namespace kl
