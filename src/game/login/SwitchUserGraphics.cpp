/*
 * Moves the screen through its states. Awake signs in and compares the game user before and after:
 * the same user closes the screen, a different one leads to Choosing. Either choice ends in
 * ReloadGame, which loads "Downloads" beside this scene and then closes it. Close unloads the
 * scene, and its state check makes repeated calls harmless.
 */
#include "game/login/SwitchUserGraphics.h"

#include "accounts/IAuthProvider.h"
#include "content/BundleResources.h"
#include "frame/Extensions.h"
#include "frame/GameServices.h"
#include "game/login/FacebookClient.h"
#include "game/login/LoginFlow.h"
#include "hub/KLApp.h"
#include "platform/engine/SafeCall.h"

namespace game {

void SwitchUserGraphics::Awake() {
    ShowLoading();
    state_ = State::SigningIn;
    kl::IAuthProvider* auth = kl::KLApp::Auth();
    // Must be read before Login starts, since the login may change the game user.
    gameUserIdBefore_ = auth != nullptr ? auth->GetGameUserId() : std::string();
    auto facebook = kl::GameServices::GetService<FacebookClient>();
    if (!facebook) {
        ShowError(std::make_exception_ptr(std::runtime_error("no social-network client")));
        return;
    }
    login_flow::OnSettled(
        facebook->Login(), lifetime_.Token(),
        [this] {
            kl::IAuthProvider* now = kl::KLApp::Auth();
            // If the id was "A" and is still "A", there is nothing to choose; if it is now "B",
            // the buttons appear. Without a sign-in module the choice is offered as well.
            if (now != nullptr && now->GetGameUserId() == gameUserIdBefore_) {
                Close();
                return;
            }
            state_ = State::Choosing;
            if (buttonsObject) buttonsObject->SetActive(true);
            if (loadingObject) loadingObject->SetActive(false);
        },
        [this](const std::exception_ptr& error) { ShowError(error); });
}

void SwitchUserGraphics::ShowLoading() {
    if (buttonsObject) buttonsObject->SetActive(false);
    if (loadingObject) loadingObject->SetActive(true);
    if (errorObject) errorObject->SetActive(false);
}

// The sign-in in Awake has already switched to the social account, so only a reload is left to do.
void SwitchUserGraphics::LoginFacebook() { ReloadGame(); }

void SwitchUserGraphics::LoginGuest() {
    auto facebook = kl::GameServices::GetService<FacebookClient>();
    if (!facebook) return;
    // A failed logout is only logged: the state stays Choosing and the buttons stay visible, so
    // the player can choose again.
    login_flow::OnSettled(
        facebook->Logout(), lifetime_.Token(), [this] { ReloadGame(); },
        [this](const std::exception_ptr& error) { kl::Extensions::Log(*this, engine::ExceptionText(error)); });
}

void SwitchUserGraphics::ReloadGame() {
    // Stops a second tap, or a logout that settles late, from starting another load.
    if (state_ == State::Reloading || state_ == State::Closed) return;
    state_ = State::Reloading;
    ShowLoading();
    const async::LifetimeToken alive = lifetime_.Token();
    // The load's handler can outlive this screen, so the token is tested before this is used. The
    // screen closes whether or not the load succeeded.
    login_flow::LoadDownloads(true, [this, alive](bool) {
        if (alive.IsAlive()) Close();
    });
}

void SwitchUserGraphics::ShowError(const std::exception_ptr& error) {
    kl::Extensions::Log(*this, engine::ExceptionText(error));
    state_ = State::Failed;
    if (loadingObject) loadingObject->SetActive(false);
    if (errorObject) errorObject->SetActive(true);
    Invoke([this] { Close(); }, ERROR_SECONDS);
}

void SwitchUserGraphics::Close() {
    if (state_ == State::Closed) return;
    state_ = State::Closed;
    kl::BundleResources::UnloadScene(BUNDLE, SCENE);
}

}  // namespace game
