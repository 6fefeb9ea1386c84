/*
 * Declares the analytics object that the rest of the module reaches through IAdsAnalytics. Each
 * public method stands for one event and is complete in itself: no call depends on an earlier one,
 * and what links events together is the load request id or impression id that the caller passes.
 * The private helpers only extend a parameter list that is still being built, and Send hands it to
 * the hub once it is finished.
 */
#pragma once
// The ads module's analytics over the hub: decides every event's name, its parameters' keys,
// order and forms. One instance is shared by the whole module. Main thread; no state.

#include <memory>
#include <vector>

#include "ads/IAdsAnalytics.h"
#include "frame/AnalyticsParameter.h"
#include "frame/IAnalytics.h"

namespace kl {

// Holds nothing but the hub, so the caller supplies every order, id and duration.
class AdsAnalytics : public IAdsAnalytics {
public:
    // Sent when a network failure carries no code of its own.
    static constexpr const char* UNKNOWN_ERROR_CODE = "-666";

    // Throws ArgumentNullException("analytics").
    explicit AdsAnalytics(std::shared_ptr<IAnalytics> analytics);

    // The error text is empty (nullopt) when nothing went wrong; the download time is converted to
    // milliseconds.
    void LogGetAdsConfig(TimeSpan downloadTime, const std::optional<std::string>& jsonIdentifier, const std::string& jsonSource,
                         const std::optional<std::string>& errorMsg) override;
    // The backfill index is zero-based here and in every other method that takes one; the event
    // shows it plus one.
    void LogAdLoadRequest(const AdLocation& actualLocation, const AdNetworkId& adNetworkId, KLAdType adType,
                          std::int32_t backfillIndex, const std::string& loadRequestId) override;
    void LogAdPreLoadStarted(const AdLocation& actualLocation, KLAdType adType, const std::string& loadRequestId) override;
    // Called for failed loads as well: loadCompleted and aborted are sent as two separate flags,
    // and the load time may be missing.
    void LogAdLoadCompleted(const AdLocation& actualLocation, const AdNetworkId& adNetworkId, KLAdType adType, bool loadCompleted,
                            std::optional<TimeSpan> loadTime, const std::string& loadRequestId, std::int32_t backfillIndex,
                            bool aborted) override;
    // The order of the integer arguments differs from LogAdImpression; only the parameter names
    // tell them apart.
    void LogAdImpressionAvailable(const AdLocation& gameLocation, const AdLocation& actualLocation,
                                  const AdNetworkId& adNetworkId, std::int32_t backfillIndex, std::int32_t sessionOrder,
                                  std::int32_t sessionLocationOrder, std::int32_t userOrder, KLAdType adType,
                                  const std::string& impressionId) override;
    void LogAdLostImpression(const AdLocation& gameLocation, const AdLocation& actualLocation, KLAdType adType,
                             const std::string& impressionId) override;
    // The results may be null, in which case the event has no criteria keys. The pointer is only
    // read during the call and not kept.
    void LogAdImpressionDenied(const AdLocation& gameLocation, const AdLocation& actualLocation, KLAdType adType,
                               bool adAvailable, const ShowCriteriaResults* criteriaListResult,
                               const std::string& impressionId) override;
    // Same rule for null results as above, but with the load criteria and their own name table.
    void LogAdLoadDenied(const AdLocation& actualLocation, KLAdType adType, bool adAvailable,
                         const LoadCriteriaResults* criteriaListResult, const std::string& loadRequestId) override;
    void LogAdImpressionRequested(const AdLocation& gameLocation, const AdLocation& actualLocation, KLAdType adType,
                                  const std::string& impressionId) override;
    // A null exception is allowed and leaves the error code out.
    void LogAdImpressionNetworkError(const AdLocation& gameLocation, const AdLocation& actualLocation, KLAdType adType,
                                     const AdNetworkId& adNetworkId, std::int32_t backfillIndex,
                                     const std::exception_ptr& networkException, const std::string& impressionId) override;
    // The load request id is optional: nullopt means that the event has no such key.
    void LogAdImpression(const AdLocation& gameLocation, const AdLocation& actualLocation, const AdNetworkId& adNetworkId,
                         std::int32_t backfillIndex, std::int32_t sessionLocationOrder, std::int32_t sessionOrder,
                         KLAdType adType, std::int32_t userOrder, const std::string& impressionId,
                         const std::optional<std::string>& loadRequestId) override;
    void LogAdImpressionClicked(const AdLocation& gameLocation, const AdLocation& actualLocation, std::int32_t backfillIndex,
                                KLAdType adType, const AdNetworkId& adNetworkId, const std::string& impressionId) override;
    void LogAdImpressionCompleted(const AdLocation& gameLocation, const AdLocation& actualLocation,
                                  const AdNetworkId& adNetworkId, KLAdType adType, bool completed, std::int32_t backfillIndex,
                                  const std::string& impressionId) override;

private:
    using Parameters = std::vector<AnalyticsParameter>;

    // "kadnetwork_order" = backfillIndex + 1; a place of 0 or less is logged as an error.
    void AddNetworkOrderParameter(const char* eventName, Parameters& parameters, std::int32_t backfillIndex);
    // Defined in the .cpp file, so it can be instantiated only there; the two denied events are
    // its users.
    template <class Criterion, class Names>
    void InsertCriteriaAnalyticsParameter(const OrderedMap<Criterion, bool>* results, Parameters& parameters, const Names& names,
                                          const char* eventName);
    // Takes the finished list; anything appended to it afterwards would not be in the event.
    void Send(const char* eventName, const Parameters& parameters);

    // Not null after construction, so the methods use it without a check.
    std::shared_ptr<IAnalytics> analytics_;
};

}  // namespace kl
