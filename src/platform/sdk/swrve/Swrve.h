#pragma once
// Stand-in of the engagement SDK, in process. The engagement service's side (the campaigns the
// studio set up and each player's user resources) is configured by tests or, in the played game,
// from a resource; the SDK's side is the component a client adds to its object: initialisation
// with the app id and API key, user resources delivered later on the main thread, the campaign
// test, named events, and the flush of queued events when the application quits. A named event
// that a campaign triggers shows the campaign's message as a placeholder overlay with one
// button; closing it tells the in-app-message listener. The API key is kept for tests but never
// written to the log.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"
#include "platform/sdk/SdkCallLog.h"

namespace sdk::swrve {

// Title -> key -> value.
using UserResources = std::map<std::string, std::map<std::string, std::string>>;

struct SwrveCampaign {
    int id = 0;
    std::string subject;
    // Event names that trigger it.
    std::vector<std::string> triggers;
    std::string message;
};

struct SwrveMessageFormat {
    int campaignId = 0;
    std::string text;
};

class ISwrveInAppMessageListener {
public:
    virtual ~ISwrveInAppMessageListener() = default;
    virtual void OnShow(const SwrveMessageFormat& format) = 0;
    virtual void OnShowing(const SwrveMessageFormat& format) = 0;
    virtual void OnDismiss(const SwrveMessageFormat& format) = 0;
};

struct SwrveConfig {
    bool autoDownloadCampaignsAndResources = true;
    bool pushNotificationEnabled = false;
    std::shared_ptr<ISwrveInAppMessageListener> inAppMessageListener;
};

// What the engagement service holds. Thread-safe.
class SwrveService {
public:
    static void SetUserResources(UserResources resources);
    // The next resource deliveries fail with this text (none: they succeed again).
    static void FailUserResources(std::optional<std::string> error);
    static void SetCampaigns(std::vector<SwrveCampaign> campaigns);
    // {"userResources": {title: {key: value}}, "campaigns": [{"id", "subject", "triggers", "message"}]}
    static void Configure(const nlohmann::json& service);
    static SdkCallLog& CallLog();
    static void ResetForTests();
};

class SwrveComponent : public engine::Behaviour {
public:
    static constexpr int MESSAGE_SORTING_ORDER = 25000;

    void Init(int appId, const std::string& apiKey, SwrveConfig config);
    bool IsInitialised() const { return initialised_; }

    // Answers in a later frame's end-of-frame callbacks.
    void GetUserResources(std::function<void(const UserResources&)> onResult, std::function<void(const std::string&)> onError);
    std::vector<SwrveCampaign> GetMessageCenterCampaigns() const;
    bool CanTrigger(const SwrveCampaign& campaign, const std::string& eventName) const;
    // Sends the event; true when a campaign it triggers showed its message.
    bool NamedEvent(const std::string& name);
    // Closes the message on screen (its button), telling the listener.
    void DismissMessage();
    bool IsMessageShowing() const { return static_cast<bool>(messageObject_); }

    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    void ShowMessage(const SwrveCampaign& campaign);

    bool initialised_ = false;
    SwrveConfig config_;
    engine::Ref<engine::GameObject> messageObject_;
    SwrveMessageFormat shownFormat_;
};

}  // namespace sdk::swrve
