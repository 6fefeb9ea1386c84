#pragma once
// The identity stand-in: one authentication instance per app (the default app and named ones),
// backed by the studio server's identity service ("/identity/v1/projects/{project}").
//
//   auto* auth = firebase::auth::FirebaseAuth::DefaultInstance();
//   auth->SignInAnonymouslyAsync().ContinueWith([](const auto& task) { ... });   // on a worker
//   if (auto user = auth->CurrentUser()) user->TokenAsync(false);
//
// Sign-ins and token requests return SdkTasks that end on a worker of async::WorkerPool::Shared(),
// never inside the call. The exchanges with the service run over the engine's HTTP client on the
// main thread; a call made on another thread is carried there through the main-thread queue.
// Identity tokens are kept in memory and fetched again (with the refresh credential) once they
// are close to expiry, by the engine's monotonic clock. The signed-in session survives restarts
// in an owner-only file of its own (FirebaseAuthSessionStore); it is read again whenever the
// persistent data folder changes. Nothing here logs a token or a credential.
//
// CurrentUser, SignOut and the user's getters are safe from any thread.

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/async/SdkTask.h"
#include "platform/sdk/firebase/FirebaseApp.h"

namespace firebase::auth {

enum class AuthError : int {
    None = 0,
    Failure = 1,               // the service refused the call for another reason
    NetworkRequestFailed = 2,  // no usable answer: no connection, time-out, aborted
    InvalidCustomToken = 3,    // a custom sign-in token that is malformed, expired or of another project
    UserTokenExpired = 4,      // the refresh credential is no longer valid: the user was signed out
    NoSignedInUser = 5,        // the user is no longer the app's signed-in user
    InvalidResponse = 6,       // an answer the stand-in cannot read
};

class FirebaseAuthException : public std::runtime_error {
public:
    FirebaseAuthException(AuthError code, const std::string& message) : std::runtime_error(message), code_(code) {}
    AuthError ErrorCode() const noexcept { return code_; }

private:
    AuthError code_;
};

namespace detail {
struct AuthCore;
struct UserSession;
}  // namespace detail

// A signed-in user of one app. The object stays readable after a sign-out; its token requests
// then fail with NoSignedInUser.
class FirebaseUser {
public:
    const std::string& UserId() const;
    bool IsAnonymous() const;
    // "anonymous" or "custom".
    std::string ProviderId() const;
    // True while this is still its app's signed-in user.
    bool IsSignedIn() const;

    // The identity token: the one held while it is fresh, else a new one from the service
    // (forceRefresh always asks). Concurrent requests share one exchange.
    async::SdkTask<std::string> TokenAsync(bool forceRefresh) const;

    FirebaseUser(std::shared_ptr<detail::AuthCore> core, std::shared_ptr<detail::UserSession> session);

private:
    std::shared_ptr<detail::AuthCore> core_;
    std::shared_ptr<detail::UserSession> session_;
};

class FirebaseAuth {
public:
    static constexpr const char* DEFAULT_APP_NAME = sdk::firebase::FirebaseApp::DEFAULT_APP_NAME;
    // The identity project of the default app; a named app without a project id in its options
    // uses its own name.
    static constexpr const char* DEFAULT_PROJECT = "game";

    // The default app's instance; made on first use and kept for the process. Any thread.
    static FirebaseAuth* DefaultInstance();
    // The instance of the app; made on first use (the project taken from the app's options) and
    // kept for the process, also across resets of the apps. Any thread.
    static FirebaseAuth* GetAuth(const sdk::firebase::FirebaseApp& app);
    // The same by the app's name ("" and "[DEFAULT]" also name the default app).
    static FirebaseAuth* GetAuth(const std::string& appName);

    const std::string& AppName() const;
    const std::string& ProjectId() const;

    // Null when nobody is signed in.
    std::shared_ptr<FirebaseUser> CurrentUser() const;

    // A new anonymous user, replacing a signed-in user that is not anonymous; an anonymous user
    // already signed in is answered as it is.
    async::SdkTask<std::shared_ptr<FirebaseUser>> SignInAnonymouslyAsync();
    // The user a custom token minted by the studio server names; replaces the signed-in user.
    async::SdkTask<std::shared_ptr<FirebaseUser>> SignInWithCustomTokenAsync(const std::string& customToken);
    // Forgets the session here and in the store at once; the credential is revoked at the
    // service in the background.
    void SignOut();

    // The identity service's base address ("http://127.0.0.1:PORT", no trailing slash), shared
    // by every app. Until set, exchanges fail with NetworkRequestFailed. Any thread.
    static void SetServiceAddress(std::string baseAddress);
    static std::string ServiceAddress();

    // Every instance forgets its session in memory (not the files) and the address is cleared.
    static void ResetForTests();

    FirebaseAuth(const std::string& appName, const std::string& projectId);
    ~FirebaseAuth();
    FirebaseAuth(const FirebaseAuth&) = delete;
    FirebaseAuth& operator=(const FirebaseAuth&) = delete;

private:
    async::SdkTask<std::shared_ptr<FirebaseUser>> SignIn(const std::string& action, std::string body);
    static FirebaseAuth* Instance(const std::string& appName, const std::string& projectId);

    std::shared_ptr<detail::AuthCore> core_;
};

}  // namespace firebase::auth
