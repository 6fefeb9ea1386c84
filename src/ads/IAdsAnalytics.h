/*
 * Declares the calls through which the ads code reports the course of a load or an impression. It
 * holds no state and enforces no order; the ids passed in tie the events together. Load events
 * carry loadRequestId and impression events impressionId, while LogAdImpression takes both, so a
 * show can be traced back to the load that supplied it.
 */
#pragma once
// The ads module's analytics events ("kl_ads_..."), one operation per moment. game_location is
// the location the game asked for, actualLocation the configured one that served it;
// backfillIndex is the network's zero-based place in the order used (sent one-based).

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "ads/AdLocation.h"
#include "ads/AdNetworkId.h"
#include "ads/ILoadAdCriterion.h"
#include "ads/IShowAdCriterion.h"
#include "ads/KLAdType.h"
#include "ads/OrderedMap.h"
#include "frame/DateTime.h"

namespace kl {

// The result of each criterion asked, in the order they were asked.
using ShowCriteriaResults = OrderedMap<ShowCriterionType, bool>;
using LoadCriteriaResults = OrderedMap<LoadCriterionType, bool>;

// Several operations take neighbouring arguments of the same type, and their order differs between
// operations. A swapped pair still compiles, so check each call against its own declaration.
class IAdsAnalytics {
public:
    // Virtual, so that an implementation can be destroyed through a pointer to this interface.
    virtual ~IAdsAnalytics() = default;
    // AdsConfigProvider reports each fetch here: "success" comes without an error text, "cached"
    // and "fail" with one.
    virtual void LogGetAdsConfig(TimeSpan downloadTime, const std::optional<std::string>& jsonIdentifier,
                                 const std::string& jsonSource, const std::optional<std::string>& errorMsg) = 0;
    // Tied to one network, unlike LogAdPreLoadStarted: the third network in the order is passed as
    // index 2 and sent as 3.
    virtual void LogAdLoadRequest(const AdLocation& actualLocation, const AdNetworkId& adNetworkId, KLAdType adType,
                                  std::int32_t backfillIndex, const std::string& loadRequestId) = 0;
    // Names no network, only the location, the type and the request.
    virtual void LogAdPreLoadStarted(const AdLocation& actualLocation, KLAdType adType, const std::string& loadRequestId) = 0;
    // loadTime: none when the load was not timed.
    virtual void LogAdLoadCompleted(const AdLocation& actualLocation, const AdNetworkId& adNetworkId, KLAdType adType,
                                    bool loadCompleted, std::optional<TimeSpan> loadTime, const std::string& loadRequestId,
                                    std::int32_t backfillIndex, bool aborted) = 0;
    // Takes sessionOrder before sessionLocationOrder; LogAdImpression takes them the other way
    // round.
    virtual void LogAdImpressionAvailable(const AdLocation& gameLocation, const AdLocation& actualLocation,
                                          const AdNetworkId& adNetworkId, std::int32_t backfillIndex, std::int32_t sessionOrder,
                                          std::int32_t sessionLocationOrder, std::int32_t userOrder, KLAdType adType,
                                          const std::string& impressionId) = 0;
    // Carries no network or index, so it describes the location's loss and not a network's.
    virtual void LogAdLostImpression(const AdLocation& gameLocation, const AdLocation& actualLocation, KLAdType adType,
                                     const std::string& impressionId) = 0;
    // criteriaListResult: null adds no criterion flags.
    virtual void LogAdImpressionDenied(const AdLocation& gameLocation, const AdLocation& actualLocation, KLAdType adType,
                                       bool adAvailable, const ShowCriteriaResults* criteriaListResult,
                                       const std::string& impressionId) = 0;
    // The load side of LogAdImpressionDenied: it is keyed by the load request and has no game
    // location, because a load is made for the configured location.
    virtual void LogAdLoadDenied(const AdLocation& actualLocation, KLAdType adType, bool adAvailable,
                                 const LoadCriteriaResults* criteriaListResult, const std::string& loadRequestId) = 0;
    // Has the impression's id but no network, unlike LogAdImpressionAvailable.
    virtual void LogAdImpressionRequested(const AdLocation& gameLocation, const AdLocation& actualLocation, KLAdType adType,
                                          const std::string& impressionId) = 0;
    // networkException: the show's failure, or null when there is none; an AdNetworkException
    // gives its code, anything else "-666".
    virtual void LogAdImpressionNetworkError(const AdLocation& gameLocation, const AdLocation& actualLocation, KLAdType adType,
                                             const AdNetworkId& adNetworkId, std::int32_t backfillIndex,
                                             const std::exception_ptr& networkException, const std::string& impressionId) = 0;
    // Here sessionLocationOrder comes before sessionOrder, and userOrder follows adType. All three
    // are 32-bit integers, so the compiler does not notice a swap. loadRequestId may be absent,
    // and then the show cannot be matched to a load.
    virtual void LogAdImpression(const AdLocation& gameLocation, const AdLocation& actualLocation, const AdNetworkId& adNetworkId,
                                 std::int32_t backfillIndex, std::int32_t sessionLocationOrder, std::int32_t sessionOrder,
                                 KLAdType adType, std::int32_t userOrder, const std::string& impressionId,
                                 const std::optional<std::string>& loadRequestId) = 0;
    // The index comes before the type and the network here, not after the network as in
    // LogAdImpression.
    virtual void LogAdImpressionClicked(const AdLocation& gameLocation, const AdLocation& actualLocation,
                                        std::int32_t backfillIndex, KLAdType adType, const AdNetworkId& adNetworkId,
                                        const std::string& impressionId) = 0;
    // A bool and an integer convert to each other silently, so swapping completed and
    // backfillIndex would compile and send wrong values for both.
    virtual void LogAdImpressionCompleted(const AdLocation& gameLocation, const AdLocation& actualLocation,
                                          const AdNetworkId& adNetworkId, KLAdType adType, bool completed,
                                          std::int32_t backfillIndex, const std::string& impressionId) = 0;
};

}  // namespace kl
