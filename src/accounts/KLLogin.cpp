/*
 * Runs social and anonymous logins and logouts one at a time through a queue, and hands cloud save
 * the game user id as it changes. Each request becomes an attempt that gets a `done` function, and
 * the next attempt starts once that is called. A Facebook login goes from the social network to
 * the auth provider's token chain, then through a cloud save sync if enabled, to analytics and the
 * result. PostToMain brings promise answers to the main thread. Pending callbacks hold the module
 * weakly, so an answer that comes after its destruction does nothing.
 */
#include "accounts/KLLogin.h"

#include <exception>
#include <utility>

#include "frame/Extensions.h"
#include "platform/async/MainThreadDispatcher.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SafeCall.h"
#include "platform/sdk/facebook/FB.h"
#include "platform/sdk/facebook/FacebookLogin.h"

namespace kl {
namespace {

using Done = std::function<void()>;

// Runs the step on the main thread while the module lives: at once when already there (the
// social network and the main-thread promises answer there), else in the next frame.
void PostToMain(const std::weak_ptr<KLLogin>& weak, std::function<void(KLLogin&)> step) {
    auto run = [weak, step = std::move(step)] {
        // The lock keeps the module alive for the whole step, even if a callback inside it drops
        // the last outside reference.
        if (auto self = weak.lock()) step(*self);
    };
    if (engine::Engine::IsMainThread()) {
        run();
    } else {
        async::MainThreadDispatcher::Enqueue(std::move(run));
    }
}

}  // namespace

KLLoginSdk KLLoginSdk::Default() {
    KLLoginSdk sdk;
    sdk.isInitialized = [] { return sdk::facebook::FB::IsInitialized(); };
    sdk.initialize = [](std::function<void()> onInitialized) { sdk::facebook::FB::Init(std::move(onInitialized)); };
    sdk.activateApp = [] { sdk::facebook::FB::ActivateApp(); };
    // The pair is token text first, user id second; RestoreLoggedUser relies on that order.
    sdk.currentAccessToken = []() -> std::optional<std::pair<std::string, std::string>> {
        auto token = sdk::facebook::FacebookLogin::CurrentAccessToken();
        if (!token) return std::nullopt;
        return std::make_pair(token->tokenString, token->userId);
    };
    return sdk;
}

// Inside the parentheses the names mean the parameters, not the members. weak_from_this is still
// empty during construction, so work that needs it has to wait for Initialize.
KLLogin::KLLogin(std::shared_ptr<IAuthProvider> authProvider, std::shared_ptr<ISocialNetwork> socialNetwork,
                 std::shared_ptr<ICloudSaveServices> cloudSaveServices, std::shared_ptr<ISocialAnalytics> socialAnalytics,
                 KLLoginSdk sdk)
    : authProvider(Extensions::ThrowIfNull(std::move(authProvider), "authProvider")),
      socialNetwork(Extensions::ThrowIfNull(std::move(socialNetwork), "socialNetwork")),
      cloudSaveServices(Extensions::ThrowIfNull(std::move(cloudSaveServices), "cloudSaveServices")),
      socialAnalytics(Extensions::ThrowIfNull(std::move(socialAnalytics), "socialAnalytics")),
      sdk_(std::move(sdk)) {}

KLLogin::~KLLogin() = default;

bool KLLogin::IsLoggedIntoSocial() { return socialNetwork->IsLoggedIn(); }

// ---- one attempt at a time ------------------------------------------------------------------

void KLLogin::Enqueue(Attempt attempt) {
    attempts_.push_back(std::move(attempt));
    RunNext();
}

// Starts queued attempts until one is left waiting for its answer; the `done` of that attempt
// calls back in here to go on.
void KLLogin::RunNext() {
    // An attempt that ends inside its own start comes back here; the loop below goes on.
    if (pumping_) return;
    pumping_ = true;
    // With attempts A and B queued, an A that ends at once clears running_ and the loop takes B.
    // If A is still waiting, running_ stays true and the loop ends with B queued.
    while (!running_ && !attempts_.empty()) {
        Attempt attempt = std::move(attempts_.front());
        attempts_.pop_front();
        // Set before the call, because an attempt may call `done` before it returns; setting it
        // afterwards would block the queue for good.
        running_ = true;
        try {
            attempt(DoneOnce());
        } catch (...) {
            Extensions::LogError(this, "A login step failed: " + engine::ExceptionText(std::current_exception()));
            // An attempt that threw may not have called `done`, so the queue is released here.
            running_ = false;
        }
    }
    pumping_ = false;
}

// Builds the function that ends one attempt. The flag is shared by all copies of it, since the
// success and failure paths each carry their own copy.
std::function<void()> KLLogin::DoneOnce() {
    auto called = std::make_shared<bool>(false);
    std::weak_ptr<KLLogin> weak = weak_from_this();
    return [weak, called] {
        // A second call must not clear running_, which may by then belong to a later attempt.
        if (*called) return;
        *called = true;
        if (auto self = weak.lock()) {
            self->running_ = false;
            self->RunNext();
        }
    };
}

void KLLogin::Login(IKLLoginResult callback, Providers provider) {
    std::weak_ptr<KLLogin> weak = weak_from_this();
    Enqueue([weak, callback, provider](Done done) {
        auto self = weak.lock();
        // Returning without `done` is harmless here, as the queue is gone together with the
        // module.
        if (!self) return;
        if (provider == Providers::Facebook) {
            self->FacebookLogin(callback, std::move(done));
        } else {
            // Every provider other than Facebook takes this path.
            self->FirebaseLogin(callback, std::move(done));
        }
    });
}

void KLLogin::Logout(IKLLoginResult callback, Providers provider) {
    std::weak_ptr<KLLogin> weak = weak_from_this();
    Enqueue([weak, callback, provider](Done done) {
        auto self = weak.lock();
        if (!self) return;
        if (provider == Providers::Facebook) {
            self->FacebookLogout(callback, std::move(done));
        } else {
            self->FirebaseLogout(callback, std::move(done));
        }
    });
}

// ---- logins ---------------------------------------------------------------------------------

void KLLogin::FacebookLogin(IKLLoginResult callback, Done done) {
    std::weak_ptr<KLLogin> weak = weak_from_this();
    socialNetwork->Login([weak, callback, done](bool success, std::shared_ptr<KLLoginUser> user, const std::string& message) {
        auto self = weak.lock();
        if (!self) return;
        // A failure with an empty message keeps it empty, and Finish then logs nothing but still
        // reports the failure.
        if (!success || !user) {
            // A success without a user cannot go on: there is no token to exchange.
            std::string text = success && message.empty() ? std::string("The social network answered without a user.") : message;
            self->Finish(callback, false, text, Providers::Facebook, true);
            done();
            return;
        }
        // Stored before the chain runs because SubmitLoginAnalytics reads it at the end; a
        // successful SocialLogout after a failed chain clears it again.
        self->loggedUser_ = user;
        self->authProvider->LoginWithFacebook(user->AccessTokenString(), user->UserId())
            .Then([weak, callback,
                   done] { PostToMain(weak, [callback, done](KLLogin& me) { me.OnChainResolved(callback, done); }); },
                  [weak, callback, done](const std::exception_ptr& failure) {
                      std::string text = engine::ExceptionText(failure);
                      PostToMain(weak,
                                 [callback, done, text](KLLogin& me) { me.FailFacebookLogin(callback, done, text, false); });
                  });
    });
}

void KLLogin::OnChainResolved(IKLLoginResult callback, Done done) {
    // Must come before Sync, so that cloud save works with the game user the chain has just signed
    // in.
    RefreshCloudSaveUserId();
    if (!cloudSaveServices->ServicesAreEnabled()) {
        FinishFacebookLogin(callback, done);
        return;
    }
    std::weak_ptr<KLLogin> weak = weak_from_this();
    // Sync can fail by throwing or through its promise; both ways end in FailFacebookLogin with
    // the game user marked as replaced.
    async::Promise<void> sync = nullptr;
    try {
        sync = cloudSaveServices->Sync(false);
    } catch (...) {
        FailFacebookLogin(callback, done, engine::ExceptionText(std::current_exception()), true);
        return;
    }
    sync.Then(
        [weak, callback, done] { PostToMain(weak, [callback, done](KLLogin& me) { me.FinishFacebookLogin(callback, done); }); },
        [weak, callback, done](const std::exception_ptr& failure) {
            std::string text = engine::ExceptionText(failure);
            // The chain had already replaced the game user.
            PostToMain(weak, [callback, done, text](KLLogin& me) { me.FailFacebookLogin(callback, done, text, true); });
        });
}

void KLLogin::FinishFacebookLogin(IKLLoginResult callback, Done done) {
    Extensions::Log(this, "Finished syncing with cloud save");
    SubmitLoginAnalytics();
    // The result goes out before `done`, so listeners hear of this login before the next queued
    // attempt starts. Analytics are not waited for.
    Finish(callback, true, std::string(LOGIN_SUCCESS) + ToString(Providers::Facebook), Providers::Facebook, true);
    done();
}

void KLLogin::FailFacebookLogin(IKLLoginResult callback, Done done, const std::string& message, bool gameUserReplaced) {
    // A chain that failed before the game user was replaced leaves the player on the game user
    // they had, so nothing tied to it is lost.
    SocialLogout(!gameUserReplaced, std::move(done), [this, callback, message](bool, const std::string&) {
        // The logout's own outcome is ignored: the caller gets the login error either way.
        // Capturing `this` is fine because SocialLogout calls this function only while it holds a
        // strong reference.
        Finish(callback, false, message, Providers::Facebook, true);
    });
}

void KLLogin::FirebaseLogin(IKLLoginResult callback, Done done) {
    std::weak_ptr<KLLogin> weak = weak_from_this();
    // No social user is involved, so this path neither syncs cloud save nor sends analytics.
    authProvider->LoginWithInstallation().Then(
        [weak, callback, done] {
            PostToMain(weak, [callback, done](KLLogin& me) {
                me.Finish(callback, true, std::string(LOGIN_SUCCESS) + ToString(Providers::Firebase), Providers::Firebase, true);
                done();
            });
        },
        [weak, callback, done](const std::exception_ptr& failure) {
            std::string text = engine::ExceptionText(failure);
            PostToMain(weak, [callback, done, text](KLLogin& me) {
                me.Finish(callback, false, text, Providers::Firebase, true);
                done();
            });
        });
}

void KLLogin::SubmitLoginAnalytics() {
    // This copy keeps the user alive while the friends request runs, even if a logout clears
    // loggedUser_ meanwhile.
    std::shared_ptr<const KLLoginUser> user = loggedUser_;
    if (!user) {
        Extensions::LogError(this, "Cant send analytics for a null logged user");
        return;
    }
    std::weak_ptr<KLLogin> weak = weak_from_this();
    socialNetwork->GetFriends([weak, user](std::shared_ptr<const ISocialNetwork::FriendList> friends) {
        auto self = weak.lock();
        if (!self) return;
        self->socialAnalytics->LogFacebookLogin(FacebookLoginAction::LogIn, user.get(), friends.get());
        Extensions::Log(self.get(), "Logged user: {0}", user->ToString());
    });
}

// ---- logouts --------------------------------------------------------------------------------

void KLLogin::SocialLogout(bool keepGameUser, Done done, SocialLogoutDone inner) {
    // Shared by real logouts and failed logins. After a failed token chain keepGameUser is true
    // and only the social and cross-app users go; after a failed sync it is false, so the game
    // user goes too and a new anonymous login starts.
    Extensions::Log(this, "Logging out of Facebook.");
    std::weak_ptr<KLLogin> weak = weak_from_this();
    socialNetwork->Logout([weak, keepGameUser, done, inner](bool success, const std::string& message) {
        auto self = weak.lock();
        if (!self) return;
        // Stays null unless an anonymous login is started, which decides below whether `done` is
        // called at once or later.
        async::Promise<void> anonymous = nullptr;
        // If the social network refuses the logout, no user is touched and only the failure is
        // reported.
        if (success) {
            self->loggedUser_ = nullptr;
            self->authProvider->LogoutCrossUser();
            if (!keepGameUser) {
                // The old game user has to be signed out before the anonymous login is requested.
                self->authProvider->LogoutGameUser();
                anonymous = self->authProvider->LoginWithInstallation();
            }
            self->RefreshCloudSaveUserId();
        }
        // The result is reported without waiting for the anonymous login; only the next attempt
        // waits.
        inner(success, message);
        if (!anonymous) {
            done();
            return;
        }
        // The next attempt waits for the new game user, and cloud save learns its id.
        anonymous.Then(
            [weak, done] {
                PostToMain(weak, [done](KLLogin& me) {
                    me.RefreshCloudSaveUserId();
                    done();
                });
            },
            [weak, done](const std::exception_ptr& failure) {
                // A failed anonymous login still calls `done`, otherwise the queue would stop
                // here.
                std::string text = engine::ExceptionText(failure);
                PostToMain(weak, [done, text](KLLogin& me) {
                    Extensions::LogWarning(&me, "The new anonymous login failed: {0}", text);
                    me.RefreshCloudSaveUserId();
                    done();
                });
            });
    });
}

void KLLogin::FacebookLogout(IKLLoginResult callback, Done done) {
    // Checked when the attempt runs, not when it is queued, so a second logout queued behind a
    // successful one is reported as failed and leaves the game user alone.
    if (!IsLoggedIntoSocial()) {
        Finish(callback, false, NOT_LOGGED_IN_SOCIAL, Providers::Facebook, false);
        done();
        return;
    }
    SocialLogout(false, std::move(done), [this, callback](bool success, const std::string& message) {
        Finish(callback, success, message, Providers::Facebook, false);
    });
}

void KLLogin::FirebaseLogout(IKLLoginResult callback, Done done) {
    // Unlike FacebookLogout, this leaves the social login in place and starts no new anonymous
    // login.
    authProvider->LogoutGameUser();
    Finish(callback, true, LOGGED_OUT, Providers::Firebase, false);
    done();
}

// ---- shared steps ---------------------------------------------------------------------------

void KLLogin::RefreshCloudSaveUserId() {
    // Exceptions stop here, because callers such as Finish still have to report their result and
    // call `done` afterwards.
    try {
        cloudSaveServices->SetUserId(authProvider->GetGameUserId());
    } catch (...) {
        Extensions::LogError(this,
                             "Could not hand the user id to cloud save: " + engine::ExceptionText(std::current_exception()));
    }
}

// Reports one result: log, cloud save id, the caller's callback, then the event. Exceptions from
// the callback and the handlers are caught separately, so one cannot silence the other or keep the
// caller from reaching `done`.
void KLLogin::Finish(const IKLLoginResult& callback, bool success, const std::string& message, Providers provider, bool login) {
    if (!message.empty()) {
        if (success) {
            Extensions::Log(this, message);
        } else {
            Extensions::LogError(this, message);
        }
    }
    RefreshCloudSaveUserId();
    // The callback may be empty; RefreshLoginStatus passes nullptr.
    if (callback) {
        try {
            callback(success, message, provider);
        } catch (...) {
            Extensions::LogError(this, "A login callback failed: " + engine::ExceptionText(std::current_exception()));
        }
    }
    // `login` selects the event, not success, so a failed login is raised on onLogin_ with success
    // false.
    try {
        (login ? onLogin_ : onLogout_).Raise(success, message, provider);
    } catch (...) {
        Extensions::LogError(this, "A login handler failed: " + engine::ExceptionText(std::current_exception()));
    }
}

void KLLogin::RefreshLoginStatus() {
    // Only one status check runs at a time; further calls are dropped, not queued.
    if (!IsLoggedIntoSocial() || isRefreshingLoginStatus) return;
    isRefreshingLoginStatus = true;
    std::weak_ptr<KLLogin> weak = weak_from_this();
    socialNetwork->FetchAppConnectionStatus([weak](bool stillConnected, const std::string&) {
        auto self = weak.lock();
        if (!self) return;
        // The logout goes through the queue and so waits for a running attempt. The flag covers
        // the check, not the end of that logout.
        if (!stillConnected) self->Logout(nullptr, Providers::Facebook);
        self->isRefreshingLoginStatus = false;
    });
}

// ---- start-up -------------------------------------------------------------------------------

void KLLogin::Initialize() {
    std::weak_ptr<KLLogin> weak = weak_from_this();
    // Copies the function itself, so it can run without the module.
    auto activate = [activateApp = sdk_.activateApp] {
        if (activateApp) activateApp();
    };
    // The stored sign-in is only known once the SDK is up.
    auto restore = [weak] {
        // Queued like a login, so a Login requested during start-up cannot overlap with the
        // restore.
        if (auto self = weak.lock()) {
            self->Enqueue([weak](Done done) {
                if (auto me = weak.lock()) me->RestoreLoggedUser(std::move(done));
            });
        }
    };
    if (sdk_.isInitialized && sdk_.isInitialized()) {
        activate();
        restore();
    } else if (sdk_.initialize) {
        // The SDK may answer much later; logins requested before then are queued ahead of the
        // restore.
        sdk_.initialize([activate, restore] {
            activate();
            restore();
        });
    } else {
        restore();
    }
    // Does not wait for the restore, which changes only the social user and not the game user id.
    RefreshCloudSaveUserId();
}

// Rebuilds loggedUser_ from a social login that is still valid. It calls no Finish, so no login
// event is raised.
void KLLogin::RestoreLoggedUser(Done done) {
    if (!IsLoggedIntoSocial()) {
        done();
        return;
    }
    std::weak_ptr<KLLogin> weak = weak_from_this();
    socialNetwork->FetchUserData("me", [weak, done](std::shared_ptr<KLSocialUser> user) {
        auto self = weak.lock();
        if (!self) return;
        auto token = self->sdk_.currentAccessToken ? self->sdk_.currentAccessToken() : std::nullopt;
        // Both the profile and the stored token are needed to build the user; if either is
        // missing, loggedUser_ stays as it was and the attempt still ends.
        if (user && token) {
            self->loggedUser_ =
                std::make_shared<KLLoginUser>(user->Id(), user->PictureUrl(), user->Name(), token->first, token->second);
            Extensions::Log(self.get(), "LoggedUser: {0}", self->loggedUser_->ToString());
        }
        done();
    });
}

}  // namespace kl
