// The social-network client over the login module, the login screen and the switch-user screen.

#include <gtest/gtest.h>

#include "accounts/IKLLogin.h"
#include "accounts/LoginTestSupport.h"
#include "accounts/SocialTestSupport.h"
#include "content/BundleResources.h"
#include "frame/GameServices.h"
#include "frame/KLException.h"
#include "game/GameBuilders.h"
#include "game/downloads/ContentBuilders.h"
#include "game/login/FacebookClient.h"
#include "game/login/FacebookSignals.h"
#include "game/login/LoginGraphics.h"
#include "game/login/SwitchUserGraphics.h"
#include "game/login/UIAutomationBoot.h"
#include "game/premium/PremiumFakes.h"
#include "hub/KLApp.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/bundles/BundleBuilders.h"
#include "platform/engine/bundles/BundleTestSupport.h"

namespace {

using kl::Providers;

// The login module as the client sees it: the test answers each attempt by raising its events.
class FakeLogin : public kl::IKLLogin {
public:
    std::shared_ptr<const kl::KLLoginUser> LoggedUser() const override { return nullptr; }
    kl::KLLoginEvent& OnLogin() override { return onLogin; }
    kl::KLLoginEvent& OnLogout() override { return onLogout; }
    // The result callback is dropped, so a client can learn the outcome only from the events. With
    // failAtOnce the event is raised while the caller is still inside Login.
    void Login(kl::IKLLoginResult, Providers provider) override {
        logins.push_back(provider);
        if (failAtOnce) onLogin.Raise(false, "Facebook not Initialized", provider);
    }
    void Logout(kl::IKLLoginResult, Providers provider) override { logouts.push_back(provider); }
    bool IsLoggedIntoSocial() override { return social; }

