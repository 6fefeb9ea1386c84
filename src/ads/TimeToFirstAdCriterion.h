#pragma once
// Holds adverts back until a time has passed since the session started.

#include "ads/IShowAdCriterion.h"

namespace kl {

class TimeToFirstAdCriterion : public IShowAdCriterion {
public:
    explicit TimeToFirstAdCriterion(double millisecondsToFirstAd) : millisecondsToFirstAd_(millisecondsToFirstAd) {}

    ShowCriterionType Type() const override { return ShowCriterionType::TimeToFirstAd; }
    bool CanShowAd(const AdLocation& gameLocation, const AdLocation& actualLocation,
                   const IReadOnlyMediatorInfoState* mediatorInfoState) override;

    double MillisecondsToFirstAd() const { return millisecondsToFirstAd_; }

private:
    double millisecondsToFirstAd_;
};

}  // namespace kl
