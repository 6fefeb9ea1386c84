#pragma once
// Audience Network's native adverts: for every location of the "nativeIds" placement map one
// prepared advert (loading or loaded) and one shown advert, bound to the game's view. The view
// gets the advert's texts and its AdChoices image, downloaded through the engine's HTTP client
// from the address the network gives (https only unless told otherwise, size-capped, checked
// and decoded with care: a bad answer leaves the image empty). The SDK gets the view's
// clickable rectangles. A failed load is tried again RETRY_TIME later.
//
// A location loads one advert at a time, callbacks of an advert the location no longer holds
// are ignored, the AdChoices image shown is always the bound advert's own (none until it has
// arrived), and every advert is released once, whether its view is destroyed or its record
// erased first. Main thread only.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ads/INativeNetwork.h"
#include "ads/LocationPlacementIdMap.h"
#include "ads/NativeAdObject.h"
#include "frame/KLStopWatch.h"
#include "platform/engine/Ref.h"
#include "platform/engine/ui/Texture2D.h"

namespace sdk::audience_network {
class NativeAd;
}

namespace kl {

class NativeFanWrapper : public INativeNetwork, public std::enable_shared_from_this<NativeFanWrapper> {
public:
    static constexpr float RETRY_TIME = 30.0f;
    static constexpr int DEFAULT_ADCHOICES_WIDTH = 4;
    static constexpr int DEFAULT_ADCHOICES_HEIGHT = 4;

    struct Options {
        // An AdChoices image is a small badge: a larger answer is refused.
        std::size_t maxAdChoicesBytes = 256 * 1024;
        int adChoicesTimeoutSeconds = 30;
        // Plain http to a loopback address too (tests' local servers); otherwise https only.
        bool allowLoopbackHttp = false;
    };

    // Throws ArgumentNullException naming "placementMap".
    NativeFanWrapper(AdNetworkId networkId, std::shared_ptr<const LocationPlacementIdMap> placementMap);
    NativeFanWrapper(AdNetworkId networkId, std::shared_ptr<const LocationPlacementIdMap> placementMap, Options options);
    ~NativeFanWrapper() override;

    const AdNetworkId& NetworkId() const override { return networkId_; }
    // Throws ArgumentNullException naming "adObject" for no view.
    engine::Ref<NativeAdObject> ShowAd(const AdLocation& location, engine::Ref<NativeAdObject> view) override;
    void ClearAd(const AdLocation& location) override;
    // Throws ArgumentException for a location without a placement id.
    void PrepareAd(const AdLocation& location) override;

    AvailabilityEvent& AdAvailabilityChanged() override { return adAvailabilityChanged_; }
    NativeEvent& AdLoaded() override { return adLoaded_; }
    NativeEvent& AdLoadFailed() override { return adLoadFailed_; }
    NativeEvent& AdImpression() override { return adImpression_; }
    NativeEvent& AdImpressionFailed() override { return adImpressionFailed_; }
    NativeEvent& AdClicked() override { return adClicked_; }

    // The address rule of the AdChoices download.
    static bool IsAllowedImageAddress(const std::string& url, bool allowLoopbackHttp);
    // The downloaded AdChoices picture as a texture; null when it is not a readable picture.
    static std::shared_ptr<engine::Texture2D> DecodeAdChoicesImage(std::string_view bytes);

private:
    // One SDK advert with its AdChoices image; released once.
    struct Advert {
        std::shared_ptr<sdk::audience_network::NativeAd> ad;
        std::shared_ptr<engine::Texture2D> adChoices;
        bool released = false;
        void Release();
    };
    struct NativeAdByLocationInfo {
        std::shared_ptr<Advert> NativeAd;
        engine::Ref<NativeAdObject> AdObject;
        bool Available = false;
        bool Loading = false;
        std::string UniqueRequestId;
        std::chrono::nanoseconds LoadingStartTime{0};
        void Erase();
    };

    bool HasAvailableAd(const AdLocation& location);
    void SetAvailability(const AdLocation& location, bool available);
    TimeSpan GetLoadTime(const NativeAdByLocationInfo& record) const;
    void OnLoaded(const AdLocation& location, const Advert* advert);
    void OnLoadFailed(const AdLocation& location, const Advert* advert, const std::string& error);
    void OnImpression(const AdLocation& location, const Advert* advert);
    void OnClicked(const AdLocation& location, const Advert* advert);
    void LoadAdChoicesImage(const AdLocation& location, const std::shared_ptr<Advert>& advert);
    void OnAdChoicesImage(const AdLocation& location, const std::shared_ptr<Advert>& advert,
                          std::shared_ptr<engine::Texture2D> image);
    void SetAdChoicesImage(NativeAdByLocationInfo& showing);
    void RegisterAndSetAdObject(NativeAdByLocationInfo& showing);

    AdNetworkId networkId_;
    std::shared_ptr<const LocationPlacementIdMap> placementMap_;
    Options options_;
    std::unordered_map<AdLocation, NativeAdByLocationInfo> preparedAdsByLocation_;
    std::unordered_map<AdLocation, NativeAdByLocationInfo> showingAdsByLocation_;
    std::vector<std::shared_ptr<KLStopWatch>> retries_;
    AvailabilityEvent adAvailabilityChanged_;
    NativeEvent adLoaded_;
    NativeEvent adLoadFailed_;
    NativeEvent adImpression_;
    NativeEvent adImpressionFailed_;
    NativeEvent adClicked_;
};

}  // namespace kl
