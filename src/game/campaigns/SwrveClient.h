#pragma once
// The engagement-campaign client over the engagement SDK. It lives for the process, kept by the
// engine across scene loads; a second copy (its scene loaded again) destroys itself. The app id
// comes from the build configuration and must be a number (otherwise the client stays off, logged);
// the API key is never logged.
//
// InvokeEvent fades the overlay in; when the fade has finished the event is sent if a campaign
// can still be triggered by it, and the overlay fades out again once the message is dismissed,
// or at once when no message could be shown.

#include <map>
#include <memory>
#include <string>

#include "game/campaigns/ISwrveClient.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/animation/Animator.h"

namespace game {

class SwrveClient : public engine::Behaviour, public ISwrveClient {
public:
    static constexpr const char* FADE_IN_TRIGGER = "FadeSwrveIn";
    static constexpr const char* FADE_OUT_TRIGGER = "FadeSwrveOut";
    static constexpr int FadeSwrveIn = engine::Animator::StringToHash(FADE_IN_TRIGGER);
    static constexpr int FadeSwrveOut = engine::Animator::StringToHash(FADE_OUT_TRIGGER);

    // Set by the scene: the overlay's fade, whose end of fade-in calls FadeInFinished.
    engine::Ref<engine::Animator> animationController;

    void Awake() override;
    void OnDestroy() override;

    bool CheckCampaignAvailable(const std::string& eventName) override;
    void InvokeEvent(const std::string& eventName) override;
    std::vector<sdk::swrve::SwrveCampaign> GetAvailableCampaign() override;
    void UpdateUserResources() override;
    std::string GetResource(const std::string& title, const std::string& key) override;
    async::Event<>& UserResourcesUpdated() override { return userResourcesUpdated_; }

    // Animation event at the end of the fade-in.
    void FadeInFinished();
    // Message dismissed.
    void FadeOut();

    const std::string& currentEventName() const { return currentEventName_; }
    // The live client, or null.
    static SwrveClient* Instance();

    // The overlay's controller: "Hidden" -> "FadingIn" (calls FadeInFinished) -> "Shown" ->
    // "FadingOut" -> "Hidden".
    static std::shared_ptr<engine::AnimatorController> CreateOverlayController();

private:
    engine::Ref<sdk::swrve::SwrveComponent> swrveComponent_;
    std::string currentEventName_;
    std::optional<sdk::swrve::UserResources> userResources_;
    async::Event<> userResourcesUpdated_;
    bool duplicate_ = false;
};

}  // namespace game
