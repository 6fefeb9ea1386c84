#pragma once
// What the game hands to the frame at start-up. Every property is optional; an unset one is
// null and means "not supplied" (no criterion added, no consent asked, scene index 1 loaded).

#include <memory>
#include <string>

namespace kl {

class IFixturesProvider;
class IGameSaveManager;
class IPlayerAudioConfigProvider;
class ILoadAdCriterion;
class IShowAdCriterion;
class IExpirableShowAdCriterion;
class IUserConsentSolver;

class KLArguments {
public:
    // Name or path of the scene loaded at the end of start-up; empty loads build index 1.
    std::string GameFirstScene;
    std::shared_ptr<IFixturesProvider> GameFixturesProvider;
    std::shared_ptr<IGameSaveManager> GameSaveManager;
    std::shared_ptr<IPlayerAudioConfigProvider> PlayerAudioConfigProvider;
    std::shared_ptr<ILoadAdCriterion> InterstitialLoadAdCriterion;
    std::shared_ptr<IShowAdCriterion> InterstitialShowAdCriterion;
    std::shared_ptr<ILoadAdCriterion> RewardedLoadAdCriterion;
    std::shared_ptr<IExpirableShowAdCriterion> RewardedShowAdCriterion;
    std::shared_ptr<IUserConsentSolver> UserConsentSolver;
};

}  // namespace kl
