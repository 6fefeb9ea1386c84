#pragma once
// The login orchestration over the social network, the authentication module, the cloud save
// and the social analytics.
//
//   Facebook login   social login -> authentication chain -> cloud sync (when enabled)
//   Firebase login   a new anonymous game user for the installation
//   Facebook logout  social logout -> the cross-app user and the game user signed out -> a new
//                    anonymous game user
//   Firebase logout  the game user signed out
//
// Attempts run one at a time, in the order they were asked; a re-check of the social sign-in
// (on resume and on focus gained) that finds it invalid queues a Facebook logout. A login whose
// chain fails signs the social network and the cross-app user out but keeps the game user the
// player had: only a deliberate logout, or a failure after the game user was replaced, moves the
// player to a new anonymous user. The cloud-save user id follows the game user, also once the
// background anonymous login has finished.
//
// Every step runs on the main thread; outcomes that settle on worker threads are handed there
// through the main-thread dispatcher first. The module throws nothing after construction.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "accounts/IAuthProvider.h"
#include "accounts/IKLLogin.h"
#include "accounts/ISocialAnalytics.h"
#include "accounts/ISocialNetwork.h"
#include "data/ICloudSaveServices.h"
#include "frame/IKLAppComponent.h"

namespace kl {

// The social network's SDK as the login module uses it at start-up. The defaults are the SDK
// stand-in's; tests may hand in their own.
struct KLLoginSdk {
    std::function<bool()> isInitialized;
    // Initialises the SDK; the action runs once it is done.
    std::function<void(std::function<void()> onInitialized)> initialize;
    std::function<void()> activateApp;
    // The stored access token (text, user id), when there is one.
    std::function<std::optional<std::pair<std::string, std::string>>()> currentAccessToken;

    static KLLoginSdk Default();
};

class KLLogin : public IKLLogin, public IKLAppComponent, public std::enable_shared_from_this<KLLogin> {
public:
    static constexpr const char* LOGIN_SUCCESS = "Login finished successfully. Provider: ";
    static constexpr const char* LOGGED_OUT = "Logged out successfully";
    static constexpr const char* NOT_LOGGED_IN_SOCIAL = "Cannot logout from Facebook because it is not logged in";

    // Each argument is required (ArgumentNullException "authProvider", "socialNetwork",
    // "cloudSaveServices", "socialAnalytics", in that order).
    KLLogin(std::shared_ptr<IAuthProvider> authProvider, std::shared_ptr<ISocialNetwork> socialNetwork,
            std::shared_ptr<ICloudSaveServices> cloudSaveServices, std::shared_ptr<ISocialAnalytics> socialAnalytics,
            KLLoginSdk sdk = KLLoginSdk::Default());
    ~KLLogin() override;

    // ---- IKLLogin ----
    std::shared_ptr<const KLLoginUser> LoggedUser() const override { return loggedUser_; }
    KLLoginEvent& OnLogin() override { return onLogin_; }
    KLLoginEvent& OnLogout() override { return onLogout_; }
    void Login(IKLLoginResult callback, Providers provider) override;
    void Logout(IKLLoginResult callback, Providers provider) override;
    bool IsLoggedIntoSocial() override;

    // ---- IKLAppComponent ----
    void Initialize() override;
    void NotifyAppResume() override { RefreshLoginStatus(); }
    void NotifyGotFocus() override { RefreshLoginStatus(); }
    bool Initialized() const override { return true; }

    // True while a re-check of the social sign-in waits for its answer.
    bool IsRefreshingLoginStatus() const { return isRefreshingLoginStatus; }
    // True while an attempt runs (or waits for the background anonymous login it started).
    bool IsBusy() const { return running_; }

private:
    // Runs an attempt; it calls `done` once, when the next one may start.
    using Attempt = std::function<void(std::function<void()> done)>;
    // (success, message) of the social-logout step.
    using SocialLogoutDone = std::function<void(bool success, const std::string& message)>;

    void Enqueue(Attempt attempt);
    void RunNext();
    std::function<void()> DoneOnce();

    void FacebookLogin(IKLLoginResult callback, std::function<void()> done);
    void OnChainResolved(IKLLoginResult callback, std::function<void()> done);
    void FinishFacebookLogin(IKLLoginResult callback, std::function<void()> done);
    void FailFacebookLogin(IKLLoginResult callback, std::function<void()> done, const std::string& message,
                           bool gameUserReplaced);
    void FirebaseLogin(IKLLoginResult callback, std::function<void()> done);
    void FacebookLogout(IKLLoginResult callback, std::function<void()> done);
    void FirebaseLogout(IKLLoginResult callback, std::function<void()> done);

    // Signs the social network out; on success the cross-app user too, and unless keepGameUser
    // the game user, with a new anonymous one started in the background (`done` waits for it).
    void SocialLogout(bool keepGameUser, std::function<void()> done, SocialLogoutDone inner);
    void SubmitLoginAnalytics();
    void RefreshCloudSaveUserId();
    void Finish(const IKLLoginResult& callback, bool success, const std::string& message, Providers provider, bool login);
    void RefreshLoginStatus();
    void RestoreLoggedUser(std::function<void()> done);

    std::shared_ptr<IAuthProvider> authProvider;
    std::shared_ptr<ISocialNetwork> socialNetwork;
    std::shared_ptr<ICloudSaveServices> cloudSaveServices;
    std::shared_ptr<ISocialAnalytics> socialAnalytics;
    bool isRefreshingLoginStatus = false;

    KLLoginSdk sdk_;
    std::shared_ptr<const KLLoginUser> loggedUser_;
    KLLoginEvent onLogin_;
    KLLoginEvent onLogout_;
    std::deque<Attempt> attempts_;
    bool running_ = false;
    bool pumping_ = false;
};

}  // namespace kl
