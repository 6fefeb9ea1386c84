/*
 * Signs users in against an HTTP identity service and keeps one session per app in memory and in a
 * store. Each FirebaseAuth shares an AuthCore with the FirebaseUser objects it hands out; the
 * core's mutex guards the current session and the session's changing fields. Requests are moved to
 * the main thread, their answers update the session under that mutex, and the callers' tasks are
 * then completed on a worker. Whether a user is still signed in is decided by comparing session
 * objects, not user ids. Code that reads the current session calls EnsureLoaded first, with the
 * mutex held.
 */
#include "platform/sdk/firebase/FirebaseAuth.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/async/WorkerPool.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThreadQueue.h"
#include "platform/engine/Time.h"
#include "platform/engine/http/HttpRequest.h"
#include "platform/engine/http/PercentEncoding.h"
#include "platform/sdk/firebase/FirebaseAuthSessionStore.h"

namespace firebase::auth {

using UserTask = async::SdkTask<std::shared_ptr<FirebaseUser>>;
using UserSource = async::SdkTaskCompletionSource<std::shared_ptr<FirebaseUser>>;
using TokenSource = async::SdkTaskCompletionSource<std::string>;

namespace {

constexpr int EXCHANGE_TIMEOUT_SECONDS = 30;
// Tokens are fetched again this long before they expire (or at three quarters of a short life).
constexpr std::chrono::seconds REFRESH_MARGIN{300};

// One address for all apps, under a mutex of its own because requests read it while other threads
// may set it.
struct Settings {
    std::mutex mutex;
    std::string serviceAddress;
};

Settings& TheSettings() {
    static Settings settings;
    return settings;
}

// The exchanges use the engine's HTTP client, which lives on the main thread.
void RunOnMain(std::function<void()> action) {
    // On the main thread the action runs before this returns, so a caller must not hold a mutex
    // the action takes. Elsewhere it is queued and the caller goes on at once.
    if (engine::Engine::IsMainThread()) {
        action();
    } else {
        engine::MainThreadQueue::Post(std::move(action));
    }
}

// Tasks of the stand-in end on a worker, as the real SDK's do.
void OnWorker(std::function<void()> action) { async::WorkerPool::Shared().Post(std::move(action)); }

struct IdentityAnswer {
    std::string uid;
    std::string idToken;
    std::string refreshToken;
    std::int64_t expiresIn = 0;
    bool isAnonymous = false;
};

// Accepts an answer only when uid, both tokens and an integer expiresIn are there; otherwise the
// whole answer counts as unreadable and no half-filled session can arise.
std::optional<IdentityAnswer> ReadAnswer(const std::string& text) {
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    auto textOf = [&](const char* key) -> std::optional<std::string> {
        auto found = json.find(key);
        // An empty string is treated like a missing one: an empty idToken in a session means that
        // no token has been fetched yet.
        if (found == json.end() || !found->is_string() || found->get<std::string>().empty()) return std::nullopt;
        return found->get<std::string>();
    };
    auto uid = textOf("uid");
    auto idToken = textOf("idToken");
    auto refreshToken = textOf("refreshToken");
    auto expires = json.find("expiresIn");
    if (!uid || !idToken || !refreshToken || expires == json.end() || !expires->is_number_integer()) return std::nullopt;
    IdentityAnswer answer;
    answer.uid = *uid;
    answer.idToken = *idToken;
    answer.refreshToken = *refreshToken;
    // A negative lifetime becomes 0, which makes the token stale at once rather than giving a
    // deadline in the past.
    answer.expiresIn = std::max<std::int64_t>(0, expires->get<std::int64_t>());
    auto anonymous = json.find("isAnonymous");
    // Optional: a missing value or one that is not a boolean reads as false.
    answer.isAnonymous = anonymous != json.end() && anonymous->is_boolean() && anonymous->get<bool>();
    return answer;
}

// The service's own words for a refusal ("code: detail"); error bodies never carry a token.
std::string Reason(const engine::HttpRequest& request) {
    auto json = nlohmann::json::parse(request.Text(), nullptr, false);
    std::string reason;
    if (json.is_object()) {
        auto code = json.find("code");
        auto detail = json.find("detail");
        if (code != json.end() && code->is_string()) reason = code->get<std::string>();
        if (detail != json.end() && detail->is_string()) {
            // With code "denied" and detail "too old" this gives "denied: too old"; without a code
            // it is just "too old". The detail is cut at 200 bytes so that a long body cannot
            // flood the message.
            reason += (reason.empty() ? "" : ": ") + detail->get<std::string>().substr(0, 200);
        }
    }
    return reason.empty() ? std::string("no reason given") : reason;
}

// What a failed exchange becomes; refused credentials map to the code the caller names.
FirebaseAuthException FailureOf(const engine::HttpRequest& request, AuthError refusedCredential) {
    // For these two kinds the HTTP status decides below. The other kinds are reported as network
    // failures, with the client's own error text.
    switch (request.ErrorKind()) {
        case engine::HttpErrorKind::None:
        case engine::HttpErrorKind::HttpStatus:
            break;
        default:
            return FirebaseAuthException(AuthError::NetworkRequestFailed,
                                         std::string("A network error occurred while reaching the identity service (") +
                                             engine::ToString(request.ErrorKind()) + ": " + request.Error() + ").");
    }
    const long status = request.ResponseCode();
    // Only 401 speaks against the credential. Refresh relies on this: a 500 becomes Failure and
    // must not sign the user out.
    if (status == 401) {
        return FirebaseAuthException(refusedCredential, "The identity service refused the credential (" + Reason(request) + ").");
    }
    return FirebaseAuthException(AuthError::Failure,
                                 "The identity service answered " + std::to_string(status) + " (" + Reason(request) + ").");
}

bool Succeeded(const engine::HttpRequest& request) {
    return !request.HasError() && request.ResponseCode() >= 200 && request.ResponseCode() <= 299;
}

}  // namespace

namespace detail {

// One sign-in. The object's address is its identity: signing in again with the same uid makes a
// new session, and users of the earlier one count as signed out.
struct UserSession {
    UserSession(std::string uid, bool anonymous, std::string refresh)
        : uid(std::move(uid)), isAnonymous(anonymous), refreshToken(std::move(refresh)) {}

