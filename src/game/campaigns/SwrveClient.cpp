/*
 * Keeps one engagement client per process, registers it as the ISwrveClient service and runs a
 * fade overlay around the campaign messages. Awake sets up the SDK component and asks for the user
 * resources; their arrival fills userResources_ and then raises the event that listeners read
 * from. InvokeEvent stores the event name and starts the fade, the fade's end event leads to
 * FadeInFinished, which sends the name, and a dismissed message comes back through DismissListener
 * to FadeOut. Awake has to run first, because the other methods treat a null swrveComponent_ as
 * "no campaigns".
 */
#include "game/campaigns/SwrveClient.h"

#include "frame/BuildConfig.h"
#include "frame/Extensions.h"
#include "frame/GameServices.h"
#include "frame/TryParseWithDefault.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/animation/AnimationClip.h"
#include "platform/engine/animation/AnimationEvents.h"

namespace game {
namespace {

engine::Ref<SwrveClient> g_instance;
const base::ResetRegistration RESET_SWRVE_CLIENT{"SwrveClient", [] { g_instance.Reset(); }};

// Binds the event name in the fade-in clip to the method. The string must equal the one given to
// AddEndEvent in CreateOverlayController, or the end of the fade calls nothing here.
const bool FADE_EVENT_REGISTERED = engine::AnimationEvents::Register("FadeInFinished", &SwrveClient::FadeInFinished);

// Handed to the SDK inside the configuration, so it may be called after the client is gone; that
// is why it holds a Ref and tests it before use.
class DismissListener final : public sdk::swrve::ISwrveInAppMessageListener {
public:
    explicit DismissListener(engine::Ref<SwrveClient> client) : client_(std::move(client)) {}
    void OnShow(const sdk::swrve::SwrveMessageFormat&) override {}
    void OnShowing(const sdk::swrve::SwrveMessageFormat&) override {}
    void OnDismiss(const sdk::swrve::SwrveMessageFormat&) override {
        if (client_) client_->FadeOut();
    }

private:
    engine::Ref<SwrveClient> client_;
};

}  // namespace

SwrveClient* SwrveClient::Instance() { return g_instance.get(); }

void SwrveClient::Awake() {
    (void)FADE_EVENT_REGISTERED;
    if (g_instance && g_instance.get() != this) {
        // Set before the destroy, so that OnDestroy of this copy leaves the first client's
        // registration and g_instance alone.
        duplicate_ = true;
        engine::Destroy(gameObject());
        return;
    }
    g_instance = this;
    swrveComponent_ = gameObject()->AddComponent<sdk::swrve::SwrveComponent>();

    sdk::swrve::SwrveConfig config;
    config.autoDownloadCampaignsAndResources = true;
    config.pushNotificationEnabled = true;
    config.inAppMessageListener = std::make_shared<DismissListener>(engine::Ref<SwrveClient>(this));
    // appId has a value only if build is non-null, which is why build can be dereferenced in the
    // branch below. Text that is no number, 0 and negative ids end in the error branch.
    const auto build = kl::BuildConfig::TryGet();
    const std::optional<std::int32_t> appId =
        build ? kl::TryParseWithDefault::Parse<std::int32_t>(build->SwrveAppId()) : std::optional<std::int32_t>();
    if (appId && *appId > 0) {
        swrveComponent_->Init(*appId, build->SwrveAppKey(), std::move(config));
    } else {
        kl::Extensions::LogError(*this, "The engagement app id is not a number; campaigns stay off");
    }
    // Registered even when Init was skipped, so users of the service still find a client and get
    // empty answers from it.
    kl::GameServices::RegisterService<ISwrveClient>(*this);
    UpdateUserResources();
    engine::DontDestroyOnLoad(gameObject());
}

void SwrveClient::OnDestroy() {
    if (duplicate_) return;
    // Both checks compare with this, so a client that is not the registered one removes nothing.
    if (kl::GameServices::GetService<ISwrveClient>().get() == this) kl::GameServices::UnregisterService<ISwrveClient>();
    if (g_instance.get() == this) g_instance.Reset();
}

// Asynchronous: both callbacks may run after the client is destroyed, hence the Ref tested in
// each. On an error the resources from an earlier call stay in use.
void SwrveClient::UpdateUserResources() {
    if (!swrveComponent_) return;
    engine::Ref<SwrveClient> self(this);
    swrveComponent_->GetUserResources(
        [self](const sdk::swrve::UserResources& resources) {
            if (!self) return;
            self->userResources_ = resources;
            // Raised after the store, because listeners call GetResource from inside their
            // handler.
            self->userResourcesUpdated_.Raise();
        },
        [self](const std::string& error) {
            if (self) kl::Extensions::LogError(*self, "Could not get the user resources: {0}", error);
        });
}

// All three misses return an empty string, so a caller cannot tell a missing value from one that
// is set but empty.
std::string SwrveClient::GetResource(const std::string& title, const std::string& key) {
    if (!userResources_) {
        kl::Extensions::LogError(*this, "Swrve resource not found.");
        return {};
    }
    auto found = userResources_->find(title);
    if (found == userResources_->end()) {
        kl::Extensions::LogError(*this, "Swrve resource not found.");
        return {};
    }
    auto value = found->second.find(key);
    if (value == found->second.end()) {
        kl::Extensions::LogError(*this, "Swrve resource key not found.");
        return {};
    }
    return value->second;
}

std::vector<sdk::swrve::SwrveCampaign> SwrveClient::GetAvailableCampaign() {
    return swrveComponent_ ? swrveComponent_->GetMessageCenterCampaigns() : std::vector<sdk::swrve::SwrveCampaign>{};
}

bool SwrveClient::CheckCampaignAvailable(const std::string& eventName) {
    if (!swrveComponent_) return false;
    for (const auto& campaign : GetAvailableCampaign()) {
        if (swrveComponent_->CanTrigger(campaign, eventName)) return true;
    }
    return false;
}

void SwrveClient::InvokeEvent(const std::string& eventName) {
    // Kept in a member because the send happens later, in FadeInFinished. A second call before the
    // fade ends replaces the name, and the later one is sent.
    currentEventName_ = eventName;
    if (animationController) {
        animationController->SetTrigger(FadeSwrveIn);
    } else {
        FadeInFinished();
    }
}

void SwrveClient::FadeInFinished() {
    // Asks again because the campaign may have gone during the fade. The && order matters:
    // NamedEvent is not called unless the component exists and a campaign still matches.
    const bool shown =
        swrveComponent_ && CheckCampaignAvailable(currentEventName_) && swrveComponent_->NamedEvent(currentEventName_);
    // Nothing on screen to dismiss: the overlay must not stay.
    if (!shown) FadeOut();
}

void SwrveClient::FadeOut() {
    if (animationController) animationController->SetTrigger(FadeSwrveOut);
}

std::shared_ptr<engine::AnimatorController> SwrveClient::CreateOverlayController() {
    auto fade = [](const char* name, float from, float to) {
        auto clip = std::make_shared<engine::AnimationClip>(name);
        // Alpha runs in a straight line over 0.3 seconds; for the fade-in it is 0.5 at 0.15
        // seconds. Active is 1 from time 0, since the Hidden clip had switched the object off.
        clip->SetCurve("Overlay", engine::AnimatedProperty::Alpha, engine::AnimationCurve::Linear(0, from, 0.3f, to));
        clip->SetCurve("Overlay", engine::AnimatedProperty::Active, engine::AnimationCurve::Steps({{0, 1}}));
        return clip;
    };
    auto controller = std::make_shared<engine::AnimatorController>("SwrveOverlay");
    controller->AddTrigger(FADE_IN_TRIGGER);
    controller->AddTrigger(FADE_OUT_TRIGGER);
    auto hiddenClip = std::make_shared<engine::AnimationClip>("Hidden");
    hiddenClip->SetCurve("Overlay", engine::AnimatedProperty::Active, engine::AnimationCurve::Steps({{0, 0}}));
    engine::AnimatorState& hidden = controller->AddState("Hidden", hiddenClip);
    engine::AnimatorState& fadingIn = controller->AddState("FadingIn", fade("FadeIn", 0, 1));
    engine::AnimatorState& shown = controller->AddState("Shown", 0.f);
    engine::AnimatorState& fadingOut = controller->AddState("FadingOut", fade("FadeOut", 1, 0));
    fadingIn.AddEndEvent("FadeInFinished");
    hidden.AddTransition(fadingIn).When(FADE_IN_TRIGGER);
    fadingIn.AddTransition(shown).AtExitTime();
    shown.AddTransition(fadingOut).When(FADE_OUT_TRIGGER);
    // FadeInFinished is raised at the end of this state and may call FadeOut at once, before Shown
    // is reached, so the fade-out trigger has to be accepted here too.
    fadingIn.AddTransition(fadingOut).When(FADE_OUT_TRIGGER);
    fadingOut.AddTransition(hidden).AtExitTime();
    return controller;
}

}  // namespace game
