#pragma once
// Stand-in of the IronSource SDK (interstitial and rewarded video), in process.
//
// The application side is the SDK's agent (IronSource::Agent()) and its configuration; the SDK
// answers through the static events of its receiver component IronSourceEvents, on the main
// thread at the end of a frame, never inside the call that caused them, and only while a
// receiver component exists (the native side sends its messages to that object). Rewarded
// videos load by themselves after init and again after every show; interstitials load when
// asked, one at a time, and serve any placement.
//
// The network side (IronSourceService) follows a script (AdScript, keys "interstitial" and
// "rewardedvideo"): tests queue answers, the played game reads the resource SCRIPT_RESOURCE
// when no script was given. Every call is recorded; the application key is kept for tests but
// never written to the log. Main thread only.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/async/Event.h"
#include "platform/engine/Component.h"
#include "platform/sdk/SdkCallLog.h"
#include "platform/sdk/adverts/AdScript.h"

namespace sdk::ironsource {

struct IronSourceError {
    int code = 0;
    std::string description;

    int getCode() const { return code; }
    const std::string& getDescription() const { return description; }
};

struct IronSourcePlacement {
    std::string placementName;
    std::string rewardName;
    int rewardAmount = 0;

    const std::string& getPlacementName() const { return placementName; }
    const std::string& getRewardName() const { return rewardName; }
    int getRewardAmount() const { return rewardAmount; }
};

struct IronSourceAdUnits {
    static constexpr const char* REWARDED_VIDEO = "rewardedvideo";
    static constexpr const char* INTERSTITIAL = "interstitial";
};

class IronSourceConfig {
public:
    static IronSourceConfig& Instance();
    // Callbacks delivered through the engine's main thread (the only way this stand-in delivers).
    void setClientSideCallbacks(bool value);
};

class IronSourceAgent {
public:
    void init(const std::string& appKey, const std::vector<std::string>& adUnits);
    void setConsent(bool consent);
    void loadInterstitial();
    bool isInterstitialReady();
    void showInterstitial(const std::string& placementName);
    bool isRewardedVideoAvailable();
    void showRewardedVideo(const std::string& placementName);
    void validateIntegration();
    std::string getAdvertiserId();
    void onApplicationPause(bool paused);
};

class IronSource {
public:
    static IronSourceAgent& Agent();
};

// The SDK's receiver object's component; its events are process-wide, as the SDK's are.
class IronSourceEvents : public engine::Behaviour {
public:
    using Plain = async::Event<>;
    using Error = async::Event<const IronSourceError&>;
    using Placement = async::Event<const IronSourcePlacement&>;
    using Availability = async::Event<bool>;

    static Plain& onInterstitialAdClickedEvent();
    static Plain& onInterstitialAdClosedEvent();
    static Error& onInterstitialAdLoadFailedEvent();
    static Plain& onInterstitialAdOpenedEvent();
    static Plain& onInterstitialAdReadyEvent();
    static Plain& onInterstitialAdRewardedEvent();
    static Error& onInterstitialAdShowFailedEvent();
    static Plain& onInterstitialAdShowSucceededEvent();

    static Placement& onRewardedVideoAdClickedEvent();
    static Plain& onRewardedVideoAdClosedEvent();
    static Plain& onRewardedVideoAdEndedEvent();
    static Plain& onRewardedVideoAdOpenedEvent();
    static Placement& onRewardedVideoAdRewardedEvent();
    static Error& onRewardedVideoAdShowFailedEvent();
    static Plain& onRewardedVideoAdStartedEvent();
    static Availability& onRewardedVideoAvailabilityChangedEvent();

    // The receiver that exists, or null.
    static IronSourceEvents* Receiver();

    void Awake() override;
    void OnDestroy() override;
};

class IronSourceService {
public:
    static constexpr const char* SCRIPT_RESOURCE = "AdNetworks/IronSource";
    // After a rewarded load without fill the SDK tries again this much later.
    static constexpr double REWARDED_RETRY_SECONDS = 10;
    static constexpr const char* ADVERTISER_ID = "6f1c2a8e-0d4b-4f53-9a7e-1b2c3d4e5f60";

    static adverts::AdScript& Script();
    // Replaces the script with the document (AdScript's form).
    static void Configure(const nlohmann::json& document);
    static SdkCallLog& CallLog();
    static void ResetForTests();
};

}  // namespace sdk::ironsource
