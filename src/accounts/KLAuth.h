#pragma once
// The authentication module: the game user (default identity app) and the cross-app user (the
// studio's shared project, the named app "authServer"), their identity tokens, and the
// social-network login chain through the studio's authentication server:
//
//   A  GET  /auth/v3/users?fb_ids={id}                       which game user the server links
//   B  POST /auth/v3/users/actions/facebook/login            access token -> cross-app custom token
//   C  POST /auth/v3/users/{crossAppUid}/actions/game-login  cross-app user -> game custom token
//
// The chain waits for A's answer (its own 15 s time-out) before it sends C, so whether the
// current game user is offered for linking never depends on timing, and the lookup is kept per
// social-network user. Every token callback is called exactly once; a throw from it is logged.
// No token, custom token or access token is ever written to the log.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts/IAuthProvider.h"
#include "accounts/KLAuthServerOptions.h"
#include "frame/IKLAppComponent.h"
#include "platform/sdk/firebase/FirebaseApp.h"
#include "platform/sdk/firebase/FirebaseAuth.h"

namespace engine {
class HttpRequest;
}

namespace kl {

class KLAuth : public IAuthProvider, public IKLAppComponent, public std::enable_shared_from_this<KLAuth> {
public:
    static constexpr const char* SERVER_APP_NAME = "authServer";

    static constexpr const char* ANONYMOUS_SIGN_IN_ERROR = "Anonymous sign in ecountered an error.\n{0}";
    static constexpr const char* USER_ALREADY_LOGGED = "User is Already logged in.";
    static constexpr const char* NO_USER_LOGGED = "There is no user logged here.";

    static constexpr int LOOKUP_TIMEOUT_SECONDS = 15;
    static constexpr int LOGIN_TIMEOUT_SECONDS = 30;

    // Without options the build's asset (KLAuthServerOptions) is read at initialisation.
    KLAuth();
    explicit KLAuth(KLAuthServerOptions serverOptions);
    ~KLAuth() override;

    // ---- IAuthProvider ----
    async::Event<>& LoggedIntoGameAuth() override { return loggedIntoGameAuth_; }
    async::Event<>& LoggedOffFromGameAuth() override { return loggedOffFromGameAuth_; }
    void LogoutGameUser() override;
    void LogoutCrossUser() override;
    async::Promise<void> LoginWithInstallation() override;
    bool IsAnonymous() const override;
    async::Promise<void> LoginWithFacebook(const std::string& facebookAccessToken, const std::string& facebookUserId) override;
    std::string GetGameUserId() const override;
    std::optional<std::string> GetServerUserId() const override;
    void GetGameIdToken(IKLAuthResult callback, Providers provider) override;
    void GetCrossAppIdToken(IKLAuthResult callback, Providers provider) override;

    // ---- IKLAppComponent ----
    void Initialize() override;
    bool Initialized() const override { return true; }

    // Debug builds (and the editor) use the development server and option set.
    bool UsesDevAuthServer() const { return useDevAuthServer; }
    // The second app's options as it was created with them.
    const sdk::firebase::AppOptions& ServerAppOptions() const { return klServerOptions; }
    // What the server last reported for the social-network user of the running chain: nullopt
    // when it links no game user, empty text while unknown (no answer yet, or a failed lookup).
    std::optional<std::string> LookedUpGameUserId() const { return gameUserIdKLServer; }

private:
    struct Lookup;
    struct FacebookChain;

    void RequestToken(firebase::auth::FirebaseAuth* auth, IKLAuthResult callback, Providers provider);
    void RequestUserToken(const std::shared_ptr<firebase::auth::FirebaseUser>& user, IKLAuthResult callback, Providers provider);

    void StartLookup(const std::shared_ptr<FacebookChain>& chain);
    void OnLookupAnswer(const std::shared_ptr<Lookup>& lookup, engine::HttpRequest& request);
    void OnFacebookLoginAnswer(const std::shared_ptr<FacebookChain>& chain, engine::HttpRequest& request);
    void OnCrossAppSignedIn(const std::shared_ptr<FacebookChain>& chain,
                            const async::SdkTask<std::shared_ptr<firebase::auth::FirebaseUser>>& task);
    void OnCrossAppToken(const std::shared_ptr<FacebookChain>& chain, const KLAuthResult& result);
    void GameLoginStep(const std::shared_ptr<FacebookChain>& chain);
    void SendGameLogin(const std::shared_ptr<FacebookChain>& chain);
    void OnGameLoginAnswer(const std::shared_ptr<FacebookChain>& chain, engine::HttpRequest& request);
    bool SendsGameToken(const FacebookChain& chain) const;
    void RaiseLoggedIntoGameAuth();

    // Declaration order as the module's state.
    bool useDevAuthServer = false;
    std::string className;
    std::optional<std::string> gameUserIdKLServer = std::string();
    // Set by Initialize, read from the identity SDK's workers too.
    std::atomic<firebase::auth::FirebaseAuth*> gameAuth{nullptr};
    std::atomic<firebase::auth::FirebaseAuth*> serverAuth{nullptr};
    sdk::firebase::AppOptions klServerOptions;
    sdk::firebase::FirebaseApp* klServerApp = nullptr;

    std::optional<KLAuthServerOptions> serverOptions_;
    // The lookup of the chain that started last (main thread).
    std::shared_ptr<Lookup> currentLookup_;
    async::Event<> loggedIntoGameAuth_;
    async::Event<> loggedOffFromGameAuth_;
};

class KLAuthFactory {
public:
    static std::shared_ptr<KLAuth> Create();
    static std::shared_ptr<KLAuth> Create(KLAuthServerOptions serverOptions);
};

}  // namespace kl
