/*
 * Runs the interstitial and rewarded flows as a small state machine over one process-wide State,
 * with a script deciding how each load and show ends. Agent calls record themselves, check the
 * flags, and post their outcome through Deliver, which raises a static event later if a receiver
 * has registered in Awake. init must come first, since it reads the script and notes which ad
 * units are in use. Delayed load and close steps carry the generation they began in and stop when
 * ResetForTests has raised it.
 */
#include "platform/sdk/ironsource/IronSource.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/sdk/SdkCallbacks.h"
#include "platform/sdk/adverts/AdPlaceholder.h"

namespace sdk::ironsource {
namespace {

// These codes are for refusals decided here; a load or show that the script fails carries the
// script's own code and text.
constexpr int ERROR_INIT_NOT_CALLED = 508;
constexpr int ERROR_NO_ADS_TO_SHOW = 509;
constexpr int ERROR_SHOW_WHILE_SHOWING = 526;

// Held without a lock, so it must be touched from the main thread only. ResetForTests replaces it
// whole, so a field added here is reset without further work.
struct State {
    bool initialized = false;
    bool rewardedUnit = false;
    bool interstitialUnit = false;
    bool interstitialLoading = false;
    bool interstitialReady = false;
    // Stays true through the wait before a retry as well as the load itself, so a second chain of
    // loads cannot start.
    bool rewardedLoading = false;
    bool rewardedAvailable = false;
    // One flag for both kinds of advert: an open interstitial blocks a rewarded video and the
    // reverse.
    bool showing = false;
    // Callbacks of an earlier process state (before a test reset) are dropped.
    std::uint64_t generation = 0;
    // Also set by Configure, so that the resource is not read over a script given by hand.
    bool scriptLoaded = false;
    adverts::AdScript script;
    engine::Ref<IronSourceEvents> receiver;
};

State& S() {
    static State state;
    return state;
}

void EnsureScript() {
    if (S().scriptLoaded) return;
    // Set before the read, so the resource is tried once per reset, whatever the read yields.
    S().scriptLoaded = true;
    S().script.Configure(adverts::AdScript::ReadResource(IronSourceService::SCRIPT_RESOURCE));
}

void Record(std::string call, std::vector<SdkArgument> arguments = {}) {
    IronSourceService::CallLog().Record(std::move(call), std::move(arguments));
}

// Through the receiver object, at the end of a frame; lost when no receiver exists then.
void Deliver(double delay, std::function<void()> raise) {
    // Taken when the callback is posted and compared when it runs. Posted at 0 and run after a
    // reset to 1, it is dropped before it can raise an event or write to the new test's log.
    const std::uint64_t generation = S().generation;
    SdkCallbacks::PostAfter(delay, [generation, raise = std::move(raise)] {
        if (S().generation != generation) return;
        if (!IronSourceEvents::Receiver()) {
            Record("dropped callback (no IronSourceEvents)");
            return;
        }
        raise();
    });
}

void Deliver(std::function<void()> raise) { Deliver(0, std::move(raise)); }

// Takes the event's accessor rather than the event, and builds the error now, so the callback owns
// its text and does not depend on the caller's strings.
void DeliverError(IronSourceEvents::Error& (*event)(), int code, std::string description) {
    Deliver([event, error = IronSourceError{code, std::move(description)}] { event().Raise(error); });
}

// Starts one rewarded load and keeps trying until it fills. Does nothing when the unit was not
// asked for in init, a load is under way or a video is already waiting, so callers need not check.
void LoadRewarded(double delay) {
    if (!S().rewardedUnit || S().rewardedLoading || S().rewardedAvailable) return;
    S().rewardedLoading = true;
    const std::uint64_t generation = S().generation;
    // The script is read when the load starts, after the delay.
    SdkCallbacks::PostAfter(delay, [generation] {
        if (S().generation != generation) return;
        const adverts::AdLoadScript load = S().script.NextLoad(IronSourceAdUnits::REWARDED_VIDEO);
        SdkCallbacks::PostAfter(load.seconds, [generation, fill = load.fill] {
            if (S().generation != generation) return;
            // Must be cleared before the retry below, because LoadRewarded returns at once while
            // it is set. With no fill, the next load then starts 10 seconds later and takes its
            // own answer from the script.
            S().rewardedLoading = false;
            if (!fill) {
                LoadRewarded(IronSourceService::REWARDED_RETRY_SECONDS);
                return;
            }
            // Set before the event is posted, so isRewardedVideoAvailable can answer true a little
            // before listeners hear of it.
            S().rewardedAvailable = true;
            Deliver([] { IronSourceEvents::onRewardedVideoAvailabilityChangedEvent().Raise(true); });
        });
    });
}

}  // namespace

IronSourceConfig& IronSourceConfig::Instance() {
    static IronSourceConfig config;
    return config;
}

void IronSourceConfig::setClientSideCallbacks(bool value) {
    Record("setClientSideCallbacks", {{"value", value ? "true" : "false"}});
}

IronSourceAgent& IronSource::Agent() {
    static IronSourceAgent agent;
    return agent;
}

void IronSourceAgent::init(const std::string& appKey, const std::vector<std::string>& adUnits) {
    std::string units;
    // The comma goes in only once there is text: "rewardedvideo" and "interstitial" give
    // "rewardedvideo,interstitial", and an empty list gives an empty string.
    for (const auto& unit : adUnits) units += (units.empty() ? "" : ",") + unit;
    Record("init", {{"appKey", appKey, true}, {"adUnits", units}});
    // A repeated init is recorded but changes nothing: the ad units of the first call stay in
    // force.
    if (S().initialized) return;
    EnsureScript();
    S().initialized = true;
    // Names are compared whole and by content; a name that matches neither constant is ignored.
    S().rewardedUnit = std::find(adUnits.begin(), adUnits.end(), IronSourceAdUnits::REWARDED_VIDEO) != adUnits.end();
    S().interstitialUnit = std::find(adUnits.begin(), adUnits.end(), IronSourceAdUnits::INTERSTITIAL) != adUnits.end();
    // Returns without loading when the rewarded unit was not in the list.
    LoadRewarded(0);
}

void IronSourceAgent::setConsent(bool consent) { Record("setConsent", {{"consent", consent ? "true" : "false"}}); }

void IronSourceAgent::loadInterstitial() {
    Record("loadInterstitial");
    // Covers two cases with one error: init never ran, or it ran without the interstitial unit.
    if (!S().initialized || !S().interstitialUnit) {
        DeliverError(&IronSourceEvents::onInterstitialAdLoadFailedEvent, ERROR_INIT_NOT_CALLED,
                     "Interstitial - init() not called");
        return;
    }
    // A second request during a load gets no event of its own; the outcome of the running load
    // answers both.
    if (S().interstitialLoading) return;
    // An unused advert is announced again without taking another answer from the script.
    if (S().interstitialReady) {
        Deliver([] { IronSourceEvents::onInterstitialAdReadyEvent().Raise(); });
        return;
    }
    S().interstitialLoading = true;
    // Read at the call, not after a delay as for rewarded videos, so an answer queued later serves
    // a later load.
    adverts::AdLoadScript load = S().script.NextLoad(IronSourceAdUnits::INTERSTITIAL);
    const std::uint64_t generation = S().generation;
    SdkCallbacks::PostAfter(load.seconds, [generation, load] {
        if (S().generation != generation) return;
        // Cleared on both outcomes, so the application can ask again after a failure;
        // interstitials have no automatic retry.
        S().interstitialLoading = false;
        if (load.fill) {
            S().interstitialReady = true;
            Deliver([] { IronSourceEvents::onInterstitialAdReadyEvent().Raise(); });
        } else {
            DeliverError(&IronSourceEvents::onInterstitialAdLoadFailedEvent, load.errorCode, load.error);
        }
    });
}

bool IronSourceAgent::isInterstitialReady() {
    Record("isInterstitialReady");
    return S().interstitialReady;
}

void IronSourceAgent::showInterstitial(const std::string& placementName) {
    Record("showInterstitial", {{"placement", placementName}});
    // Tested before the showing check: with no advert ready the error is 509 even if another
    // advert is open.
    if (!S().interstitialReady) {
        DeliverError(&IronSourceEvents::onInterstitialAdShowFailedEvent, ERROR_NO_ADS_TO_SHOW, "Show Fail - No ads to show");
        return;
    }
    // The placeholder is asked too, since it may be up while this state's own flag is false. A
    // refusal here keeps the loaded advert for a later show.
    if (S().showing || adverts::AdPlaceholder::IsShowing()) {
        DeliverError(&IronSourceEvents::onInterstitialAdShowFailedEvent, ERROR_SHOW_WHILE_SHOWING,
                     "Show Fail - Can't show ad while an ad is already showing");
        return;
    }
    // The advert is used up whether or not it shows.
    S().interstitialReady = false;
    const adverts::AdShowScript show = S().script.NextShow(IronSourceAdUnits::INTERSTITIAL);
    if (show.outcome == adverts::AdShowScript::Outcome::Fail) {
        DeliverError(&IronSourceEvents::onInterstitialAdShowFailedEvent, show.errorCode, show.error);
        return;
    }
    // Stays set until the closed handler runs, which is the place that allows the next show.
    S().showing = true;
    Deliver([] { IronSourceEvents::onInterstitialAdOpenedEvent().Raise(); });
    Deliver([] { IronSourceEvents::onInterstitialAdShowSucceededEvent().Raise(); });
    const std::uint64_t generation = S().generation;
    adverts::AdPlaceholder::Handlers handlers;
    handlers.clicked = [] { Deliver([] { IronSourceEvents::onInterstitialAdClickedEvent().Raise(); }); };
    // The argument is ignored because an interstitial closes the same way however much of it was
    // seen.
    handlers.closed = [generation](bool) {
        if (S().generation != generation) return;
        S().showing = false;
        Deliver([] { IronSourceEvents::onInterstitialAdClosedEvent().Raise(); });
    };
    adverts::AdPlaceholder::Show("IronSource", false, show, std::move(handlers));
}

bool IronSourceAgent::isRewardedVideoAvailable() {
    Record("isRewardedVideoAvailable");
    return S().rewardedAvailable;
}

void IronSourceAgent::showRewardedVideo(const std::string& placementName) {
    Record("showRewardedVideo", {{"placement", placementName}});
    if (!S().rewardedAvailable) {
        DeliverError(&IronSourceEvents::onRewardedVideoAdShowFailedEvent, ERROR_NO_ADS_TO_SHOW, "Show Fail - No ads to show");
        return;
    }
    if (S().showing || adverts::AdPlaceholder::IsShowing()) {
        DeliverError(&IronSourceEvents::onRewardedVideoAdShowFailedEvent, ERROR_SHOW_WHILE_SHOWING,
                     "Show Fail - Can't show ad while an ad is already showing");
        return;
    }
    const adverts::AdShowScript show = S().script.NextShow(IronSourceAdUnits::REWARDED_VIDEO);
    // A scripted failure returns before the availability flag is cleared, so the video stays
    // available and can be shown again, whereas an interstitial is used up by a failed show.
    if (show.outcome == adverts::AdShowScript::Outcome::Fail) {
        DeliverError(&IronSourceEvents::onRewardedVideoAdShowFailedEvent, show.errorCode, show.error);
        return;
    }
    S().showing = true;
    // Cleared at the start of the show; the LoadRewarded call on closing relies on this, as it
    // refuses while a video is available.
    S().rewardedAvailable = false;
    Deliver([] { IronSourceEvents::onRewardedVideoAvailabilityChangedEvent().Raise(false); });
    Deliver([] { IronSourceEvents::onRewardedVideoAdOpenedEvent().Raise(); });
    Deliver([] { IronSourceEvents::onRewardedVideoAdStartedEvent().Raise(); });
    // The reward is the same for any placement name. The handlers copy this value, since they run
    // after the caller's string may be gone.
    const IronSourcePlacement placement{placementName, "Virtual Item", 1};
    const std::uint64_t generation = S().generation;
    adverts::AdPlaceholder::Handlers handlers;
    handlers.clicked = [placement] {
        Deliver([placement] { IronSourceEvents::onRewardedVideoAdClickedEvent().Raise(placement); });
    };
    handlers.completed = [] { Deliver([] { IronSourceEvents::onRewardedVideoAdEndedEvent().Raise(); }); };
    // The reward and the close are separate callbacks, in the order and with the gap scripted.
    handlers.closed = [generation, placement, show](bool completedView) {
        if (S().generation != generation) return;
        S().showing = false;
        auto reward = [placement] { IronSourceEvents::onRewardedVideoAdRewardedEvent().Raise(placement); };
        auto close = [] { IronSourceEvents::onRewardedVideoAdClosedEvent().Raise(); };
        // A view broken off early gets the close event and no reward. For a full view with a gap
        // of 2, the first of the pair is posted with no delay and the other 2 seconds later;
        // rewardAfterClose picks which leads.
        if (!completedView) {
            Deliver(close);
        } else if (show.rewardAfterClose) {
            Deliver(close);
            Deliver(show.rewardGap, reward);
        } else {
            Deliver(reward);
            Deliver(show.rewardGap, close);
        }
        // Fetches the next video without waiting for the reward or close event to be delivered.
        LoadRewarded(0);
    };
    adverts::AdPlaceholder::Show("IronSource", true, show, std::move(handlers));
}

void IronSourceAgent::validateIntegration() { Record("validateIntegration"); }

std::string IronSourceAgent::getAdvertiserId() {
    Record("getAdvertiserId");
    return IronSourceService::ADVERTISER_ID;
}

void IronSourceAgent::onApplicationPause(bool paused) { Record("onApplicationPause", {{"paused", paused ? "true" : "false"}}); }

// Each expansion has its own function-local static, so every accessor owns a separate event, built
// on first use and kept for the life of the process.
#define IRONSOURCE_EVENT(Type, name)                   \
    IronSourceEvents::Type& IronSourceEvents::name() { \
        static Type event;                             \
        return event;                                  \
    }
IRONSOURCE_EVENT(Plain, onInterstitialAdClickedEvent)
IRONSOURCE_EVENT(Plain, onInterstitialAdClosedEvent)
IRONSOURCE_EVENT(Error, onInterstitialAdLoadFailedEvent)
IRONSOURCE_EVENT(Plain, onInterstitialAdOpenedEvent)
IRONSOURCE_EVENT(Plain, onInterstitialAdReadyEvent)
IRONSOURCE_EVENT(Plain, onInterstitialAdRewardedEvent)
IRONSOURCE_EVENT(Error, onInterstitialAdShowFailedEvent)
IRONSOURCE_EVENT(Plain, onInterstitialAdShowSucceededEvent)
IRONSOURCE_EVENT(Placement, onRewardedVideoAdClickedEvent)
IRONSOURCE_EVENT(Plain, onRewardedVideoAdClosedEvent)
IRONSOURCE_EVENT(Plain, onRewardedVideoAdEndedEvent)
IRONSOURCE_EVENT(Plain, onRewardedVideoAdOpenedEvent)
IRONSOURCE_EVENT(Placement, onRewardedVideoAdRewardedEvent)
IRONSOURCE_EVENT(Error, onRewardedVideoAdShowFailedEvent)
IRONSOURCE_EVENT(Plain, onRewardedVideoAdStartedEvent)
IRONSOURCE_EVENT(Availability, onRewardedVideoAvailabilityChangedEvent)
#undef IRONSOURCE_EVENT

IronSourceEvents* IronSourceEvents::Receiver() { return S().receiver.get(); }

void IronSourceEvents::Awake() {
    // The first live component keeps the role; a second one does not replace it.
    if (!S().receiver) S().receiver = engine::Ref<IronSourceEvents>(this);
}

void IronSourceEvents::OnDestroy() {
    // The comparison keeps a duplicate's destruction from unregistering the component that is
    // really in use.
    if (S().receiver.get() == this) S().receiver = {};
}

adverts::AdScript& IronSourceService::Script() {
    // Loads the resource first if nothing has, so answers queued on the returned script are not
    // overwritten by a later init.
    EnsureScript();
    return S().script;
}

void IronSourceService::Configure(const nlohmann::json& document) {
    S().scriptLoaded = true;
    S().script.Configure(document);
}

SdkCallLog& IronSourceService::CallLog() {
    static SdkCallLog log("ironsource");
    return log;
}

void IronSourceService::ResetForTests() {
    // Saved before the state is replaced and then put back one higher. Left at the default 0, it
    // could match callbacks posted before the reset and let them through.
    const std::uint64_t generation = S().generation + 1;
    S() = State{};
    S().generation = generation;
    CallLog().Clear();
    // The SDK's event lists are the process's: a test starts with none subscribed.
    for (auto* event : {&IronSourceEvents::onInterstitialAdClickedEvent, &IronSourceEvents::onInterstitialAdClosedEvent,
                        &IronSourceEvents::onInterstitialAdOpenedEvent, &IronSourceEvents::onInterstitialAdReadyEvent,
                        &IronSourceEvents::onInterstitialAdRewardedEvent, &IronSourceEvents::onInterstitialAdShowSucceededEvent,
                        &IronSourceEvents::onRewardedVideoAdClosedEvent, &IronSourceEvents::onRewardedVideoAdEndedEvent,
                        &IronSourceEvents::onRewardedVideoAdOpenedEvent, &IronSourceEvents::onRewardedVideoAdStartedEvent})
        event().Clear();
    // These events carry arguments and so have other types; their accessors cannot join the list
    // of Plain ones above.
    IronSourceEvents::onInterstitialAdLoadFailedEvent().Clear();
    IronSourceEvents::onInterstitialAdShowFailedEvent().Clear();
    IronSourceEvents::onRewardedVideoAdShowFailedEvent().Clear();
    IronSourceEvents::onRewardedVideoAdClickedEvent().Clear();
    IronSourceEvents::onRewardedVideoAdRewardedEvent().Clear();
    IronSourceEvents::onRewardedVideoAvailabilityChangedEvent().Clear();
}

}  // namespace sdk::ironsource

namespace {
// Exists for its constructor, which registers the reset by name when the program starts.
const base::ResetRegistration RESET_IRONSOURCE{"IronSource", [] { sdk::ironsource::IronSourceService::ResetForTests(); }};
}  // namespace
