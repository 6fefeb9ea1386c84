#pragma once
// Stand-in of the Vungle SDK (rewarded video), in process.
//
// The application side is the SDK's static operations: consent, init with the application id
// (once per process; later calls are ignored), loads per placement, the playable test, play,
// pause and resume. Its answers are the SDK's process-wide static events, raised on the main
// thread at the end of a frame, never inside the call that caused them: a placement became
// playable or not, an advert started, an advert finished (with whether the view was completed
// and the call to action clicked). Playing a placement that holds no advert only writes a log
// event, as the SDK does.
//
// The network side (VungleService) follows a script (AdScript keyed by placement id); tests set
// it, the played game reads the resource SCRIPT_RESOURCE when none was given. Every call is
// recorded; the application id is kept for tests but never written to the log. Main thread only.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/async/Event.h"
#include "platform/sdk/SdkCallLog.h"
#include "platform/sdk/adverts/AdScript.h"

namespace sdk::vungle {

struct AdFinishedEventArgs {
    bool WasCallToActionClicked = false;
    bool IsCompletedView = false;
};

class Vungle {
public:
    enum class Consent { Undefined = 0, Accepted = 1, Denied = 2 };

    static void updateConsentStatus(Consent consent, const std::string& version);
    static void init(const std::string& appId);
    static void loadAd(const std::string& placementId);
    static bool isAdvertAvailable(const std::string& placementId);
    static void playAd(const std::string& placementId);
    static void onPause();
    static void onResume();
    static void setLogEnable(bool enabled);

    static async::Event<const std::string&>& onLogEvent();
    // (placement id, bid token)
    static async::Event<const std::string&, const std::string&>& onPlacementPreparedEvent();
    // (placement id, playable)
    static async::Event<const std::string&, bool>& adPlayableEvent();
    static async::Event<const std::string&>& onAdStartedEvent();
    static async::Event<const std::string&, const AdFinishedEventArgs&>& onAdFinishedEvent();
};

class VungleService {
public:
    static constexpr const char* SCRIPT_RESOURCE = "AdNetworks/Vungle";

    static adverts::AdScript& Script();
    static void Configure(const nlohmann::json& document);
    static SdkCallLog& CallLog();
    static void ResetForTests();
};

}  // namespace sdk::vungle
