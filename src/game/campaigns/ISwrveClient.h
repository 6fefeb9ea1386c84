#pragma once
// The game's engagement-campaign client as the home screen uses it. Main thread.

#include <string>
#include <vector>

#include "platform/async/Event.h"
#include "platform/sdk/swrve/Swrve.h"

namespace game {

class ISwrveClient {
public:
    virtual ~ISwrveClient() = default;

    // A current campaign can be triggered by this event name.
    virtual bool CheckCampaignAvailable(const std::string& eventName) = 0;
    // Fades the campaign overlay in; the event goes to the service once it is in.
    virtual void InvokeEvent(const std::string& eventName) = 0;
    virtual std::vector<sdk::swrve::SwrveCampaign> GetAvailableCampaign() = 0;
    virtual void UpdateUserResources() = 0;
    // "" (logged) for a missing title or key.
    virtual std::string GetResource(const std::string& title, const std::string& key) = 0;
    // Raised each time new user resources arrived.
    virtual async::Event<>& UserResourcesUpdated() = 0;
};

}  // namespace game
