/*
 * Plays the network's part for rewarded and native adverts. A load takes its scripted answer at
 * once and posts the result for later; a rewarded show hands the placeholder a set of handlers
 * that post the SDK callbacks in turn. All of these go through AdObject::Deliver, which decides at
 * delivery time whether the advert may still hear them. Script, native texts, consent and the
 * reset counter sit in one shared State, and the script is read from its resource on first need
 * unless a document was configured before.
 */
#include "platform/sdk/audience_network/AudienceNetwork.h"

#include <cstdint>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/base/ResetRegistry.h"
#include "platform/sdk/SdkCallbacks.h"
#include "platform/sdk/adverts/AdPlaceholder.h"

namespace sdk::audience_network {
namespace {

// Everything a test reset throws away, except that ResetForTests carries generation on.
struct State {
    bool tracking = false;
    bool scriptLoaded = false;
    adverts::AdScript script;
    std::map<std::string, NativeAdContent> native;
    // Callbacks of an earlier process state (before a test reset) are dropped.
    std::uint64_t generation = 0;
};

State& S() {
    static State state;
    return state;
}

// Members that are missing or of the wrong type keep the built-in text of NativeAdContent, not
// that of the "default" entry.
NativeAdContent ParseContent(const nlohmann::json& json) {
    NativeAdContent content;
    auto text = [&](const char* name, std::string& field) {
        if (auto found = json.find(name); found != json.end() && found->is_string()) field = found->get<std::string>();
    };
    text("advertiserName", content.advertiserName);
    text("socialContext", content.socialContext);
    text("body", content.body);
    text("sponsoredTranslation", content.sponsoredTranslation);
    text("callToAction", content.callToAction);
    text("adChoicesText", content.adChoicesText);
    text("adChoicesImageURL", content.adChoicesImageURL);
    if (auto click = json.find("click"); click != json.end() && click->is_boolean()) content.click = click->get<bool>();
    return content;
}

// Reads the resource at most once between resets. If it is missing or does not parse, Configure
// receives a discarded document and the built-in answers apply.
void EnsureScript() {
    if (S().scriptLoaded) return;
    S().scriptLoaded = true;
    AudienceNetworkService::Configure(adverts::AdScript::ReadResource(AudienceNetworkService::SCRIPT_RESOURCE));
}

void Record(std::string call, std::vector<SdkArgument> arguments = {}) {
    AudienceNetworkService::CallLog().Record(std::move(call), std::move(arguments));
}

// Applications may leave callbacks unset, and calling an empty std::function would throw
// std::bad_function_call.
template <class Callback, class... A>
void Call(const Callback& callback, A&&... args) {
    if (callback) callback(std::forward<A>(args)...);
}

}  // namespace

void AdSettings::SetAdvertiserTrackingEnabled(bool enabled) {
    Record("SetAdvertiserTrackingEnabled", {{"enabled", enabled ? "true" : "false"}});
    S().tracking = enabled;
}

bool AdSettings::AdvertiserTrackingEnabled() { return S().tracking; }

// Posts the callback with a weak reference, so a pending answer does not keep the advert alive. An
// advert not owned by a shared_ptr has an empty weak reference, and its callbacks are dropped. The
// conditions are tested on delivery, not on posting: a Dispose, a reset or the loss of the scene
// object in between still stops the callback.
void AdObject::Deliver(double delay, std::function<void(AdObject&)> callback) {
    const std::uint64_t generation = S().generation;
    SdkCallbacks::PostAfter(delay, [weak = Weak(), generation, callback = std::move(callback)] {
        // The strong reference lasts until the callback returns, so the application may release
        // its own last reference inside it.
        auto self = weak.lock();
        if (!self || self->disposed_ || S().generation != generation) return;
        // The SDK hands its results to the registered object; without one they are lost.
        if (!self->registered_) {
            Record("dropped callback (no registered object)", {{"placement", self->placementId_}});
            return;
        }
        callback(*self);
    });
}

RewardedVideoAd::RewardedVideoAd(std::string placementId) : AdObject(std::move(placementId)) {
    Record("RewardedVideoAd", {{"placement", placementId_}});
}

RewardedVideoAd::~RewardedVideoAd() = default;

void RewardedVideoAd::Register(engine::GameObject* gameObject) {
    Record("Register", {{"placement", placementId_}});
    registered_ = engine::Ref<engine::GameObject>(gameObject);
}

// The call is logged before the refusal test, so refused loads appear as well. After a failed load
// both loading_ and loaded_ are false and the same object may try again; after a show it may not,
// and a new object is needed.
bool RewardedVideoAd::LoadAd() {
    Record("LoadAd", {{"placement", placementId_}, {"personalised", S().tracking ? "true" : "false"}});
    if (disposed_ || loading_ || loaded_ || shown_) return false;
    EnsureScript();
    loading_ = true;
    // The answer is taken now rather than on delivery, so queued answers go to loads in the order
    // of the calls, whatever their delays.
    const adverts::AdLoadScript load = S().script.NextLoad(placementId_);
    Deliver(load.seconds, [load](AdObject& object) {
        // The cast holds because Deliver passes back the same object that posted the callback.
        auto& ad = static_cast<RewardedVideoAd&>(object);
        ad.loading_ = false;
        if (load.fill) {
            ad.loaded_ = true;
            Call(ad.RewardedVideoAdDidLoad);
        } else {
            Call(ad.RewardedVideoAdDidFailWithError, load.error);
        }
    });
    return true;
}

// A true result means the show was accepted, not that an advert appeared: a scripted failure also
// returns true and reports through RewardedVideoAdDidFailWithError.
bool RewardedVideoAd::Show() {
    Record("Show", {{"placement", placementId_}});
    // Tested before shown_ is set and NextShow is called, so a refused show uses up neither the
    // advert nor a queued answer.
    if (!IsValid() || adverts::AdPlaceholder::IsShowing()) return false;
    shown_ = true;
    const adverts::AdShowScript show = S().script.NextShow(placementId_);
    if (show.outcome == adverts::AdShowScript::Outcome::Fail) {
        DeliverNow([error = show.error](AdObject& ad) {
            Call(static_cast<RewardedVideoAd&>(ad).RewardedVideoAdDidFailWithError, error);
        });
        return true;
    }
    // Posted before the placeholder opens, and so ahead of anything its handlers post.
    DeliverNow([](AdObject& ad) { Call(static_cast<RewardedVideoAd&>(ad).RewardedVideoAdWillLogImpression); });
    // The handlers hold weak references, so the placeholder on screen does not own the advert;
    // once the advert is gone they do nothing.
    std::weak_ptr<RewardedVideoAd> weak = weak_from_this();
    adverts::AdPlaceholder::Handlers handlers;
    handlers.clicked = [weak] {
        if (auto ad = weak.lock())
            ad->DeliverNow([](AdObject& a) { Call(static_cast<RewardedVideoAd&>(a).RewardedVideoAdDidClick); });
    };
    handlers.completed = [weak] {
        if (auto ad = weak.lock())
            ad->DeliverNow([](AdObject& a) { Call(static_cast<RewardedVideoAd&>(a).RewardedVideoAdComplete); });
    };
    // The flag is ignored: an application tells a full view from an early close by whether
    // RewardedVideoAdComplete came.
    handlers.closed = [weak](bool) {
        auto ad = weak.lock();
        if (!ad) return;
        // Two separate deliveries, each with its own checks. If the application disposes the
        // advert in RewardedVideoAdWillClose, RewardedVideoAdDidClose is dropped.
        ad->DeliverNow([](AdObject& a) { Call(static_cast<RewardedVideoAd&>(a).RewardedVideoAdWillClose); });
        ad->DeliverNow([](AdObject& a) { Call(static_cast<RewardedVideoAd&>(a).RewardedVideoAdDidClose); });
    };
    adverts::AdPlaceholder::Show("Audience Network", true, show, std::move(handlers));
    return true;
}

// Sets the flag that Deliver, IsValid and LoadAd test; answers already posted are not cancelled
// but dropped when they come due.
void RewardedVideoAd::Dispose() {
    Record("Dispose", {{"placement", placementId_}});
    disposed_ = true;
}

NativeAd::NativeAd(std::string placementId) : AdObject(std::move(placementId)) {
    Record("NativeAd", {{"placement", placementId_}});
}

NativeAd::~NativeAd() = default;

void NativeAd::RegisterSceneObject(engine::GameObject* gameObject) {
    Record("RegisterSceneObject", {{"placement", placementId_}});
    registered_ = engine::Ref<engine::GameObject>(gameObject);
}

// Loads at most one advert per object, since loaded_ is never cleared. After a failure it can be
// called again.
bool NativeAd::LoadAd() {
    Record("LoadAd", {{"placement", placementId_}, {"personalised", S().tracking ? "true" : "false"}});
    if (disposed_ || loading_ || loaded_) return false;
    EnsureScript();
    loading_ = true;
    const adverts::AdLoadScript load = S().script.NextLoad(placementId_);
    // The texts are copied when the load starts, so changing the native content later does not
    // affect this advert. They reach content_ only on a fill, which keeps the accessors empty
    // until then.
    Deliver(load.seconds, [load, content = AudienceNetworkService::ContentFor(placementId_)](AdObject& object) {
        auto& ad = static_cast<NativeAd&>(object);
        ad.loading_ = false;
        if (load.fill) {
            ad.loaded_ = true;
            ad.content_ = content;
            Call(ad.NativeAdDidLoad);
        } else {
            Call(ad.NativeAdDidFailWithError, load.error);
        }
    });
    return true;
}

// The rectangles and the camera are only described in the log; nothing is drawn from them. Calling
// again, for example after a layout change, returns 0 without a second impression or click.
int NativeAd::RegisterSceneObjectsForInteraction(std::optional<engine::Rect> mediaView, std::optional<engine::Rect> callToAction,
                                                 std::optional<engine::Rect> iconView, engine::Camera* camera) {
    auto describe = [](const std::optional<engine::Rect>& r) {
        return r ? std::to_string(r->width) + "x" + std::to_string(r->height) : std::string("none");
    };
    Record("RegisterSceneObjectsForInteraction", {{"placement", placementId_},
                                                  {"media", describe(mediaView)},
                                                  {"callToAction", describe(callToAction)},
                                                  {"icon", describe(iconView)},
                                                  {"camera", camera != nullptr ? "set" : "none"}});
    if (!loaded_ || disposed_) return -1;
    shown_ = true;
    if (!impressionLogged_) {
        impressionLogged_ = true;
        DeliverNow([](AdObject& ad) { Call(static_cast<NativeAd&>(ad).NativeAdWillLogImpression); });
        // Posted after the impression, and at most once per advert because it sits inside the
        // impressionLogged_ branch.
        if (content_.click) DeliverNow([](AdObject& ad) { Call(static_cast<NativeAd&>(ad).NativeAdDidClick); });
    }
    return 0;
}

void NativeAd::Dispose() {
    Record("Dispose", {{"placement", placementId_}});
    disposed_ = true;
}

// Loads the resource before handing out the script. Otherwise the first LoadAd would run Configure
// and wipe the answers a test had just queued.
adverts::AdScript& AudienceNetworkService::Script() {
    EnsureScript();
    return S().script;
}

void AudienceNetworkService::SetNativeContent(const std::string& placementId, NativeAdContent content) {
    // Needed first for the same reason: a later Configure clears the native map.
    EnsureScript();
    S().native[placementId] = std::move(content);
}

void AudienceNetworkService::Configure(const nlohmann::json& document) {
    // Set here as well, so that a document given before the first use is not replaced by the
    // resource.
    S().scriptLoaded = true;
    S().script.Configure(document);
    S().native.clear();
    if (!document.is_object()) return;
    for (const auto& [key, entry] : document.items()) {
        if (!entry.is_object()) continue;
        auto native = entry.find("native");
        // A "native" member that is not an object is skipped, so that placement falls back to
        // "default".
        if (native != entry.end() && native->is_object()) S().native[key] = ParseContent(*native);
    }
}

// Looks for the placement's own texts, then those of "default", then the built-in ones. An entry
// is taken whole; texts from two entries are not mixed.
NativeAdContent AudienceNetworkService::ContentFor(const std::string& placementId) {
    EnsureScript();
    if (auto found = S().native.find(placementId); found != S().native.end()) return found->second;
    if (auto found = S().native.find("default"); found != S().native.end()) return found->second;
    return NativeAdContent{};
}

SdkCallLog& AudienceNetworkService::CallLog() {
    static SdkCallLog log("audience_network");
    return log;
}

void AudienceNetworkService::ResetForTests() {
    // The counter must outlive the replaced State. If it went back to 0, a callback posted under 0
    // before the reset would match again and run in the next test.
    const std::uint64_t generation = S().generation + 1;
    S() = State{};
    S().generation = generation;
    CallLog().Clear();
}

}  // namespace sdk::audience_network

namespace {
// Registers the reset at static initialisation, so linking this unit in is enough to have it run
// between tests.
const base::ResetRegistration RESET_AUDIENCE_NETWORK{"AudienceNetwork",
                                                     [] { sdk::audience_network::AudienceNetworkService::ResetForTests(); }};
}  // namespace
