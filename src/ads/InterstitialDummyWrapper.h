#pragma once
// The test builds' interstitial network "dummy": a load "succeeds" after a fixed delay (shorter
// the first time) and a show is the full-screen test popup (KLDummyAd). It needs no outside
// service. Main thread only.

#include <memory>
#include <unordered_set>

#include "ads/INetwork.h"
#include "ads/KLDummyAd.h"

namespace kl {

class InterstitialDummyWrapper : public InterstitialNetworkEvents, public std::enable_shared_from_this<InterstitialDummyWrapper> {
public:
    static constexpr const char* NETWORK_ID = "dummy";
    static constexpr float DUMMY_PREPARE_DELAY = 5.0f;
    static constexpr float DUMMY_PREPARE_DELAY_FIRST_TIME = 2.0f;
    static constexpr const char* DUMMY_TEMPLATE_PATH = "DummyAd";

    // Finds or makes the popup.
    void Initialize();

    const AdNetworkId& NetworkId() const override { return networkId_; }
    async::Promise<void> PrepareAd(const AdLocation& location) override;
    // Rejected only while the popup already shows another advert.
    async::Promise<void> ShowAd(const AdLocation& location) override;
    std::unordered_set<AdLocation> GetAffectedLocations(const AdLocation&) override { return {}; }

private:
    AdNetworkId networkId_{NETWORK_ID};
    bool loadedFirstTimeAlready_ = false;
    engine::Ref<KLDummyAd> dummyAd_;
};

}  // namespace kl
