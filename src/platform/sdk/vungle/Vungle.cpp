/*
 * Acts out a rewarded-video network from a script. The SDK operations record themselves first,
 * then read or change one process-wide State, and their answers are queued through Deliver so that
 * listeners run after the call has returned. A placement goes from loading to available when a
 * load fills, and leaves both sets when it is played, so init, loadAd and playAd have to come in
 * that order. Load and show outcomes come from the AdScript, read from the resource on first need
 * unless Configure supplied one earlier.
 */
#include "platform/sdk/vungle/Vungle.h"

#include <cstdint>
#include <functional>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/base/ResetRegistry.h"
#include "platform/sdk/SdkCallbacks.h"
#include "platform/sdk/adverts/AdPlaceholder.h"

namespace sdk::vungle {
namespace {

struct State {
    bool initialized = false;
    // A placement is in at most one of these two sets: loadAd skips one that is available, and the
    // load callback takes it out of loading before adding it to available.
    std::set<std::string> loading;
    std::set<std::string> available;
    // Callbacks of an earlier process state (before a test reset) are dropped.
    std::uint64_t generation = 0;
    bool scriptLoaded = false;
    adverts::AdScript script;
};

State& S() {
    static State state;
    return state;
}

void EnsureScript() {
    if (S().scriptLoaded) return;
    S().scriptLoaded = true;
    S().script.Configure(adverts::AdScript::ReadResource(VungleService::SCRIPT_RESOURCE));
}

void Record(std::string call, std::vector<SdkArgument> arguments = {}) {
    VungleService::CallLog().Record(std::move(call), std::move(arguments));
}

// Compares the generation at posting with the one at delivery. A callback posted at generation 0
// and delivered after one reset sees 1 and is dropped; otherwise a load begun in one test could
// make a placement available in the next.
void Deliver(double delay, std::function<void()> raise) {
    const std::uint64_t generation = S().generation;
    SdkCallbacks::PostAfter(delay, [generation, raise = std::move(raise)] {
        if (S().generation == generation) raise();
    });
}

void DeliverLog(std::string text) {
    Deliver(0, [text = std::move(text)] { Vungle::onLogEvent().Raise(text); });
}

}  // namespace

void Vungle::updateConsentStatus(Consent consent, const std::string& version) {
    Record("updateConsentStatus", {{"consent", std::to_string(static_cast<int>(consent))}, {"version", version}});
}

void Vungle::init(const std::string& appId) {
    Record("init", {{"appId", appId, true}});
    if (S().initialized) {
        DeliverLog("init: the SDK is already initialized");
        return;
    }
    EnsureScript();
    S().initialized = true;
    DeliverLog("init: the SDK is initialized");
}

void Vungle::loadAd(const std::string& placementId) {
    Record("loadAd", {{"placement", placementId}});
    if (!S().initialized) {
        DeliverLog("loadAd: the SDK is not initialized");
        return;
    }
    // The load in flight will answer for this placement too, so a repeat does not ask the script
    // for another outcome.
    if (S().loading.contains(placementId)) return;
    // An advert already held is announced as playable again, without a new load or a second
    // prepared event.
    if (S().available.contains(placementId)) {
        Deliver(0, [placementId] { adPlayableEvent().Raise(placementId, true); });
        return;
    }
    S().loading.insert(placementId);
    const adverts::AdLoadScript load = S().script.NextLoad(placementId);
    Deliver(load.seconds, [placementId, load] {
        // The sets are updated before the events are raised, so a listener that calls playAd or
        // loadAd from its handler meets the final state. A load without fill leaves the placement
        // in neither set, free to be loaded again.
        S().loading.erase(placementId);
        if (load.fill) {
            S().available.insert(placementId);
            onPlacementPreparedEvent().Raise(placementId, "bid-" + placementId);
            adPlayableEvent().Raise(placementId, true);
        } else {
            onLogEvent().Raise("loadAd: " + placementId + ": " + load.error);
            adPlayableEvent().Raise(placementId, false);
        }
    });
}

bool Vungle::isAdvertAvailable(const std::string& placementId) {
    Record("isAdvertAvailable", {{"placement", placementId}});
    return S().initialized && S().available.contains(placementId);
}

void Vungle::playAd(const std::string& placementId) {
    Record("playAd", {{"placement", placementId}});
    // One advert shows at a time; a placement refused because another is on screen stays
    // available.
    if (!S().initialized || !S().available.contains(placementId) || adverts::AdPlaceholder::IsShowing()) {
        DeliverLog("playAd: " + placementId + " has no advert that can play now");
        return;
    }
    // Used up before the outcome is known: a failed show also costs the advert, and the placement
    // needs a new loadAd.
    S().available.erase(placementId);
    const adverts::AdShowScript show = S().script.NextShow(placementId);
    if (show.outcome == adverts::AdShowScript::Outcome::Fail) {
        DeliverLog("playAd: " + placementId + ": " + show.error);
        Deliver(0, [placementId] { onAdFinishedEvent().Raise(placementId, AdFinishedEventArgs{}); });
        return;
    }
    Deliver(0, [placementId] { onAdStartedEvent().Raise(placementId); });
    // Shared by both handlers because the click is reported apart from the closing; closed copies
    // its value into the finished event.
    auto clicked = std::make_shared<bool>(false);
    adverts::AdPlaceholder::Handlers handlers;
    handlers.clicked = [clicked] { *clicked = true; };
    handlers.closed = [placementId, clicked](bool completedView) {
        Deliver(0, [placementId, finished = AdFinishedEventArgs{*clicked, completedView}] {
            onAdFinishedEvent().Raise(placementId, finished);
        });
    };
    adverts::AdPlaceholder::Show("Vungle", true, show, std::move(handlers));
}

void Vungle::onPause() { Record("onPause"); }
void Vungle::onResume() { Record("onResume"); }
void Vungle::setLogEnable(bool enabled) { Record("setLogEnable", {{"enabled", enabled ? "true" : "false"}}); }

async::Event<const std::string&>& Vungle::onLogEvent() {
    static async::Event<const std::string&> event;
    return event;
}

async::Event<const std::string&, const std::string&>& Vungle::onPlacementPreparedEvent() {
    static async::Event<const std::string&, const std::string&> event;
    return event;
}

async::Event<const std::string&, bool>& Vungle::adPlayableEvent() {
    static async::Event<const std::string&, bool> event;
    return event;
}

async::Event<const std::string&>& Vungle::onAdStartedEvent() {
    static async::Event<const std::string&> event;
    return event;
}

async::Event<const std::string&, const AdFinishedEventArgs&>& Vungle::onAdFinishedEvent() {
    static async::Event<const std::string&, const AdFinishedEventArgs&> event;
    return event;
}

adverts::AdScript& VungleService::Script() {
    EnsureScript();
    return S().script;
}

void VungleService::Configure(const nlohmann::json& document) {
    // Marks the script as loaded so that a later EnsureScript keeps this document instead of
    // reading the resource over it.
    S().scriptLoaded = true;
    S().script.Configure(document);
}

SdkCallLog& VungleService::CallLog() {
    static SdkCallLog log("vungle");
    return log;
}

void VungleService::ResetForTests() {
    // Carried over the replacement of the state and raised by one; State{} alone would put it back
    // to 0, which callbacks posted at generation 0 would match.
    const std::uint64_t generation = S().generation + 1;
    S() = State{};
    S().generation = generation;
    CallLog().Clear();
    // The SDK's event lists are the process's: a test starts with none subscribed.
    Vungle::onLogEvent().Clear();
    Vungle::onPlacementPreparedEvent().Clear();
    Vungle::adPlayableEvent().Clear();
    Vungle::onAdStartedEvent().Clear();
    Vungle::onAdFinishedEvent().Clear();
}

}  // namespace sdk::vungle

namespace {
const base::ResetRegistration RESET_VUNGLE{"Vungle", [] { sdk::vungle::VungleService::ResetForTests(); }};
}  // namespace
