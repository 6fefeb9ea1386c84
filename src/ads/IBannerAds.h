#pragma once
// The banner adverts as the game asks for them (IAds::Banner). The outcome shows only on screen
// and in analytics.

#include <cstdint>

#include "ads/AdLocation.h"

namespace kl {

enum class BannerPosition : std::int32_t { BOTTOM = 0, TOP = 1 };

class IBannerAds {
public:
    virtual ~IBannerAds() = default;
    virtual void ShowAd(const AdLocation& gameLocation, BannerPosition position) = 0;
    virtual void HideAd() = 0;
};

}  // namespace kl
