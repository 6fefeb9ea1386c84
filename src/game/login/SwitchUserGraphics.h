#pragma once
// The screen of "SwitchUserScene": it signs in to the social network; when that leaves the game
// user unchanged the screen closes, when it brings another game user the player chooses between
// that account and playing on as a guest. A failed sign-in shows its error for a moment and then
// closes the screen (it never stays in its loading state).

#include <string>

#include "platform/async/Lifetime.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"

namespace game {

class SwitchUserGraphics : public engine::Behaviour {
public:
    static constexpr const char* SCENE = "SwitchUserScene";
    static constexpr const char* BUNDLE = "switchuser-scene";
    static constexpr double ERROR_SECONDS = 2.5;

    // Set by the scene.
    engine::Ref<engine::GameObject> buttonsObject;
    engine::Ref<engine::GameObject> loadingObject;
    engine::Ref<engine::GameObject> errorObject;

    void Awake() override;

    // Bound to the two choices.
    void LoginFacebook();
    void LoginGuest();

    enum class State { SigningIn, Choosing, Reloading, Failed, Closed };
    State state() const { return state_; }

private:
    void ShowLoading();
    void ReloadGame();
    void Close();
    void ShowError(const std::exception_ptr& error);

    std::string gameUserIdBefore_;
    State state_ = State::SigningIn;
    async::Lifetime lifetime_;
};

}  // namespace game
