#pragma once
// The game's first scene: it registers the game's nine services in GameServices (in this order:
// signal dispatcher, social-network client, game-server client, sticker model over the "Database"
// object's GameDatabase, pack model, content-pack provider, rewarded-advert controller, touch
// locker, loading indicator), makes sure a player is signed in, and moves on to "Downloads".
//
// The sign-in check and the scene load are retried separately, on the main thread, with a
// back-off of 1 s doubling to 30 s, while the screen tells the player there is no connection and
// when the next try comes. A failed scene load goes back to the sign-in check.

#include <memory>
#include <string>

#include "game/downloads/RemoteBundlesConfig.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"
#include "platform/engine/ui/Text.h"

namespace game {

class GameInitialization : public engine::Behaviour {
public:
    static constexpr const char* DATABASE_OBJECT = "Database";
    static constexpr const char* DOWNLOADS_BUNDLE = "downloads-scene";
    static constexpr const char* DOWNLOADS_SCENE = "Downloads";
    static constexpr const char* LOGIN_FAILED = "Anonymous login failed!";
    static constexpr double FIRST_RETRY_SECONDS = 1;
    static constexpr double MAX_RETRY_SECONDS = 30;

    // Set by the scene: the remote content packs (the resource's copy when left null), and the
    // status line the player reads.
    std::shared_ptr<const RemoteBundlesConfig> remoteBundlesConfig;
    engine::Ref<engine::Text> statusLabel;

    void Awake() override;

    // Signed in to the social network, or an anonymous game user is there.
    static bool IsLoggedIn();
    // The next wait of a back-off that started at 1 s: doubled, at most 30 s.
    static double NextRetrySeconds(double current);

private:
    void RegisterServices();
    engine::Routine Run();
    engine::Routine WaitBeforeRetry(double seconds, std::string what);
    void SetStatus(const std::string& text);
};

}  // namespace game
