#pragma once
// The test builds' native network "dummy": a location is available the moment it is prepared,
// and a show fills the game's view with fixed texts and two sample pictures shipped with the
// game (no download). Only availability is ever reported. Main thread only.

#include <memory>
#include <unordered_map>

#include "ads/INativeNetwork.h"
#include "ads/NativeAdObject.h"
#include "platform/engine/ui/Texture2D.h"

namespace kl {

class NativeDummyWrapper : public INativeNetwork {
public:
    static constexpr const char* NETWORK_ID = "dummy";
    static constexpr const char* DUMMY_TITLE = "Also, Kelvo Rules";
    static constexpr const char* DUMMY_SOCIAL = "Dummy Social";
    static constexpr const char* DUMMY_BODY = "You are seeing an ad!";
    static constexpr const char* DUMMY_SPONSORED = "Dummy Sponsored";
    static constexpr const char* DUMMY_CTA = "Dummy CTA";
    static constexpr const char* DUMMY_AD_CHOICES = "Dummy Choices";
    // Resource paths of the sample pictures.
    static constexpr const char* MEDIA_TEXTURE_URL = "DummyAd/NativeMedia";
    static constexpr const char* ICON_TEXTURE_URL = "DummyAd/NativeIcon";

    // Loads the two sample pictures (a missing one is logged and left empty).
    void Init();

    const AdNetworkId& NetworkId() const override { return networkId_; }
    // Throws ArgumentNullException naming "adObject" for no view.
    engine::Ref<NativeAdObject> ShowAd(const AdLocation& location, engine::Ref<NativeAdObject> view) override;
    void ClearAd(const AdLocation& location) override;
    void PrepareAd(const AdLocation& location) override;

    AvailabilityEvent& AdAvailabilityChanged() override { return adAvailabilityChanged_; }
    NativeEvent& AdLoaded() override { return adLoaded_; }
    NativeEvent& AdLoadFailed() override { return adLoadFailed_; }
    NativeEvent& AdImpression() override { return adImpression_; }
    NativeEvent& AdImpressionFailed() override { return adImpressionFailed_; }
    NativeEvent& AdClicked() override { return adClicked_; }

private:
    bool HasAvailableAd(const AdLocation& location) const;
    void SetNativeAvailability(const AdLocation& location, bool available);
    void SetImages(NativeAdObject& view) const;

    AdNetworkId networkId_{NETWORK_ID};
    std::unordered_map<AdLocation, bool> isLocationPrepared_;
    std::unordered_map<AdLocation, engine::Ref<NativeAdObject>> showingAdsByLocation_;
    std::shared_ptr<engine::Texture2D> mediaTexture_;
    std::shared_ptr<engine::Texture2D> iconTexture_;
    AvailabilityEvent adAvailabilityChanged_;
    NativeEvent adLoaded_;
    NativeEvent adLoadFailed_;
    NativeEvent adImpression_;
    NativeEvent adImpressionFailed_;
    NativeEvent adClicked_;
};

}  // namespace kl