    kl::KLLoginEvent onLogin, onLogout;
    std::vector<Providers> logins, logouts;
    bool social = false;
    bool failAtOnce = false;
};

// A promise that is still pending leaves both fields at their defaults, which is how the tests
// tell waiting from failure.
struct Outcome {
    bool resolved = false;
    std::string error;
};

std::shared_ptr<Outcome> Watch(const async::Promise<void>& promise) {
    // Both handlers share ownership of the outcome, so it stays valid when the promise settles
    // long after this function has returned.
    auto outcome = std::make_shared<Outcome>();
    promise.Then([outcome] { outcome->resolved = true; },
                 [outcome](const std::exception_ptr& e) {
                     try {
                         std::rethrow_exception(e);
                     } catch (const kl::KLException& k) {
                         // Message and code are joined, as in kept/ERROR_OPERATION, so one
                         // comparison covers both.
                         outcome->error = k.Message() + "/" + kl::ToString(k.ErrorCode);
                     }
                 });
    return outcome;
}

class Login : public ::testing::Test {
protected:
    // The fakes are in place before a test creates a FacebookClient, because the client already
    // subscribes to the login events and looks at the social state in its constructor.
    Login() {
        kl::KLApp::Services().login = login;
        kl::KLApp::Services().auth = auth;
        kl::KLApp::Services().social = social;
        kl::GameServices::RegisterService<kl::ISignalDispatcher>(dispatcher);
        // Signals are recorded as text in the order they arrive, including the provider, so a test
        // can see the ones that did not settle a promise.
        dispatcher->AddListener<game::FacebookLogin>([this](const game::FacebookLogin& s) {
            signals.push_back("login " + std::string(s.success ? "ok " : "failed ") + kl::ToString(s.provider));
        });
        dispatcher->AddListener<game::FacebookLogout>(
            [this](const game::FacebookLogout& s) { signals.push_back("logout " + std::string(s.success ? "ok" : "failed")); });
    }
    ~Login() override { kl::GameServices::Clear(); }

    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
    // These initializers run before the constructor's body, which hands the same objects to the
    // services. Tests keep them here to steer the fakes and read their records.
    std::shared_ptr<FakeLogin> login = std::make_shared<FakeLogin>();
    std::shared_ptr<logintest::FakeAuth> auth = std::make_shared<logintest::FakeAuth>();
    std::shared_ptr<logintest::FakeSocialNetwork> social = std::make_shared<logintest::FakeSocialNetwork>();
    std::shared_ptr<kl::SignalDispatcher> dispatcher = std::make_shared<kl::SignalDispatcher>();
    std::vector<std::string> signals;
};

TEST_F(Login, OneAttemptAtATimeSettledOnlyByTheSocialProvider) {
    game::FacebookClient client(dispatcher);
    auto first = client.Login();
    auto second = client.Login();
    // While an attempt is running, a second call gets the same promise back and the module sees
    // only one login.
    EXPECT_EQ(first, second);
    EXPECT_EQ(login->logins, (std::vector<Providers>{Providers::Facebook}));

    // An anonymous login run through the same module meanwhile settles nothing here.
    login->onLogin.Raise(false, "anonymous failed", Providers::Firebase);
    auto outcome = Watch(first);
    EXPECT_FALSE(outcome->resolved);
    EXPECT_TRUE(outcome->error.empty());

    login->onLogin.Raise(true, "", Providers::Facebook);
    EXPECT_TRUE(outcome->resolved);
    // The Firebase result was still announced as a signal. The provider check guards only the
    // client's promise, so listeners have to look at the provider themselves.
    EXPECT_EQ(signals, (std::vector<std::string>{"login failed Firebase", "login ok Facebook"}));

    // The same for logout.
    auto logout = Watch(client.Logout());
    login->onLogout.Raise(false, "kept", Providers::Firebase);
    EXPECT_TRUE(logout->error.empty());
    login->onLogout.Raise(false, "kept", Providers::Facebook);
    EXPECT_EQ(logout->error, "kept/ERROR_OPERATION");
}

TEST_F(Login, AResultDuringTheCallAndADisposedClient) {
    // The answer now comes before Login has returned. The client must have its promise ready
    // before it calls the module, or this failure would be lost and the caller would wait forever.
    login->failAtOnce = true;
    {
        game::FacebookClient client(dispatcher);
        auto outcome = Watch(client.Login());
        EXPECT_EQ(outcome->error, "Facebook not Initialized/ERROR_OPERATION");
        EXPECT_EQ(login->onLogin.SubscriberCount(), 1u);
    }
    // Leaving the scope destroyed the client, which must take its handlers off both events.
    // Otherwise the next raise would call into a dead object.
    EXPECT_EQ(login->onLogin.SubscriberCount(), 0u);
    EXPECT_EQ(login->onLogout.SubscriberCount(), 0u);
    game::FacebookClient client(dispatcher);
    // Dispose has to detach the client while the object is still alive, so the raise that follows
    // sends no further signal.
    client.Dispose();
    login->onLogin.Raise(true, "", Providers::Facebook);
    EXPECT_EQ(signals.size(), 1u);  // only the first client's answer
}

TEST_F(Login, PreFetchOnlyWhenSignedInAndAvailable) {
    // The constructor decides about the friends request. Signed out, it does nothing; signed in
    // without the social network available, it logs an error; with both, it asks once. The call
    // count is shared by all three clients.
    game::FacebookClient quiet(dispatcher);
    EXPECT_EQ(social->friendsCalls, 0);
    login->social = true;
    game::FacebookClient unavailable(dispatcher);
    EXPECT_TRUE(log.Contains(game::FacebookClient::PREFETCH_ERROR));
    social->loggedIn = true;
    game::FacebookClient client(dispatcher);
    EXPECT_EQ(social->friendsCalls, 1);
}

// The screens, over stand-in scenes.
class Screens : public Login {
protected:
    Screens() {
        game::RegisterContentBuilders();
        game::RegisterGameBuilders();
        // The Downloads scene is replaced by a counter after the game's builders are registered,
        // so a test can tell that a screen moved on without running real downloads.
        engine::BundleBuilders::RegisterScene("Downloads", [this](const engine::SceneContext&) { ++downloadsBuilt; });
        // The fakes still report a signed-out player here, so creating the shared client asks for
        // no friends. It and the other services are registered before a test creates a screen.
        facebook = std::make_shared<game::FacebookClient>(dispatcher);
        kl::GameServices::RegisterService<game::FacebookClient>(facebook);
        kl::GameServices::RegisterService<game::ITouchLocker>(touch);
        kl::GameServices::RegisterService<game::ILoadingIndicator>(indicator);
    }
    bool Until(const std::function<bool()>& condition, int frames = 60) { return bundletest::StepUntil(h, condition, frames); }

