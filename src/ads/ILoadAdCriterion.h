#pragma once
// A rule that may hold back the loading of an advert. A game may add one per advert type
// through KLArguments; it must report GameCriteria.

#include <cstdint>
#include <string>

#include "ads/AdLocation.h"

namespace kl {

class IReadOnlyMediatorInfoState;

enum class LoadCriterionType : std::int32_t { GameCriteria = 0, Cap = 1 };
inline std::string ToString(LoadCriterionType type) {
    switch (type) {
        case LoadCriterionType::GameCriteria:
            return "GameCriteria";
        case LoadCriterionType::Cap:
            return "Cap";
    }
    return std::to_string(static_cast<std::int32_t>(type));
}

class ILoadAdCriterion {
public:
    virtual ~ILoadAdCriterion() = default;
    virtual LoadCriterionType Type() const = 0;
    // location: the configured location that is loaded. A null history throws
    // ArgumentNullException("mediatorInfoState").
    virtual bool CanLoadAd(const AdLocation& location, const IReadOnlyMediatorInfoState* mediatorInfoState) = 0;
};

}  // namespace kl