    // Constant, like isAnonymous, so FirebaseUser reads both without the lock, even after the
    // sign-out.
    const std::string uid;
    const bool isAnonymous;
    // The rest is guarded by the core's mutex.
    std::string refreshToken;
    // Empty for a session read from the store, which makes the first TokenAsync fetch one.
    std::string idToken;
    // Measured on the monotonic clock, so changes to the wall clock do not move it.
    std::chrono::nanoseconds freshUntil{0};
    // True from the moment a refresh is asked for until its answer is handled. Callers arriving
    // meanwhile only add themselves to waiters.
    bool refreshing = false;
    std::vector<TokenSource> waiters;
};

// Request callbacks hold a shared pointer to the core, so it outlives any request still under way.
// That is why it must be owned by a shared_ptr.
struct AuthCore : std::enable_shared_from_this<AuthCore> {
    AuthCore(std::string name, std::string projectId)
        : appName(std::move(name)),
          project(std::move(projectId)),
          store(appName == FirebaseAuth::DEFAULT_APP_NAME ? std::string("default") : appName) {}

    const std::string appName;
    const std::string project;
    // Must stay declared after appName: members are initialised in declaration order, and the
    // store's name is made from appName.
    const FirebaseAuthSessionStore store;

    std::mutex mutex;
    std::optional<std::string> loadedFrom;
    std::shared_ptr<UserSession> current;

