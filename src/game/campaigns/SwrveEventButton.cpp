/*
 * Shows a panel once a campaign can be triggered by the configured event, and sends that event on
 * a tap. ReadConfig turns the user resources into an event name and two delays and starts the
 * first check; CheckAfter then polls the client until a campaign matches and shows the panel. A
 * tap hides the panel and schedules the next round, so showing and checking alternate.
 */
#include "game/campaigns/SwrveEventButton.h"

#include <algorithm>

#include "frame/Extensions.h"
#include "frame/GameServices.h"
#include "frame/TryParseWithDefault.h"

namespace game {
namespace {

std::optional<std::int32_t> Delay(ISwrveClient& client, const char* key) {
    std::optional<std::int32_t> ms =
        kl::TryParseWithDefault::Parse<std::int32_t>(client.GetResource(SwrveEventButton::swrveConfigKey, key));
    // Missing or unreadable text and negative numbers give no value, which disables the button.
    // Others are clamped: 0 and 50 become 100, and 90000000 becomes 86400000.
    if (!ms || *ms < 0) return std::nullopt;
    return std::clamp(*ms, SwrveEventButton::MIN_DELAY_MS, SwrveEventButton::MAX_DELAY_MS);
}

}  // namespace

void SwrveEventButton::Awake() {
    swrveClient_ = kl::GameServices::GetService<ISwrveClient>();
    if (!swrveClient_) {
        kl::Extensions::LogWarning(*this, "No engagement client: the campaign button stays off");
        return;
    }
    resourcesUpdated_ = swrveClient_->UserResourcesUpdated().Subscribe([this] { ReadConfig(); });
    // Resources that arrived before the subscription raise no event for this button, so they are
    // read here directly.
    ReadConfig();
}

void SwrveEventButton::OnDestroy() { resourcesUpdated_.Unsubscribe(); }

void SwrveEventButton::ReadConfig() {
    ISwrveClient& client = *swrveClient_;
    // Exact comparison: "True" or "1" counts as off. When off, the other keys are not asked for,
    // since GetResource logs an error for a missing one.
    const bool enabled = client.GetResource(swrveConfigKey, homeButtonEnabled) == "true";
    std::string name = enabled ? client.GetResource(swrveConfigKey, homeButtonEventName) : std::string();
    std::optional<std::int32_t> first = enabled ? Delay(client, homeButtonFirstShowDelayMS) : std::nullopt;
    std::optional<std::int32_t> reshow = enabled ? Delay(client, homeButtonReshowDelayMS) : std::nullopt;
    swrveEnabled_ = enabled && !name.empty() && first && reshow;
    if (enabled && !swrveEnabled_)
        kl::Extensions::LogWarning(*this, "The campaign button's configuration is incomplete: it stays off");
    if (!swrveEnabled_) return;
    eventName_ = std::move(name);
    homeButtonFirstShowDelay_ = *first;
    homeButtonReshowDelay_ = *reshow;
    // The first check once, when the configuration first reads as enabled.
    if (!firstScheduled_) {
        firstScheduled_ = true;
        Schedule(homeButtonFirstShowDelay_);
    }
}

void SwrveEventButton::Schedule(std::int32_t delayMs) {
    StopCoroutine(check_);
    // A replaced check may still report its end. If check 1 was replaced by check 2, its callback
    // holds 1 while generation_ is 2, so scheduled_ stays true for the new one.
    const std::uint64_t generation = ++generation_;
    scheduled_ = true;
    check_ = StartCoroutine(CheckAfter(delayMs), [this, generation] {
        if (generation == generation_) scheduled_ = false;
    });
}

engine::Routine SwrveEventButton::CheckAfter(std::int32_t delayMs) {
    while (true) {
        // Started from the next frame, then the delay.
        co_await engine::NextFrame{};
        // The division is in floating point, so 250 ms waits 0.25 seconds rather than 0.
        co_await engine::WaitForSecondsRealtime(delayMs / 1000.0);
        if (!panelObject || !swrveClient_) co_return;
        if (swrveClient_->CheckCampaignAvailable(eventName_)) {
            panelObject->SetActive(true);
            co_return;
        }
        // Taken from the member on each round, so a delay changed by newer resources applies from
        // the next wait.
        delayMs = homeButtonReshowDelay_;
    }
}

void SwrveEventButton::InvokeSwrveEvent() {
    if (!swrveClient_ || !swrveEnabled_) return;
    swrveClient_->InvokeEvent(eventName_);
    if (panelObject) panelObject->SetActive(false);
    Schedule(homeButtonReshowDelay_);
}

void SwrveEventButton::SetActive(bool active) { gameObject()->SetActive(active); }

}  // namespace game