    std::shared_ptr<game::FacebookClient> facebook;
    std::shared_ptr<premium_test::FakeTouch> touch = std::make_shared<premium_test::FakeTouch>();
    std::shared_ptr<premium_test::FakeIndicator> indicator = std::make_shared<premium_test::FakeIndicator>();
    std::shared_ptr<socialtest::RecordingAnalytics> analytics = std::make_shared<socialtest::RecordingAnalytics>();
    int downloadsBuilt = 0;
};

TEST_F(Screens, LoginScreenSocialButton) {
    auto* screen = engine::GameObject::Create("Login")->AddComponent<game::LoginGraphics>();
    screen->analytics = analytics;
    screen->OnSocialButton();
    // The second tap comes while the first attempt is running and must not reach the login module.
    screen->OnSocialButton();
    EXPECT_EQ(login->logins.size(), 1u);
    EXPECT_TRUE(touch->locked);
    EXPECT_TRUE(indicator->shown);

    login->onLogin.Raise(false, "cancelled", Providers::Facebook);
    h.Step();
    // After a failure the screen has to release the touch lock, the indicator and its running
    // flag, or the player could not try again as the next tap does.
    EXPECT_FALSE(screen->IsLoginRunning());
    EXPECT_FALSE(touch->locked);
    EXPECT_FALSE(indicator->shown);
    EXPECT_TRUE(log.Contains("[LoginGraphics] OnLoginFailed"));

    screen->OnSocialButton();
    // The state changes before the event is raised, so code that reads it while handling the
    // result already sees a signed-in player.
    login->social = true;
    login->onLogin.Raise(true, "", Providers::Facebook);
    ASSERT_TRUE(Until([&] { return downloadsBuilt == 1; }));
    // Two attempts were made and only the successful one may be reported.
    EXPECT_EQ(analytics->Events("logged_in_with_facebook").size(), 1u);
    EXPECT_FALSE(touch->locked);
}

TEST_F(Screens, GuestButtonLeavesTheSocialNetworkFirstAndAcceptsAnAnonymousPlayer) {
    auto* screen = engine::GameObject::Create("Login")->AddComponent<game::LoginGraphics>();
    screen->analytics = analytics;
    login->social = true;
    // The player is still signed in to the social network, so the button starts a logout first. No
    // installation sign-in may begin until that logout is answered.
    screen->OnGuestButton();
    EXPECT_EQ(login->logouts, (std::vector<Providers>{Providers::Facebook}));
    EXPECT_TRUE(auth->installationCalls.empty());
    // Leaving the social network signed in a new anonymous player.
    login->social = false;
    auth->anonymous = true;
    login->onLogout.Raise(true, "", Providers::Facebook);
    ASSERT_TRUE(Until([&] { return downloadsBuilt == 1; }));
    EXPECT_TRUE(auth->installationCalls.empty());
    EXPECT_TRUE(analytics->Events("logged_in_with_facebook").empty());

    // No session at all: the installation sign-in.
    auth->anonymous = false;
    auth->installationAnswer = true;
    auto* again = engine::GameObject::Create("Login")->AddComponent<game::LoginGraphics>();
    // Now there is neither a social login nor an anonymous player, so the screen skips the logout
    // and goes straight to the installation sign-in. The count of 2 includes the first screen's
    // load.
    again->OnGuestButton();
    EXPECT_EQ(auth->installationCalls.size(), 1u);
    ASSERT_TRUE(Until([&] { return downloadsBuilt == 2; }));
}

class SwitchUser : public Screens {
protected:
    // The screen object exists only after its scene has loaded, so the lookup comes last. Tests
    // set the game user before calling this, because the screen starts signing in as soon as it
    // opens.
    void Open() {
        auto request = kl::BundleResources::LoadScene(game::SwitchUserGraphics::BUNDLE, game::SwitchUserGraphics::SCENE,
                                                      engine::LoadSceneMode::Additive);
        ASSERT_TRUE(Until([&] { return request->IsDone(); }));
        ASSERT_TRUE(request->Succeeded());
        screen = engine::FindObjectOfType<game::SwitchUserGraphics>();
        ASSERT_TRUE(screen);
    }
    bool Open_() const { return engine::SceneManager::GetSceneByName(game::SwitchUserGraphics::SCENE).isLoaded(); }