    // Caller holds the lock. Another data folder is another installation: its own session.
    void EnsureLoaded() {
        std::string folder = engine::Application::persistentDataPath();
        if (loadedFrom && *loadedFrom == folder) return;
        // Set before the load, so a folder without a stored session is not read again on each
        // call.
        loadedFrom = folder;
        // The session of the former folder is let go, and its FirebaseUser objects then no longer
        // match the current one.
        current.reset();
        if (folder.empty()) return;
        if (auto stored = store.Load()) {
            current = std::make_shared<UserSession>(stored->uid, stored->isAnonymous, stored->refreshToken);
        }
    }

    // For project "demo" and action "token" the path is "/identity/v1/projects/demo/token". The
    // address is read anew for each request, so a change takes effect with the next one.
    std::string Url(const std::string& action) const {
        return FirebaseAuth::ServiceAddress() + "/identity/v1/projects/" + engine::PercentEncode(project) + "/" + action;
    }

    // Main thread.
    void Exchange(const std::string& action, std::string body, std::function<void(engine::HttpRequest&)> done) {
        auto request = engine::HttpRequest::Post(Url(action), std::move(body));
        request->SetRequestHeader("Content-Type", "application/json");
        request->SetRequestHeader("Accept", "application/json");
        request->SetTimeout(EXCHANGE_TIMEOUT_SECONDS);
        request->Send(std::move(done));
    }

    // Main thread. The dropped credential should stop working at the service too.
    void Revoke(const std::string& refreshToken) {
        auto self = shared_from_this();
        // The answer decides nothing: the session was dropped locally beforehand, and a failure
        // only leaves a debug line.
        Exchange("signOut", nlohmann::json{{"refreshToken", refreshToken}}.dump(), [self](engine::HttpRequest& done) {
            if (!Succeeded(done)) engine::Log::Debug("[FirebaseAuth] " + self->appName + ": the sign-out was not confirmed");
        });
    }

