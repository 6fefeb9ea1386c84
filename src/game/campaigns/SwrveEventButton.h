#pragma once
// A home-screen button that appears when an engagement campaign can be triggered and triggers it
// when tapped. It is driven by the user resource "swrveConfig"; it reads it when it wakes and
// again each time new resources arrive. Missing, unreadable or negative values disable the
// button; the delays are kept between 100 ms and a day.

#include <cstdint>
#include <memory>
#include <string>

#include "game/campaigns/ISwrveClient.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"

namespace game {

class SwrveEventButton : public engine::Behaviour {
public:
    static constexpr const char* swrveConfigKey = "swrveConfig";
    static constexpr const char* homeButtonEnabled = "homeButtonEnabled";
    static constexpr const char* homeButtonEventName = "homeButtonEventName";
    static constexpr const char* homeButtonFirstShowDelayMS = "homeButtonFirstShowDelayMS";
    static constexpr const char* homeButtonReshowDelayMS = "homeButtonReshowDelayMS";
    static constexpr std::int32_t MIN_DELAY_MS = 100;
    static constexpr std::int32_t MAX_DELAY_MS = 24 * 60 * 60 * 1000;

    // Set by the scene: the visible button panel.
    engine::Ref<engine::GameObject> panelObject;

    void Awake() override;
    void OnDestroy() override;

    // Bound to the panel's button.
    void InvokeSwrveEvent();
    // Shows or hides the button's own object (the home screen, with its other menus).
    void SetActive(bool active);

    bool swrveEnabled() const { return swrveEnabled_; }
    const std::string& eventName() const { return eventName_; }
    std::int32_t homeButtonFirstShowDelay() const { return homeButtonFirstShowDelay_; }
    std::int32_t homeButtonReshowDelay() const { return homeButtonReshowDelay_; }
    bool IsCheckScheduled() const { return scheduled_; }

private:
    void ReadConfig();
    void Schedule(std::int32_t delayMs);
    engine::Routine CheckAfter(std::int32_t delayMs);

    std::shared_ptr<ISwrveClient> swrveClient_;
    bool swrveEnabled_ = false;
    std::string eventName_;
    std::int32_t homeButtonFirstShowDelay_ = 0;
    std::int32_t homeButtonReshowDelay_ = 0;
    bool scheduled_ = false;
    bool firstScheduled_ = false;
    std::uint64_t generation_ = 0;
    engine::Coroutine check_;
    async::ScopedSubscription resourcesUpdated_;
};

}  // namespace game