    engine::Ref<game::SwitchUserGraphics> screen;
};

TEST_F(SwitchUser, TheSameGameUserClosesTheScreen) {
    auth->gameUserId = "player-1";
    Open();
    // No button was pressed: opening the scene alone started the sign-in.
    EXPECT_EQ(screen->state(), game::SwitchUserGraphics::State::SigningIn);
    EXPECT_TRUE(screen->loadingObject->activeSelf());
    // The game user is still player-1 after the login, so there is nothing to choose and the
    // screen closes by itself.
    login->onLogin.Raise(true, "", Providers::Facebook);
    ASSERT_TRUE(Until([&] { return !Open_(); }));
}

TEST_F(SwitchUser, AnotherGameUserOffersTheChoiceAndTheGuestChoiceReloads) {
    auth->gameUserId = "player-1";
    Open();
    // The id changes between opening and the login result, as when the social account belongs to
    // another player. The screen compares the two and offers the choice instead of closing.
    auth->gameUserId = "linked-1";
    login->onLogin.Raise(true, "", Providers::Facebook);
    ASSERT_TRUE(Until([&] { return screen->state() == game::SwitchUserGraphics::State::Choosing; }));
    EXPECT_TRUE(screen->buttonsObject->activeSelf());
    EXPECT_FALSE(screen->loadingObject->activeSelf());

    // The guest choice also has to leave the social network first, so nothing reloads until the
    // logout is answered on the next line.
    screen->LoginGuest();
    login->onLogout.Raise(true, "", Providers::Facebook);
    // Both conditions must hold in the same frame: the game has reloaded once and the switch-user
    // scene is gone.
    ASSERT_TRUE(Until([&] { return downloadsBuilt == 1 && !Open_(); }));
}

TEST_F(SwitchUser, AFailedSignInShowsItsErrorAndCloses) {
    Open();
    login->onLogin.Raise(false, "Facebook not Initialized", Providers::Facebook);
    ASSERT_TRUE(Until([&] { return screen->state() == game::SwitchUserGraphics::State::Failed; }));
    EXPECT_TRUE(screen->errorObject->activeSelf());
    // 200 steps of 0.02 let four seconds pass, enough for the error to have been shown before the
    // screen closes without a tap.
    h.Step(200, 0.02);
    ASSERT_TRUE(Until([&] { return !Open_(); }));
}

#ifndef NDEBUG
TEST(UIAutomation, TheAutomationSceneStartsTheBootSceneAfterASecond) {
    engine::testing::HeadlessEngine h;
    int booted = 0;
    // Scenes get their build index in the order they are added, so this one is number 0, which
    // LoadScene starts below.
    engine::SceneManager::AddToBuild("UIAutomation",
                                     [] { engine::GameObject::Create("UIAutomation")->AddComponent<game::UIAutomationBoot>(); });
    engine::SceneManager::AddToBuild("KLInitialization", [&] { ++booted; });
    engine::SceneManager::LoadScene(0);
    // 50 steps of 0.01 make half a second, too early for the boot scene. The next 60 bring the
    // total to 1.1 seconds, just past the delay, and the boot scene must have been built exactly
    // once.
    h.Step(50, 0.01);
    EXPECT_EQ(booted, 0);
    h.Step(60, 0.01);
    EXPECT_EQ(booted, 1);
}
#endif

}  // namespace
