#pragma once
// Stand-in of the Audience Network SDK (rewarded video and native adverts), in process.
//
// The application side: advert objects made for a placement id (RewardedVideoAd, NativeAd),
// own them through a shared_ptr, register a scene object with each, set its callbacks, load it
// and show it (rewarded) or hand it the view's rectangles (native). The SDK calls the callbacks
// on the main thread at the end of a frame, never inside the call that caused them, and only
// while the registered scene object exists and the advert is not disposed. Consent travels
// through AdSettings: without it the adverts served are not personalised.
//
// The network side (AudienceNetworkService) follows a script (AdScript keyed by placement id)
// and, for native adverts, the texts and AdChoices address it serves; tests set them, the
// played game reads the resource SCRIPT_RESOURCE when none was given. Every call is recorded
// ("Dispose" once per call, so a double release shows). Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/Rect.h"
#include "platform/sdk/SdkCallLog.h"
#include "platform/sdk/adverts/AdScript.h"

namespace engine {
class Camera;
}

namespace sdk::audience_network {

class AdSettings {
public:
    // False: the network serves adverts that are not personalised.
    static void SetAdvertiserTrackingEnabled(bool enabled);
    static bool AdvertiserTrackingEnabled();
};

// What one advert object has in common: its placement, its registered scene object, its state.
class AdObject {
public:
    explicit AdObject(std::string placementId) : placementId_(std::move(placementId)) {}
    virtual ~AdObject() = default;
    AdObject(const AdObject&) = delete;
    AdObject& operator=(const AdObject&) = delete;

    const std::string& PlacementId() const { return placementId_; }
    // Loaded, not shown, not disposed.
    bool IsValid() const { return loaded_ && !shown_ && !disposed_; }
    bool IsDisposed() const { return disposed_; }

protected:
    // Runs the callback at the end of a frame while this object lives, is not disposed and its
    // registered scene object exists.
    void Deliver(double delay, std::function<void(AdObject&)> callback);
    void DeliverNow(std::function<void(AdObject&)> callback) { Deliver(0, std::move(callback)); }
    virtual std::weak_ptr<AdObject> Weak() = 0;

    std::string placementId_;
    engine::Ref<engine::GameObject> registered_;
    bool loading_ = false;
    bool loaded_ = false;
    bool shown_ = false;
    bool disposed_ = false;
};

class RewardedVideoAd : public AdObject, public std::enable_shared_from_this<RewardedVideoAd> {
public:
    explicit RewardedVideoAd(std::string placementId);
    ~RewardedVideoAd() override;

    void Register(engine::GameObject* gameObject);
    // False when it cannot load now (disposed, loading, loaded).
    bool LoadAd();
    // False (nothing shown) unless loaded; the advert is used up by the show.
    bool Show();
    // Idempotent; no callback comes afterwards.
    void Dispose();

    std::function<void()> RewardedVideoAdDidLoad;
    std::function<void()> RewardedVideoAdWillLogImpression;
    std::function<void()> RewardedVideoAdDidClick;
    std::function<void()> RewardedVideoAdDidClose;
    std::function<void()> RewardedVideoAdWillClose;
    std::function<void()> RewardedVideoAdComplete;
    std::function<void()> RewardedVideoAdDidSucceed;
    std::function<void()> RewardedVideoAdDidFail;
    std::function<void(const std::string& error)> RewardedVideoAdDidFailWithError;

protected:
    std::weak_ptr<AdObject> Weak() override { return weak_from_this(); }
};

// The texts and AdChoices image address of a native advert, as the network serves them.
struct NativeAdContent {
    std::string advertiserName = "Sticker Album Deluxe";
    std::string socialContext = "12K players";
    std::string body = "Collect every sticker!";
    std::string sponsoredTranslation = "Sponsored";
    std::string callToAction = "Install";
    std::string adChoicesText = "AdChoices";
    std::string adChoicesImageURL;
    // The player taps the advert after its impression.
    bool click = false;
};

class NativeAd : public AdObject, public std::enable_shared_from_this<NativeAd> {
public:
    explicit NativeAd(std::string placementId);
    ~NativeAd() override;

    void RegisterSceneObject(engine::GameObject* gameObject);
    bool LoadAd();
    // The SDK presents the advert's media and icon and takes clicks in these rectangles (screen
    // space); the impression follows. Answers 0, or -1 when the advert is not loaded.
    int RegisterSceneObjectsForInteraction(std::optional<engine::Rect> mediaView, std::optional<engine::Rect> callToAction,
                                           std::optional<engine::Rect> iconView, engine::Camera* camera = nullptr);
    // Idempotent.
    void Dispose();

    // The loaded advert's texts; empty before it has loaded.
    std::string AdvertiserName() const { return content_.advertiserName; }
    std::string SocialContext() const { return content_.socialContext; }
    std::string Body() const { return content_.body; }
    std::string SponsoredTranslation() const { return content_.sponsoredTranslation; }
    std::string CallToAction() const { return content_.callToAction; }
    std::string AdChoicesText() const { return content_.adChoicesText; }
    std::string AdChoicesImageURL() const { return content_.adChoicesImageURL; }

    std::function<void()> NativeAdDidLoad;
    std::function<void(const std::string& error)> NativeAdDidFailWithError;
    std::function<void()> NativeAdWillLogImpression;
    std::function<void()> NativeAdDidClick;

protected:
    std::weak_ptr<AdObject> Weak() override { return weak_from_this(); }

private:
    NativeAdContent content_{"", "", "", "", "", "", "", false};
    bool impressionLogged_ = false;
};

class AudienceNetworkService {
public:
    static constexpr const char* SCRIPT_RESOURCE = "AdNetworks/AudienceNetwork";

    // Keyed by placement id ("default" for the others).
    static adverts::AdScript& Script();
    static void SetNativeContent(const std::string& placementId, NativeAdContent content);
    // AdScript's form; an entry may also hold "native": {"advertiserName", "socialContext",
    // "body", "sponsoredTranslation", "callToAction", "adChoicesText", "adChoicesImageURL", "click"}.
    static void Configure(const nlohmann::json& document);
    static NativeAdContent ContentFor(const std::string& placementId);
    static SdkCallLog& CallLog();
    static void ResetForTests();
};

}  // namespace sdk::audience_network
