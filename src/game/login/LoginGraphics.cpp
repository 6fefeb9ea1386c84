/*
 * Runs one login attempt from a button press to its end. Begin sets the running flag and the busy
 * state, the social or guest path then does its work, and Succeeded or Failed undoes both. Waiting
 * steps go through login_flow::OnSettled with this screen's lifetime token, so a late result
 * cannot touch a destroyed screen.
 */
#include "game/login/LoginGraphics.h"

#include "accounts/IAuthProvider.h"
#include "frame/Extensions.h"
#include "frame/GameServices.h"
#include "frame/KLAnalyticsHub.h"
#include "game/boot/ILoadingIndicator.h"
#include "game/boot/ITouchLocker.h"
#include "game/login/FacebookClient.h"
#include "game/login/LoginFlow.h"
#include "hub/KLApp.h"
#include "platform/engine/SafeCall.h"

namespace game {
namespace {

// Each service is optional; a missing one is skipped. Lock and release must stay paired, so a path
// that passes Begin has to end in Succeeded or Failed.
void Busy(bool on) {
    if (auto touch = kl::GameServices::GetService<ITouchLocker>()) on ? touch->LockTouch() : touch->ReleaseTouch();
    if (auto indicator = kl::GameServices::GetService<ILoadingIndicator>()) on ? indicator->Show() : indicator->Hide();
}

}  // namespace

bool LoginGraphics::Begin() {
    if (loginRunning_) return false;
    loginRunning_ = true;
    Busy(true);
    return true;
}

void LoginGraphics::OnSocialButton() {
    if (!Begin()) return;
    auto facebook = kl::GameServices::GetService<FacebookClient>();
    if (!facebook) {
        // Goes through Failed even though nothing was started, because Begin has already locked
        // touch and set the flag.
        Failed(std::make_exception_ptr(std::runtime_error("no social-network client")));
        return;
    }
    login_flow::OnSettled(
        facebook->Login(), lifetime_.Token(), [this] { Succeeded(true); },
        [this](const std::exception_ptr& error) { Failed(error); });
}

void LoginGraphics::OnGuestButton() {
    if (!Begin()) return;
    auto facebook = kl::GameServices::GetService<FacebookClient>();
    if (facebook && facebook->IsLoggedIn()) {
        // Leaving the social network signs in a new anonymous player.
        login_flow::OnSettled(
            facebook->Logout(), lifetime_.Token(), [this] { GuestSignIn(); },
            [this](const std::exception_ptr& error) { Failed(error); });
        return;
    }
    GuestSignIn();
}

void LoginGraphics::GuestSignIn() {
    kl::IAuthProvider* auth = kl::KLApp::Auth();
    if (auth == nullptr) {
        Failed(std::make_exception_ptr(std::runtime_error("no sign-in module")));
        return;
    }
    // After a logout that has already signed in an anonymous player, this ends the attempt without
    // a second sign-in request.
    if (auth->IsAnonymous()) {
        Succeeded(false);
        return;
    }
    login_flow::OnSettled(
        auth->LoginWithInstallation(), lifetime_.Token(), [this] { Succeeded(false); },
        [this](const std::exception_ptr& error) { Failed(error); });
}

void LoginGraphics::Succeeded(bool social) {
    loginRunning_ = false;
    auto facebook = kl::GameServices::GetService<FacebookClient>();
    // The session is asked again, so the event is sent only if the social login still holds at
    // this moment.
    if (social && facebook && facebook->IsLoggedIn()) {
        if (!analytics) analytics = kl::KLAnalyticsHub::Analytics();
        analytics->SendEvent(LOGGED_IN_WITH_FACEBOOK, {});
    }
    Busy(false);
    // Single mode replaces this screen, unlike the additive load that SwitchUserGraphics uses.
    login_flow::LoadDownloads(false);
}

void LoginGraphics::Failed(const std::exception_ptr& error) {
    loginRunning_ = false;
    Busy(false);
    kl::Extensions::Log(*this, "OnLoginFailed");
    kl::Extensions::Log(*this, "Login failure: {0}", engine::ExceptionText(error));
}

}  // namespace game