    // Main thread: one exchange for every waiter of the session.
    void Refresh(const std::shared_ptr<UserSession>& session) {
        std::string refreshToken;
        {
            std::lock_guard lock(mutex);
            // Copied under the lock, which is released before the request is sent; the answer's
            // callback takes the same mutex.
            refreshToken = session->refreshToken;
        }
        auto self = shared_from_this();
        Exchange("token", nlohmann::json{{"refreshToken", refreshToken}}.dump(), [self, session](engine::HttpRequest& done) {
            std::vector<TokenSource> waiters;
            std::optional<FirebaseAuthException> failure;
            std::string token;
            {
                std::lock_guard lock(self->mutex);
                // Emptying the list and clearing the flag under one lock leaves no gap: a
                // TokenAsync call is either served by this answer or starts the next refresh.
                waiters.swap(session->waiters);
                session->refreshing = false;
                std::optional<IdentityAnswer> answer;
                if (Succeeded(done)) answer = ReadAnswer(done.Text());
                // A sign-out or another sign-in happened while the request was under way. Even a
                // good answer is dropped then, so it cannot revive the old session.
                if (self->current != session) {
                    failure.emplace(AuthError::NoSignedInUser, "The user is no longer signed in.");
                } else if (answer && answer->uid == session->uid) {
                    const auto life = std::chrono::seconds(answer->expiresIn);
                    // The margin is the smaller of 300 s and a quarter of the life. A life of 3600
                    // s gives min(300, 900) = 300, so the token is fresh for 3300 s; a life of 400
                    // s gives 100, so 300 s. A life of 0 is never fresh.
                    const auto margin = std::min<std::chrono::nanoseconds>(REFRESH_MARGIN, life / 4);
                    session->idToken = answer->idToken;
                    session->freshUntil = engine::Time::Monotonic() + life - margin;
                    session->refreshToken = answer->refreshToken;
                    token = answer->idToken;
                } else if (Succeeded(done)) {
                    // Also reached by a readable answer for a different uid. The session stays
                    // signed in, and a later call may try again.
                    failure.emplace(AuthError::InvalidResponse, "The identity service sent an unreadable token answer.");
                } else {
                    // UserTokenExpired can come only from a 401 here. After a network failure or
                    // another status the session is kept, so being offline does not sign anyone
                    // out.
                    failure.emplace(FailureOf(done, AuthError::UserTokenExpired));
                    if (failure->ErrorCode() == AuthError::UserTokenExpired) {
                        // The credential is dead: the user has to sign in again.
                        self->current.reset();
                        self->store.Clear();
                        engine::Log::Warning("[FirebaseAuth] " + self->appName + ": the session expired; signed out");
                    }
                }
            }
            // The failure is made again on the worker: exception objects are not shared between
            // threads.
            const AuthError code = failure ? failure->ErrorCode() : AuthError::None;
            const std::string reason = failure ? std::string(failure->what()) : std::string();
            // Runs after the mutex is released. One answer completes every waiter collected above,
            // each with its own exception object on failure.
            OnWorker([waiters = std::move(waiters), code, reason, token] {
                for (const auto& waiter : waiters) {
                    if (code != AuthError::None) {
                        waiter.TrySetException(std::make_exception_ptr(FirebaseAuthException(code, reason)));
                    } else {
                        waiter.TrySetResult(token);
                    }
                }
            });
        });
    }
};

}  // namespace detail

// ---- FirebaseUser ---------------------------------------------------------------------------

FirebaseUser::FirebaseUser(std::shared_ptr<detail::AuthCore> core, std::shared_ptr<detail::UserSession> session)
    : core_(std::move(core)), session_(std::move(session)) {}

const std::string& FirebaseUser::UserId() const { return session_->uid; }
bool FirebaseUser::IsAnonymous() const { return session_->isAnonymous; }
std::string FirebaseUser::ProviderId() const { return session_->isAnonymous ? "anonymous" : "custom"; }

// EnsureLoaded comes first because a changed data folder may replace the current session, which
// makes this user signed out.
bool FirebaseUser::IsSignedIn() const {
    std::lock_guard lock(core_->mutex);
    core_->EnsureLoaded();
    return core_->current == session_;
}

// Gives the cached token while it is fresh and otherwise queues a waiter for the next exchange. A
// forced call skips the cache, but joins a refresh already under way instead of starting a second
// one.
async::SdkTask<std::string> FirebaseUser::TokenAsync(bool forceRefresh) const {
    std::unique_lock lock(core_->mutex);
    core_->EnsureLoaded();
    if (core_->current != session_) {
        lock.unlock();
        return async::SdkTask<std::string>::FromException(
            FirebaseAuthException(AuthError::NoSignedInUser, "The user is no longer signed in."));
    }
    if (!forceRefresh && !session_->idToken.empty() && engine::Time::Monotonic() < session_->freshUntil) {
        std::string token = session_->idToken;
        lock.unlock();
        return async::SdkTask<std::string>::FromResult(std::move(token));
    }
    TokenSource source;
    // The list keeps a copy of the source, and completing the copy completes the task returned
    // below. It is queued before the refresh starts, so the answer cannot miss it.
    session_->waiters.push_back(source);
    if (!session_->refreshing) {
        session_->refreshing = true;
        // Needed before RunOnMain: on the main thread Refresh runs inside that call and locks this
        // same mutex, which would deadlock.
        lock.unlock();
        RunOnMain([core = core_, session = session_] { core->Refresh(session); });
    }
    return source.Task();
}

// ---- FirebaseAuth ---------------------------------------------------------------------------

namespace {

struct Registry {
    std::mutex mutex;
    // Instances are held by pointer and stay through ResetForTests, so a FirebaseAuth* handed out
    // remains usable.
    std::map<std::string, std::unique_ptr<FirebaseAuth>> instances;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

FirebaseAuth::FirebaseAuth(const std::string& appName, const std::string& projectId)
    : core_(std::make_shared<detail::AuthCore>(appName, projectId)) {}

FirebaseAuth::~FirebaseAuth() = default;

FirebaseAuth* FirebaseAuth::DefaultInstance() { return GetAuth(DEFAULT_APP_NAME); }

FirebaseAuth* FirebaseAuth::GetAuth(const sdk::firebase::FirebaseApp& app) {
    return Instance(app.Name(), app.Options().projectId);
}

FirebaseAuth* FirebaseAuth::GetAuth(const std::string& appName) { return Instance(appName, {}); }

FirebaseAuth* FirebaseAuth::Instance(const std::string& name, const std::string& projectId) {
    // The default app goes by several spellings among the stand-ins; all name the one instance.
    const std::string appName = name.empty() || name == "[DEFAULT]" ? std::string(DEFAULT_APP_NAME) : name;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    auto& slot = registry.instances[appName];
    // The first call for a name fixes its project; a later call with another projectId gets the
    // existing instance.
    if (!slot) {
        std::string project = projectId;
        // Without a project id the default app takes DEFAULT_PROJECT and another app its own name,
        // so GetAuth("studio") uses project "studio".
        if (project.empty()) project = appName == DEFAULT_APP_NAME ? std::string(DEFAULT_PROJECT) : appName;
        slot = std::make_unique<FirebaseAuth>(appName, project);
    }
    return slot.get();
}

const std::string& FirebaseAuth::AppName() const { return core_->appName; }
const std::string& FirebaseAuth::ProjectId() const { return core_->project; }

// Makes a new FirebaseUser on each call, so two results for one sign-in are different objects
// sharing a session. Compare user ids, not pointers.
std::shared_ptr<FirebaseUser> FirebaseAuth::CurrentUser() const {
    std::lock_guard lock(core_->mutex);
    core_->EnsureLoaded();
    if (!core_->current) return nullptr;
    return std::make_shared<FirebaseUser>(core_, core_->current);
}

UserTask FirebaseAuth::SignInAnonymouslyAsync() {
    {
        std::lock_guard lock(core_->mutex);
        core_->EnsureLoaded();
        // An anonymous session that exists, perhaps one from the store, is reused without a
        // request, so repeated calls do not create more users. A session that is not anonymous is
        // replaced by the sign-up.
        if (core_->current && core_->current->isAnonymous) {
            auto user = std::make_shared<FirebaseUser>(core_, core_->current);
            UserSource source;
            OnWorker([source, user] { source.TrySetResult(user); });
            return source.Task();
        }
    }
    return SignIn("signUp", "{}");
}

UserTask FirebaseAuth::SignInWithCustomTokenAsync(const std::string& customToken) {
    // Fails without a request, yet still through a task completed on a worker, so callers handle
    // it like a refusal by the service.
    if (customToken.empty()) {
        UserSource source;
        OnWorker([source] {
            source.TrySetException(std::make_exception_ptr(
                FirebaseAuthException(AuthError::InvalidCustomToken, "The custom sign-in token is empty.")));
        });
        return source.Task();
    }
    return SignIn("signInWithCustomToken", nlohmann::json{{"token", customToken}}.dump());
}

// Shared path of both sign-ins: send the request on the main thread, turn the answer into a new
// session, make it current and store it, then complete the task. A failed sign-in returns before
// the current session is touched, so an earlier user stays signed in.
UserTask FirebaseAuth::SignIn(const std::string& action, std::string body) {
    UserSource source;
    // A sign-up sends no credential, so a 401 there is a plain failure; for the custom token it
    // means that the token was refused.
    const AuthError refused = action == "signUp" ? AuthError::Failure : AuthError::InvalidCustomToken;
    RunOnMain([core = core_, action, body = std::move(body), source, refused]() mutable {
        core->Exchange(action, std::move(body), [core, source, refused](engine::HttpRequest& done) {
            std::optional<IdentityAnswer> answer;
            if (Succeeded(done)) answer = ReadAnswer(done.Text());
            if (!answer) {
                FirebaseAuthException failure =
                    Succeeded(done) ? FirebaseAuthException(AuthError::InvalidResponse,
                                                            "The identity service sent an unreadable sign-in answer.")
                                    : FailureOf(done, refused);
                const AuthError code = failure.ErrorCode();
                const std::string reason = failure.what();
                OnWorker([source, code, reason] {
                    source.TrySetException(std::make_exception_ptr(FirebaseAuthException(code, reason)));
                });
                return;
            }
            auto session = std::make_shared<detail::UserSession>(answer->uid, answer->isAnonymous, answer->refreshToken);
            const auto life = std::chrono::seconds(answer->expiresIn);
            session->idToken = answer->idToken;
            // Same margin rule as in Refresh. No lock is needed yet, since no other thread can see
            // this session before it becomes current.
            session->freshUntil = engine::Time::Monotonic() + life - std::min<std::chrono::nanoseconds>(REFRESH_MARGIN, life / 4);
            std::shared_ptr<detail::UserSession> replaced;
            {
                std::lock_guard lock(core->mutex);
                // Loads first, so that a stored session not read so far is found as the replaced
                // one, and a later EnsureLoaded does not overwrite the new session.
                core->EnsureLoaded();
                replaced = std::exchange(core->current, session);
                // A failed save does not fail the sign-in; the user is signed in for this run
                // only.
                if (!core->store.Save({session->uid, session->refreshToken, session->isAnonymous})) {
                    engine::Log::Warning("[FirebaseAuth] " + core->appName + ": the session lasts until the app ends");
                }
            }
            // Skipped when the service gave the same refresh token again, because revoking it
            // would end the new session too. Done outside the lock, as Revoke sends a request.
            if (replaced && replaced->refreshToken != session->refreshToken) core->Revoke(replaced->refreshToken);
            engine::Log::Debug("[FirebaseAuth] " + core->appName + ": signed in user " + session->uid);
            auto user = std::make_shared<FirebaseUser>(core, session);
            OnWorker([source, user] { source.TrySetResult(user); });
        });
    });
    return source.Task();
}

// Takes effect locally at once and then tells the service, so the user is signed out even when the
// service cannot be reached.
void FirebaseAuth::SignOut() {
    std::shared_ptr<detail::UserSession> old;
    {
        std::lock_guard lock(core_->mutex);
        core_->EnsureLoaded();
        old = std::exchange(core_->current, nullptr);
        // Cleared under the same lock as the session, and even when nobody is signed in, so a
        // sign-in on another thread cannot have its fresh entry erased in between.
        core_->store.Clear();
    }
    if (!old) return;
    engine::Log::Debug("[FirebaseAuth] " + core_->appName + ": signed out user " + old->uid);
    std::string refreshToken;
    {
        std::lock_guard lock(core_->mutex);
        refreshToken = old->refreshToken;
    }
    // Called without the mutex, since on the main thread the request is sent before this returns.
    RunOnMain([core = core_, refreshToken] { core->Revoke(refreshToken); });
}

void FirebaseAuth::SetServiceAddress(std::string baseAddress) {
    while (!baseAddress.empty() && baseAddress.back() == '/') baseAddress.pop_back();
    std::lock_guard lock(TheSettings().mutex);
    TheSettings().serviceAddress = std::move(baseAddress);
}

std::string FirebaseAuth::ServiceAddress() {
    std::lock_guard lock(TheSettings().mutex);
    return TheSettings().serviceAddress;
}

void FirebaseAuth::ResetForTests() {
    {
        std::lock_guard lock(TheSettings().mutex);
        TheSettings().serviceAddress.clear();
    }
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    for (auto& [name, auth] : registry.instances) {
        // The registry's mutex is taken before a core's; code that needs both must keep this order
        // to avoid a deadlock.
        std::lock_guard coreLock(auth->core_->mutex);
        // The store is not cleared: the next use loads whatever session the data folder then
        // holds, as after a restart.
        auth->core_->loadedFrom.reset();
        auth->core_->current.reset();
    }
}

}  // namespace firebase::auth

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_FIREBASEAUTH{"FirebaseAuth", [] { firebase::auth::FirebaseAuth::ResetForTests(); }};
}  // namespace
