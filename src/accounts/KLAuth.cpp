/*
 * Signs the player in to two identity projects, the game's own and the studio's shared one, and
 * hands out their tokens. The installation login is one anonymous sign-in followed by a token
 * request. The social login is a chain of server calls: the lookup (A) and the social token
 * exchange (B) start together, and the game login (C) goes out once the cross-app token is there
 * and A has ended. The chain's state travels in a shared FacebookChain from callback to callback,
 * across worker threads and the main thread. Callbacks that need the module hold it weakly, and
 * Initialize has to run before either login.
 */
#include "accounts/KLAuth.h"

#include <exception>
#include <functional>
#include <utility>

#include <nlohmann/json.hpp>

#include "accounts/KLAuthConsts.h"
#include "frame/BuildConfig.h"
#include "frame/Extensions.h"
#include "frame/ExtensionsPromise.h"
#include "frame/KLDebug.h"
#include "frame/WebRequests.h"
#include "platform/async/MainThreadDispatcher.h"
#include "platform/engine/Application.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/http/HttpRequest.h"

namespace kl {

using firebase::auth::FirebaseAuth;
using firebase::auth::FirebaseUser;
using UserPtr = std::shared_ptr<FirebaseUser>;

namespace {

constexpr const char* TAG = "[KLAuth] ";

constexpr const char* TOKEN_REQUEST_START = "Trying to get the user token from Firebase Server project.";
constexpr const char* TOKEN_REQUEST_DONE = "The user token was obtained from Firebase Server project.";
// FormatInvariant fills {0} and {1} by position, so the order of the arguments at the call belongs
// to the text.
constexpr const char* TOKEN_REQUEST_FAILED = "[{0} User Token] Get User token failed. Error: {1}";

constexpr const char* ANONYMOUS_SIGNED_IN = "Anonymous sign in successful. User Id: {0}";

constexpr const char* LOOKUP_FAILED = "Error in get the game user id trough facebook user id. Error {0}";
constexpr const char* LOOKUP_DONE = "Get the current game user id from KL server finished successfully.";

constexpr const char* FACEBOOK_LOGIN_FAILED = "Login with Facebook on KL Server failure. Error: {0} Detail: {1}.";
constexpr const char* FACEBOOK_LOGIN_EMPTY = "Login with Facebook on KL Server failure. The response body is empty.";
constexpr const char* FACEBOOK_LOGIN_DONE = "Login with Facebook on KL Server successful.";
constexpr const char* CROSS_SIGN_IN_FAILED =
    "Login with server custom token on (KL-Server ou KL-Server-Firebase-Project) failed. Error: {0}";
constexpr const char* CROSS_SIGN_IN_DONE =
    "Login with server custom token on (KL-Server ou KL-Server-Firebase-Project) successful. User Id: {0}";
constexpr const char* CROSS_TOKEN_CALLBACK = "Callback get user token";
constexpr const char* CROSS_TOKEN_FAILED =
    "Get the user token from (KL-Server ou KL-Server-Firebase-Project) failure. Error: {0}";
constexpr const char* CROSS_TOKEN_DONE = "Got the user token from (KL-Server ou KL-Server-Firebase-Project).";
constexpr const char* GAME_TOKEN_FAILED = "Error in get the game user token. Error: {0}";
constexpr const char* GAME_LOGIN_FAILED = "Login with Firebase Game Project on KL Server failure. Error: {0} Detail: {1}.";
constexpr const char* GAME_LOGIN_EMPTY = "Login with Firebase Game Project on KL Server failure.\nThe response body is empty.";
constexpr const char* GAME_LOGIN_DONE = "Login with Firebase Game Project on KL Server successful.";
constexpr const char* GAME_SIGN_IN_FAILED = "Login with Firebase Game Project failed\n Error: {0}";
constexpr const char* GAME_SIGN_IN_DONE = "Login with Firebase Game Project successful. UserId: {0}";
// The reason a login is rejected with when a step finds that its weak reference to the module no
// longer locks.
constexpr const char* MODULE_GONE = "The authentication module was shut down during the login.";
constexpr const char* NOT_INITIALIZED = "The authentication module is not initialized.";

// Texts are formatted before they are logged, so braces in values are never read as a format.
void Info(const std::string& text) { KLDebug::Log(TAG + text); }
void Error(const std::string& text) { KLDebug::LogError(TAG + text); }

// The callback runs exactly once; whatever it throws is logged and goes no further.
void Deliver(const IKLAuthResult& callback, const KLAuthResult& result) {
    if (!callback) return;
    // Token callbacks mostly run inside a task continuation on a worker thread, where no caller
    // could handle an exception. The bare catch also takes types that do not derive from
    // std::exception.
    try {
        callback(result);
    } catch (...) {
        Error("The token callback failed: " + engine::ExceptionText(std::current_exception()));
    }
}

// The status test of B and C: no transport or HTTP error and a status from 200 to 299.
bool Succeeded(const engine::HttpRequest& request) {
    // The range is tested besides HasError: a 304 without a transport error still fails here. A
    // 204 passes, but then fails in ReadCustomToken for want of a body.
    return !WebRequests::HasError(request) && request.ResponseCode() >= 200 && request.ResponseCode() <= 299;
}

// The member "token" of a JSON body; nothing for a body that is not JSON or has no token text.
std::optional<std::string> ReadCustomToken(const std::string& body) {
    // With the last argument false a syntax error yields a discarded value instead of an
    // exception, so a broken body ends in nullopt like a missing token.
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    auto token = json.find("token");
    // An empty token counts as none, so no sign-in is tried with it.
    if (token == json.end() || !token->is_string() || token->get<std::string>().empty()) return std::nullopt;
    return token->get<std::string>();
}

// Before Initialize the instance is null, which reads as nobody signed in. The shared pointer
// keeps the user object alive for the caller even if a sign-out follows on another thread.
UserPtr CurrentUserOf(FirebaseAuth* auth) { return auth == nullptr ? nullptr : auth->CurrentUser(); }

}  // namespace

// The lookup A of one chain. Main thread.
struct KLAuth::Lookup {
    // The member name under which the server's answer lists this person.
    std::string facebookUserId;
    // Set however the lookup ends: with an id, without one, after an error, or when the module has
    // gone. It says that waiting is over, not that gameId is known.
    bool answered = false;
    // Same meaning as gameUserIdKLServer.
    std::optional<std::string> gameId = std::string();
    // Chains that reached the game login before the answer came. They run once, in the order
    // added, and the list is emptied.
    std::vector<std::function<void()>> waiters;
};

// The state of one LoginWithFacebook call, kept alive by the callbacks that hold it. Nothing locks
// it: a step writes its fields before it hands over to the next one, so keep to that order when
// adding a field.
struct KLAuth::FacebookChain {
    async::Promise<void> promise;
    std::string facebookUserId;
    std::shared_ptr<Lookup> lookup;
    // Known after the cross-app sign-in; it becomes part of the path of the game login.
    std::string crossAppUserId;
    std::string crossAppToken;
    // Stays empty when no game user is signed in; the game login then goes out without the header
    // for it.
    std::string gameToken;

