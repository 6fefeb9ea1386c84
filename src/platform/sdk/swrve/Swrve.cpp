/*
 * Serves user resources and in-app messages from a process-wide store that tests or a JSON
 * document fill through SwrveService. A SwrveComponent reads that store after Init:
 * GetUserResources posts a copy to its callbacks, and NamedEvent looks for a campaign triggered by
 * the event and builds its message on a canvas. The component remembers the open message until
 * DismissMessage, so one is up at a time. The store is behind a mutex, while the component's own
 * fields are not.
 */
#include "platform/sdk/swrve/Swrve.h"

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/Log.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasScaler.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/Text.h"
#include "platform/sdk/SdkCallbacks.h"

namespace sdk::swrve {
namespace {

struct ServiceState {
    std::mutex mutex;
    UserResources resources;
    // When set, GetUserResources reports this error instead of the resources, which are kept for
    // when it is cleared.
    std::optional<std::string> resourcesError;
    std::vector<SwrveCampaign> campaigns;
};

ServiceState& Service() {
    static ServiceState state;
    return state;
}

engine::GameObject* Element(const char* name, engine::Transform* parent, engine::Vector2 size, engine::Vector2 position) {
    engine::GameObject* go = engine::ui::CreateElement(name, parent);
    engine::ui::RectOf(go)->SetSizeDelta(size);
    engine::ui::RectOf(go)->SetAnchoredPosition(position);
    return go;
}

}  // namespace

void SwrveService::SetUserResources(UserResources resources) {
    std::lock_guard lock(Service().mutex);
    Service().resources = std::move(resources);
}

// Passing an empty optional ends the failure; Configure leaves this setting as it is.
void SwrveService::FailUserResources(std::optional<std::string> error) {
    std::lock_guard lock(Service().mutex);
    Service().resourcesError = std::move(error);
}

void SwrveService::SetCampaigns(std::vector<SwrveCampaign> campaigns) {
    std::lock_guard lock(Service().mutex);
    Service().campaigns = std::move(campaigns);
}

// Builds both sets fully before storing either, so an exception while reading leaves the old ones
// in place. A missing or wrongly typed section stores an empty set rather than keeping the earlier
// one.
void SwrveService::Configure(const nlohmann::json& service) {
    UserResources resources;
    if (auto found = service.find("userResources"); found != service.end() && found->is_object()) {
        for (const auto& [title, keys] : found->items()) {
            if (!keys.is_object()) continue;
            for (const auto& [key, value] : keys.items()) {
                // Values that are not strings are skipped, and a title appears only once it has a
                // string value, so a title holding just numbers is left out.
                if (value.is_string()) resources[title][key] = value.get<std::string>();
            }
        }
    }
    std::vector<SwrveCampaign> campaigns;
    if (auto found = service.find("campaigns"); found != service.end() && found->is_array()) {
        for (const auto& entry : *found) {
            if (!entry.is_object()) continue;
            SwrveCampaign campaign;
            // The defaults cover missing keys only; a key present with an incompatible type makes
            // the JSON library throw.
            campaign.id = entry.value("id", 0);
            campaign.subject = entry.value("subject", std::string());
            campaign.message = entry.value("message", std::string());
            if (auto triggers = entry.find("triggers"); triggers != entry.end() && triggers->is_array()) {
                for (const auto& t : *triggers) {
                    if (t.is_string()) campaign.triggers.push_back(t.get<std::string>());
                }
            }
            campaigns.push_back(std::move(campaign));
        }
    }
    SetUserResources(std::move(resources));
    SetCampaigns(std::move(campaigns));
}

SdkCallLog& SwrveService::CallLog() {
    static SdkCallLog log("swrve");
    return log;
}

void SwrveService::ResetForTests() {
    {
        // Locked in its own block so that the mutex is free again before the log is cleared.
        std::lock_guard lock(Service().mutex);
        Service().resources.clear();
        Service().resourcesError.reset();
        Service().campaigns.clear();
    }
    CallLog().Clear();
}

void SwrveComponent::Init(int appId, const std::string& apiKey, SwrveConfig config) {
    SwrveService::CallLog().Record("Init", {{"appId", std::to_string(appId)},
                                            {"apiKey", apiKey, true},
                                            {"autoDownload", config.autoDownloadCampaignsAndResources ? "true" : "false"},
                                            {"push", config.pushNotificationEnabled ? "true" : "false"}});
    // Moved only after the record above has read its flags. A second Init replaces the
    // configuration and its listener.
    config_ = std::move(config);
    initialised_ = true;
}

void SwrveComponent::GetUserResources(std::function<void(const UserResources&)> onResult,
                                      std::function<void(const std::string&)> onError) {
    SwrveService::CallLog().Record("GetUserResources");
    UserResources resources;
    // Being uninitialised takes precedence over an error set on the service, which is looked at
    // only when there is none yet.
    std::optional<std::string> error = initialised_ ? std::nullopt : std::optional<std::string>("Swrve is not initialised");
    {
        std::lock_guard lock(Service().mutex);
        resources = Service().resources;
        if (!error) error = Service().resourcesError;
    }
    // Result and error are fixed at the time of the call; changes to the service before the
    // callback runs do not show in it.
    SdkCallbacks::Post([onResult = std::move(onResult), onError = std::move(onError), resources, error] {
        if (error) {
            // An error without an error handler is dropped and does not fall through to onResult.
            if (onError) onError(*error);
        } else if (onResult) {
            onResult(resources);
        }
    });
}

std::vector<SwrveCampaign> SwrveComponent::GetMessageCenterCampaigns() const {
    if (!initialised_) return {};
    std::lock_guard lock(Service().mutex);
    return Service().campaigns;
}

bool SwrveComponent::CanTrigger(const SwrveCampaign& campaign, const std::string& eventName) const {
    // The name must equal a trigger exactly; a campaign without triggers can never match.
    return std::find(campaign.triggers.begin(), campaign.triggers.end(), eventName) != campaign.triggers.end();
}

bool SwrveComponent::NamedEvent(const std::string& name) {
    SwrveService::CallLog().Record("NamedEvent", {{"name", name}});
    // The event is already recorded here, so it is logged even when no message can appear. While a
    // message is open, further events are not queued for later.
    if (!initialised_ || messageObject_) return false;
    // Works on a copy, so the service's mutex is not held while ShowMessage calls the listener.
    // The first match in list order wins: if two campaigns share a trigger, the second is not
    // shown.
    for (const SwrveCampaign& campaign : GetMessageCenterCampaigns()) {
        if (CanTrigger(campaign, name)) {
            ShowMessage(campaign);
            return true;
        }
    }
    return false;
}

void SwrveComponent::ShowMessage(const SwrveCampaign& campaign) {
    // Kept in the component so that DismissMessage can report the same campaign after the
    // service's list has changed.
    shownFormat_ = SwrveMessageFormat{campaign.id, campaign.message};
    engine::Canvas* canvas = engine::ui::CreateCanvas("SwrveMessage", MESSAGE_SORTING_ORDER);
    auto* scaler = canvas->gameObject()->AddComponent<engine::CanvasScaler>();
    scaler->SetUiScaleMode(engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
    // The sizes and positions below are in units of this 1080 by 1920 reference, not in screen
    // pixels.
    scaler->SetReferenceResolution({1080, 1920});
    scaler->SetScreenMatchMode(engine::CanvasScaler::ScreenMatchMode::Expand);
    engine::Transform* root = canvas->transform();
    auto* panel = Element("Panel", root, {820, 720}, {0, 0})->AddComponent<engine::Image>();
    panel->SetColor({1, 0.97f, 0.88f, 1});
    auto* title = Element("Subject", root, {740, 120}, {0, 240})->AddComponent<engine::Text>(campaign.subject);
    title->SetFontSize(60);
    title->SetFontStyle(engine::FontStyle::Bold);
    title->SetColor({0.09f, 0.11f, 0.2f, 1});
    title->SetAlignment(engine::TextAnchor::MiddleCenter);
    auto* text = Element("Message", root, {740, 300}, {0, 40})->AddComponent<engine::Text>(campaign.message);
    text->SetFontSize(48);
    text->SetColor({0.09f, 0.11f, 0.2f, 1});
    text->SetAlignment(engine::TextAnchor::MiddleCenter);
    engine::GameObject* close = Element("Close", root, {440, 130}, {0, -230});
    auto* closeImage = close->AddComponent<engine::Image>();
    closeImage->SetColor({0.26f, 0.63f, 0.28f, 1});
    auto* button = close->AddComponent<engine::Button>();
    button->SetTargetGraphic(closeImage);
    // The canvas is a separate object that may outlast the component; with this reference a late
    // press does nothing instead of using a dead pointer.
    engine::Ref<SwrveComponent> self(this);
    button->onClick().AddListener([self] {
        if (self) self->DismissMessage();
    });
    auto* label = Element("Label", close->transform(), {440, 130}, {0, 0})->AddComponent<engine::Text>("OK");
    label->SetFontSize(56);
    label->SetFontStyle(engine::FontStyle::Bold);
    label->SetAlignment(engine::TextAnchor::MiddleCenter);
    // The label is as large as the button, so it leaves the press to the button's own image.
    label->SetRaycastTarget(false);
    // Keeps the message open across a scene change.
    engine::DontDestroyOnLoad(canvas->gameObject());
    // Set before the listener is told, so a listener that dismisses the message or sends another
    // event at once finds it marked as open.
    messageObject_ = canvas->gameObject();
    SwrveService::CallLog().Record("ShowMessage", {{"campaign", std::to_string(campaign.id)}});
    if (config_.inAppMessageListener) {
        config_.inAppMessageListener->OnShow(shownFormat_);
        config_.inAppMessageListener->OnShowing(shownFormat_);
    }
}

void SwrveComponent::DismissMessage() {
    // Makes a second dismissal harmless: no further record and no second OnDismiss.
    if (!messageObject_) return;
    engine::Destroy(messageObject_.get());
    // Cleared before OnDismiss, so the listener may send an event that opens the next message.
    messageObject_.Reset();
    SwrveService::CallLog().Record("DismissMessage", {{"campaign", std::to_string(shownFormat_.campaignId)}});
    if (config_.inAppMessageListener) config_.inAppMessageListener->OnDismiss(shownFormat_);
}

void SwrveComponent::OnApplicationQuit() {
    // Leaves only a record, and none if Init was never called.
    if (initialised_) SwrveService::CallLog().Record("SendQueuedEvents");
}

void SwrveComponent::OnDestroy() {
    // The canvas would not go away with this component by itself. This path removes it without a
    // DismissMessage record or a call to the listener.
    if (messageObject_) engine::Destroy(messageObject_.get());
}

}  // namespace sdk::swrve

namespace {
// Resets the shared store and the log only; a live component keeps its configuration and any open
// message.
const base::ResetRegistration RESET_SWRVE{"Swrve", [] { sdk::swrve::SwrveService::ResetForTests(); }};
}  // namespace
