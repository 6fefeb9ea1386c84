#pragma once
// A login screen with a social-network button and a guest button. One login at a time: while one
// runs, both buttons are ignored, touch is locked and the loading indicator shows; a success
// moves on to "Downloads", a failure frees the buttons again.
//
// The guest button leaves a social session first (as the switch-user screen does), and a player
// who is already anonymous counts as signed in; only the social button reports
// "logged_in_with_facebook".

#include <memory>

#include "frame/IAnalytics.h"
#include "platform/async/Lifetime.h"
#include "platform/engine/Component.h"

namespace game {

class LoginGraphics : public engine::Behaviour {
public:
    static constexpr const char* LOGGED_IN_WITH_FACEBOOK = "logged_in_with_facebook";

    // The analytics hub unless a test sets another.
    std::shared_ptr<kl::IAnalytics> analytics;

    // Bound to the two buttons.
    void OnSocialButton();
    void OnGuestButton();

    bool IsLoginRunning() const { return loginRunning_; }

private:
    bool Begin();
    void Succeeded(bool social);
    void Failed(const std::exception_ptr& error);
    void GuestSignIn();

    bool loginRunning_ = false;
    async::Lifetime lifetime_;
};

}  // namespace game