    // Logs the text and rejects with exactly that text.
    void Fail(const std::string& text) const {
        // Reached from the main thread and from worker threads alike, so handlers of a rejection
        // must not count on the main thread.
        Error(text);
        Extensions::Reject(promise, text);
    }
};

KLAuth::KLAuth() = default;
// Options given here win: Initialize loads them only when none are set.
KLAuth::KLAuth(KLAuthServerOptions serverOptions) : serverOptions_(std::move(serverOptions)) {}
// Requests under way do not keep the object alive. Their callbacks lock a weak reference before
// they touch it, so it may be destroyed in the middle of a login.
KLAuth::~KLAuth() = default;

// Prepares both identity instances. Until it has run, logins are rejected with NOT_INITIALIZED,
// the id getters answer as if nobody were signed in, and token requests fail with NO_USER_LOGGED.
void KLAuth::Initialize() {
    className = Extensions::GetTypeName(*this);
    gameAuth = FirebaseAuth::GetAuth(sdk::firebase::FirebaseApp::DefaultInstance());

    // Chooses the server for the three login requests and the option set below. The address of the
    // identity service is a separate choice, taken from the build configuration's environment.
    useDevAuthServer = BuildConfig::DebugBuild() || engine::Application::isEditor();
    // The identity service sits beside the storage service: tokens it mints must be the ones
    // storage accepts, so both follow the same address unless one was set.
    if (FirebaseAuth::ServiceAddress().empty()) {
        // Without a build configuration the address stays empty.
        if (auto config = BuildConfig::TryGet()) {
            FirebaseAuth::SetServiceAddress(config->IsServerDevEnvironment() ? config->DevelopmentServerAddress()
                                                                             : config->ProductionServerAddress());
        }
    }

    if (!serverOptions_) serverOptions_ = KLAuthServerOptions::Load();
    // Any platform value other than Android selects the iOS set.
    const bool ios = engine::Application::platform() != engine::RuntimePlatform::Android;
    // When no options could be loaded, an empty set is used, and the project id then falls back to
    // SERVER_APP_NAME a few lines below.
    KLAuthServerOptionSet set = serverOptions_ ? serverOptions_->Select(ios, useDevAuthServer) : KLAuthServerOptionSet{};
    klServerOptions = sdk::firebase::AppOptions{};
    klServerOptions.appId = set.appId;
    klServerOptions.apiKey = set.apiKey;
    klServerOptions.projectId = set.projectId.empty() ? std::string(SERVER_APP_NAME) : set.projectId;
    // After a reset of the frame the app of that name is answered again.
    klServerApp = &sdk::firebase::FirebaseApp::Create(klServerOptions, SERVER_APP_NAME);
    serverAuth = FirebaseAuth::GetAuth(*klServerApp);
}

// ---- users and tokens -----------------------------------------------------------------------

bool KLAuth::IsAnonymous() const {
    auto user = CurrentUserOf(gameAuth);
    return user != nullptr && user->IsAnonymous();
}

std::string KLAuth::GetGameUserId() const {
    auto user = CurrentUserOf(gameAuth);
    return user ? user->UserId() : std::string();
}

std::optional<std::string> KLAuth::GetServerUserId() const {
    auto user = CurrentUserOf(serverAuth);
    if (!user) return std::nullopt;
    return user->UserId();
}

void KLAuth::GetGameIdToken(IKLAuthResult callback, Providers provider) { RequestToken(gameAuth, std::move(callback), provider); }

void KLAuth::GetCrossAppIdToken(IKLAuthResult callback, Providers provider) {
    RequestToken(serverAuth, std::move(callback), provider);
}

// Shared by both token getters. Without a user the failure is delivered inside this call, on the
// caller's thread; otherwise the answer comes later from RequestUserToken.
void KLAuth::RequestToken(FirebaseAuth* auth, IKLAuthResult callback, Providers provider) {
    auto user = CurrentUserOf(auth);
    if (!user) {
        Info(TOKEN_REQUEST_START);
        Error(NO_USER_LOGGED);
        Deliver(callback, KLAuthResult(false, NO_USER_LOGGED, "", "", provider));
        return;
    }
    RequestUserToken(user, std::move(callback), provider);
}

void KLAuth::RequestUserToken(const UserPtr& user, IKLAuthResult callback, Providers provider) {
    // The id and the class name are copied now, because the continuation captures values only. It
    // never touches this object and so still delivers after the module was destroyed.
    const std::string userId = user->UserId();
    const std::string typeName = className.empty() ? std::string("KLAuth") : className;
    Info(TOKEN_REQUEST_START);
    // Continued on the thread that ends the task, so the callback never runs inside this call.
    // Success and failure are separate branches: a throw from the callback cannot turn a
    // delivered token into a second, failed delivery.
    user->TokenAsync(false).ContinueWith([callback, userId, typeName, provider](const async::SdkTask<std::string>& task) {
        if (task.IsCompletedSuccessfully()) {
            Info(TOKEN_REQUEST_DONE);
            Deliver(callback, KLAuthResult(true, "", task.Result(), userId, provider));
            return;
        }
        // A cancelled task carries no exception, so one is made for it; both cases then share the
        // text and the delivery below.
        std::exception_ptr failure =
            task.IsFaulted() && !task.Exceptions().empty()
                ? task.Exceptions().front()
                : std::make_exception_ptr(KLException("The token request was cancelled.", KLStatusCode::OPERATION_CANCELLED));
        std::string text = Extensions::FormatInvariant(TOKEN_REQUEST_FAILED, typeName, engine::ExceptionFullText(failure));
        Error(text);
        // Token and user id are left empty on failure, so a caller must look at Success first.
        Deliver(callback, KLAuthResult(false, text, "", "", provider));
    });
}

// ---- logouts --------------------------------------------------------------------------------

void KLAuth::LogoutGameUser() {
    if (auto user = CurrentUserOf(gameAuth)) {
        Info(Extensions::FormatInvariant("User game: {0} signing out...", user->UserId()));
        // Signing out comes before the event, so handlers that ask for the game user find nobody
        // signed in.
        gameAuth.load()->SignOut();
    } else {
        Info("There is no game user logged.");
    }
    // Raised in both cases above. A handler that throws is logged and does not reach the caller of
    // the logout.
    try {
        loggedOffFromGameAuth_.Raise();
    } catch (...) {
        Error("A game-logout handler failed: " + engine::ExceptionText(std::current_exception()));
    }
}

void KLAuth::LogoutCrossUser() {
    // Unlike the game logout this raises no event, and without a user it does nothing but log.
    auto user = CurrentUserOf(serverAuth);
    if (!user) {
        Info("There is no server user logged.");
        return;
    }
    Info(Extensions::FormatInvariant("User server: {0} signing out...", user->UserId()));
    serverAuth.load()->SignOut();
}

void KLAuth::RaiseLoggedIntoGameAuth() {
    // Callers resolve their promise first and raise this afterwards; a throwing handler is logged
    // here and cannot spoil a login that already succeeded.
    try {
        loggedIntoGameAuth_.Raise();
    } catch (...) {
        Error("A game-login handler failed: " + engine::ExceptionText(std::current_exception()));
    }
}

// ---- installation login ---------------------------------------------------------------------

async::Promise<void> KLAuth::LoginWithInstallation() {
    async::Promise<void> promise;
    // One read of the shared pointer, so that the null test and the calls below use the same
    // instance.
    FirebaseAuth* auth = gameAuth;
    if (auth == nullptr) {
        Error(NOT_INITIALIZED);
        Extensions::Reject(promise, NOT_INITIALIZED);
        return promise;
    }
    auto current = auth->CurrentUser();
    // Only an anonymous user is refused. A game user who is signed in otherwise passes on to the
    // new anonymous sign-in.
    if (current && current->IsAnonymous()) {
        std::string text = Extensions::FormatInvariant(ANONYMOUS_SIGN_IN_ERROR, USER_ALREADY_LOGGED);
        Error(text);
        Extensions::Reject(promise, text);
        return promise;
    }
    std::weak_ptr<KLAuth> weak = weak_from_this();
    auth->SignInAnonymouslyAsync().ContinueWith([weak, promise](const async::SdkTask<UserPtr>& task) {
        if (!task.IsCompletedSuccessfully()) {
            std::exception_ptr failure =
                task.IsFaulted() && !task.Exceptions().empty()
                    ? task.Exceptions().front()
                    : std::make_exception_ptr(KLException("Anonymous sign in was cancelled.", KLStatusCode::OPERATION_CANCELLED));
            Error(engine::ExceptionText(failure));
            // Passes the original exception on, on the thread that ended the task, so a rejection
            // may come from a worker thread.
            promise.TryReject(failure);
            return;
        }
        UserPtr user = task.Result();
        // The strong reference keeps the module alive while the token request is being started.
        auto self = weak.lock();
        if (!self) {
            Extensions::Reject(promise, MODULE_GONE);
            return;
        }
        // The token is fetched so it is ready for the first server call; success either way.
        const std::string userId = user->UserId();
        self->RequestUserToken(
            user,
            [weak, promise, userId](const KLAuthResult&) {
                // The token callback runs on a worker thread; the hop makes both the promise and
                // the event arrive on the main thread. If the module has gone by then, the promise
                // still resolves and only the event is left out.
                async::MainThreadDispatcher::Enqueue([weak, promise, userId] {
                    Info(Extensions::FormatInvariant(ANONYMOUS_SIGNED_IN, userId));
                    promise.TryResolve();
                    if (auto module = weak.lock()) module->RaiseLoggedIntoGameAuth();
                });
            },
            Providers::Firebase);
    });
    return promise;
}

// ---- social-network login chain -------------------------------------------------------------

async::Promise<void> KLAuth::LoginWithFacebook(const std::string& facebookAccessToken, const std::string& facebookUserId) {
    auto chain = std::make_shared<FacebookChain>();
    chain->facebookUserId = facebookUserId;
    // The later steps use both instances without testing them again, so this check has to stay
    // ahead of any request.
    if (gameAuth.load() == nullptr || serverAuth.load() == nullptr) {
        chain->Fail(NOT_INITIALIZED);
        return chain->promise;
    }
    // Has to come before the request below: it sets chain->lookup, which GameLoginStep reads
    // without a null test.
    StartLookup(chain);

    WebRequests::HeaderMap headers = WebRequests::baseHeader();
    const std::string body = nlohmann::json{{"token", facebookAccessToken}}.dump();
    std::weak_ptr<KLAuth> weak = weak_from_this();
    WebRequests::PostRequestKLServer(
        std::string(KLAuthConsts::SERVICE_PATH) + KLAuthConsts::FACEBOOK_LOGIN_ACTION, body, headers,
        [weak, chain](engine::HttpRequest& request) {
            if (auto self = weak.lock()) {
                self->OnFacebookLoginAnswer(chain, request);
            } else {
                chain->Fail(MODULE_GONE);
            }
        },
        useDevAuthServer, LOGIN_TIMEOUT_SECONDS);
    return chain->promise;
}

void KLAuth::StartLookup(const std::shared_ptr<FacebookChain>& chain) {
    // A value looked up for another social-network user never applies to this one.
    auto lookup = std::make_shared<Lookup>();
    lookup->facebookUserId = chain->facebookUserId;
    chain->lookup = lookup;
    // A newer login replaces this pointer. The older chain keeps its own Lookup, so two logins
    // under way do not mix their answers.
    currentLookup_ = lookup;
    gameUserIdKLServer = std::string();

    const std::string path = std::string(KLAuthConsts::SERVICE_PATH) + "?fb_ids=" + WebRequests::Encode(chain->facebookUserId);
    std::weak_ptr<KLAuth> weak = weak_from_this();
    WebRequests::GetRequestKLServer(
        path, WebRequests::baseHeader(),
        [weak, lookup](engine::HttpRequest& request) {
            if (auto self = weak.lock()) {
                self->OnLookupAnswer(lookup, request);
            } else {
                // Ends the wait even without the module: each waiter then finds it gone and
                // rejects its chain, whose promise would otherwise stay open.
                lookup->answered = true;
                auto waiters = std::move(lookup->waiters);
                for (auto& waiter : waiters) waiter();
            }
        },
        useDevAuthServer, LOOKUP_TIMEOUT_SECONDS);
}

// Turns the answer into one of three states of gameId. For user 123, {"123":{"gameId":"g7"}} gives
// g7, and {} gives nullopt, meaning no linked game user. An error or a body such as [] leaves the
// empty text, meaning not known. No outcome rejects the chain; SendsGameToken tells the states
// apart.
void KLAuth::OnLookupAnswer(const std::shared_ptr<Lookup>& lookup, engine::HttpRequest& request) {
    if (WebRequests::HasError(request)) {
        Error(Extensions::FormatInvariant(LOOKUP_FAILED, request.Error()));
    } else {
        auto json = nlohmann::json::parse(request.Text(), nullptr, false);
        if (json.is_discarded() || !json.is_object()) {
            Error(Extensions::FormatInvariant(LOOKUP_FAILED, "The response body is not a JSON object."));
        } else {
            std::optional<std::string> gameId;
            auto user = json.find(lookup->facebookUserId);
            if (user != json.end() && user->is_object()) {
                auto id = user->find("gameId");
                if (id != user->end() && id->is_string()) gameId = id->get<std::string>();
            }
            lookup->gameId = gameId;
            // An answer that arrives after a newer login began still serves its own chain, but
            // must not overwrite the member, which belongs to the newest lookup.
            if (currentLookup_ == lookup) gameUserIdKLServer = gameId;
            Info(LOOKUP_DONE);
        }
    }
    lookup->answered = true;
    // A waiter holds its chain and the chain holds this lookup. Emptying the list breaks that
    // circle; otherwise neither would be freed.
    auto waiters = std::move(lookup->waiters);
    lookup->waiters.clear();
    for (auto& waiter : waiters) waiter();
}

// Handles the answer of B. Its custom token opens the session in the shared project; the game user
// is not touched yet.
void KLAuth::OnFacebookLoginAnswer(const std::shared_ptr<FacebookChain>& chain, engine::HttpRequest& request) {
    if (!Succeeded(request)) {
        chain->Fail(Extensions::FormatInvariant(FACEBOOK_LOGIN_FAILED, std::to_string(request.ResponseCode()), request.Error()));
        return;
    }
    auto customToken = ReadCustomToken(request.Text());
    if (!customToken) {
        chain->Fail(FACEBOOK_LOGIN_EMPTY);
        return;
    }
    Info(FACEBOOK_LOGIN_DONE);
    std::weak_ptr<KLAuth> weak = weak_from_this();
    serverAuth.load()->SignInWithCustomTokenAsync(*customToken).ContinueWith([weak, chain](const async::SdkTask<UserPtr>& task) {
        if (auto self = weak.lock()) {
            self->OnCrossAppSignedIn(chain, task);
        } else {
            chain->Fail(MODULE_GONE);
        }
    });
}

// Worker thread.
void KLAuth::OnCrossAppSignedIn(const std::shared_ptr<FacebookChain>& chain, const async::SdkTask<UserPtr>& task) {
    if (!task.IsCompletedSuccessfully()) {
        // A cancelled sign-in has no exception, so the reason in the text is empty then.
        std::string reason =
            task.IsFaulted() && !task.Exceptions().empty() ? engine::ExceptionFullText(task.Exceptions().front()) : "";
        chain->Fail(Extensions::FormatInvariant(CROSS_SIGN_IN_FAILED, reason));
        return;
    }
    UserPtr user = task.Result();
    chain->crossAppUserId = user->UserId();
    Info(Extensions::FormatInvariant(CROSS_SIGN_IN_DONE, chain->crossAppUserId));
    std::weak_ptr<KLAuth> weak = weak_from_this();
    // The session alone is not enough: the game login proves the cross-app user to the server with
    // this token.
    RequestUserToken(
        user,
        [weak, chain](const KLAuthResult& result) {
            if (auto self = weak.lock()) {
                self->OnCrossAppToken(chain, result);
            } else {
                chain->Fail(MODULE_GONE);
            }
        },
        Providers::Facebook);
}

// Worker thread.
void KLAuth::OnCrossAppToken(const std::shared_ptr<FacebookChain>& chain, const KLAuthResult& result) {
    Info(CROSS_TOKEN_CALLBACK);
    if (!result.Success) {
        chain->Fail(Extensions::FormatInvariant(CROSS_TOKEN_FAILED, result.Message));
        return;
    }
    Info(CROSS_TOKEN_DONE);
    chain->crossAppToken = result.Token;

    std::weak_ptr<KLAuth> weak = weak_from_this();
    // Used by both paths below. The lookup and its waiters are used without a lock, so the chain
    // has to return to the main thread before it looks at them.
    auto handOver = [weak, chain] {
        async::MainThreadDispatcher::Enqueue([weak, chain] {
            if (auto self = weak.lock()) {
                self->GameLoginStep(chain);
            } else {
                chain->Fail(MODULE_GONE);
            }
        });
    };
    UserPtr gameUser = CurrentUserOf(gameAuth);
    // A missing game user is no failure here, while a signed-in one whose token cannot be had ends
    // the chain below.
    if (!gameUser) {
        chain->gameToken.clear();
        handOver();
        return;
    }
    RequestUserToken(
        gameUser,
        [chain, handOver](const KLAuthResult& gameResult) {
            if (!gameResult.Success) {
                chain->Fail(Extensions::FormatInvariant(GAME_TOKEN_FAILED, gameResult.Message));
                return;
            }
            chain->gameToken = gameResult.Token;
            handOver();
        },
        Providers::Facebook);
}

// Main thread: C goes out once the lookup has answered (or given up after its time-out).
void KLAuth::GameLoginStep(const std::shared_ptr<FacebookChain>& chain) {
    // Between this test and the push_back no answer can slip in, because OnLookupAnswer also runs
    // on the main thread. Called from a worker thread, a waiter could be added after the list was
    // run and would never be called.
    if (chain->lookup->answered) {
        SendGameLogin(chain);
        return;
    }
    std::weak_ptr<KLAuth> weak = weak_from_this();
    chain->lookup->waiters.push_back([weak, chain] {
        if (auto self = weak.lock()) {
            self->SendGameLogin(chain);
        } else {
            chain->Fail(MODULE_GONE);
        }
    });
}

// Decides whether the current game user is presented to the server. With g1 signed in and a token
// at hand, nullopt and g1 send it, while g2 does not. The empty text of a failed lookup does not
// match g1 either, so an unknown link holds the token back.
bool KLAuth::SendsGameToken(const FacebookChain& chain) const {
    if (chain.gameToken.empty()) return false;
    const std::optional<std::string>& known = chain.lookup->gameId;
    // The server links no game user to this person yet, or it links the current one.
    return !known.has_value() || *known == GetGameUserId();
}

void KLAuth::SendGameLogin(const std::shared_ptr<FacebookChain>& chain) {
    // A copy of the base headers, so the identity tokens added here go out with this request only.
    WebRequests::HeaderMap headers = WebRequests::baseHeader();
    headers["X-Kelvo-Cross-App-User-Id-Token"] = chain->crossAppToken;
    if (SendsGameToken(*chain)) headers["X-Kelvo-Game-User-Id-Token"] = chain->gameToken;
    const std::string path = std::string(KLAuthConsts::SERVICE_PATH) + "/" + WebRequests::Encode(chain->crossAppUserId) +
                             KLAuthConsts::GAME_LOGIN_ACTION;
    std::weak_ptr<KLAuth> weak = weak_from_this();
    // The body is an empty object: the users are named by the path and the headers.
    WebRequests::PostRequestKLServer(
        path, "{}", headers,
        [weak, chain](engine::HttpRequest& request) {
            if (auto self = weak.lock()) {
                self->OnGameLoginAnswer(chain, request);
            } else {
                chain->Fail(MODULE_GONE);
            }
        },
        useDevAuthServer, LOGIN_TIMEOUT_SECONDS);
}

// Handles the answer of C, the last request. The server's custom token decides which game user is
// signed in, and that need not be the one who was signed in before the chain began.
void KLAuth::OnGameLoginAnswer(const std::shared_ptr<FacebookChain>& chain, engine::HttpRequest& request) {
    if (!Succeeded(request)) {
        chain->Fail(Extensions::FormatInvariant(GAME_LOGIN_FAILED, std::to_string(request.ResponseCode()), request.Error()));
        return;
    }
    auto customToken = ReadCustomToken(request.Text());
    if (!customToken) {
        chain->Fail(GAME_LOGIN_EMPTY);
        return;
    }
    Info(GAME_LOGIN_DONE);
    std::weak_ptr<KLAuth> weak = weak_from_this();
    // The two branches are passed in one Then, so a failure of the sign-in goes to the second one
    // only. Success moves to the main thread before it resolves; a failure rejects on the thread
    // it arrives on.
    Extensions::ToPromise(gameAuth.load()->SignInWithCustomTokenAsync(*customToken))
        .Then(
            [weak, chain](const UserPtr& user) {
                const std::string userId = user ? user->UserId() : std::string();
                async::MainThreadDispatcher::Enqueue([weak, chain, userId] {
                    Info(Extensions::FormatInvariant(GAME_SIGN_IN_DONE, userId));
                    // Resolved before the event is raised, and even when the module has gone,
                    // since the sign-in itself is complete.
                    chain->promise.TryResolve();
                    if (auto self = weak.lock()) self->RaiseLoggedIntoGameAuth();
                });
            },
            [chain](const std::exception_ptr& failure) {
                chain->Fail(Extensions::FormatInvariant(GAME_SIGN_IN_FAILED, engine::ExceptionText(failure)));
            });
}

// ---- factory --------------------------------------------------------------------------------

std::shared_ptr<KLAuth> KLAuthFactory::Create() { return std::make_shared<KLAuth>(); }

// The object must be owned by a shared_ptr: otherwise weak_from_this yields an empty reference,
// and the first callback of a login would take that for a shutdown and reject.
std::shared_ptr<KLAuth> KLAuthFactory::Create(KLAuthServerOptions serverOptions) {
    return std::make_shared<KLAuth>(std::move(serverOptions));
}

}  // namespace kl
