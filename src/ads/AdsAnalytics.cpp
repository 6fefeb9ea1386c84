/*
 * Turns the module's advert happenings into analytics events. Each Log method builds a parameter
 * list from its arguments, lets the helpers append the network's place or the criteria results
 * where the event has them, and passes the list to Send, the one way out to the hub. Optional
 * values mostly decide whether a key is present at all, so a missing key carries meaning. The
 * names and keys are plain text constants, kept apart from the C++ names, and the two do not
 * always match.
 */
#include "ads/AdsAnalytics.h"

#include <array>
#include <utility>

#include "ads/AdNetworkException.h"
#include "ads/AdTimeSpans.h"
#include "ads/KLAdTypeConverter.h"
#include "frame/Extensions.h"

namespace kl {

namespace {

// Event names.
constexpr const char* ADS_CONFIG = "kl_ads_config";
constexpr const char* ADS_REQUEST = "kl_ads_request";
// The code says load where the event names and several keys say cache; renaming one side must not
// change the text that is sent.
constexpr const char* ADS_LOAD_STARTED = "kl_ads_cache_started";
constexpr const char* ADS_LOAD_COMPLETED = "kl_ads_cache_completed";
constexpr const char* ADS_LOAD_DENIED = "kl_ads_cache_denied";
constexpr const char* ADS_IMPRESSION_AVAILABLE = "kl_ads_impression_available";
constexpr const char* ADS_IMPRESSION_LOST = "kl_ads_lost_impression";
constexpr const char* ADS_IMPRESSION = "kl_ads_impression";
constexpr const char* ADS_IMPRESSION_COMPLETED = "kl_ads_impression_completed";
constexpr const char* ADS_IMPRESSION_CLICKED = "kl_ads_impression_clicked";
constexpr const char* ADS_IMPRESSION_DENIED = "kl_ads_impression_denied";
constexpr const char* ADS_IMPRESSION_REQUESTED = "kl_ads_impression_requested";
constexpr const char* ADS_IMPRESSION_NETWORK_ERROR = "kl_ads_network_error";

// Parameter keys.
constexpr const char* AD_TYPE = "kadtype";
constexpr const char* AD_NETWORK = "kadnetwork";
constexpr const char* AD_LOCATION = "kadlocation";
constexpr const char* AD_GAME_LOCATION = "game_location";
constexpr const char* IMPRESSION_ID = "kimpression_id";
// Sent in milliseconds, with a fraction, like the load time below.
constexpr const char* DOWNLOAD_TIME = "download_time";
constexpr const char* JSON_IDENTIFIER = "json_identifier";
constexpr const char* JSON_SOURCE = "json_source";
constexpr const char* AD_SESSION_LOC_ORDER = "kadsession_loc_order";
constexpr const char* AD_NETWORK_ORDER = "kadnetwork_order";
constexpr const char* AD_SESSION_ORDER = "kadsession_order";
constexpr const char* AD_USER_ORDER = "kaduser_order";
// Tells whether an impression was completed; a load's result goes under its own key,
// kcache_completed.
constexpr const char* COMPLETE = "complete";
constexpr const char* NETWORK_ERROR_CODE = "network_error_code";
constexpr const char* ERROR_MSG = "error_msg";
constexpr const char* AD_AVAILABLE = "ad_available";
constexpr const char* ABORTED = "aborted";
constexpr const char* LOAD_COMPLETED = "kcache_completed";
constexpr const char* LOAD_TIME = "kcache_load_time";
constexpr const char* LOAD_REQUEST_ID = "kcache_request_id";

// A criterion without an entry here is logged as an error and left out of the event, so a new show
// criterion needs a line here and a larger array size.
constexpr std::array<std::pair<ShowCriterionType, const char*>, 4> ANALYTIC_SHOW_CRITERIA_MAP{
    {{ShowCriterionType::CutOffInSeconds, "cut_off"},
     {ShowCriterionType::GameCriteria, "game_criteria"},
     {ShowCriterionType::TimeToFirstAd, "time_to_first_ad"},
     {ShowCriterionType::Cap, "cap"}}};
// The load criteria have their own table because they are another enum, though cap and
// game_criteria are spelled the same in both.
constexpr std::array<std::pair<LoadCriterionType, const char*>, 2> ANALYTIC_LOAD_CRITERIA_MAP{
    {{LoadCriterionType::Cap, "cap"}, {LoadCriterionType::GameCriteria, "game_criteria"}}};

std::string TypeText(KLAdType type) { return KLAdTypeConverter::AdTypeToString(type); }

// Rethrows the stored failure, since an exception_ptr can be inspected only by catching it. The
// pointer must not be null; the caller checks that first.
std::string ErrorCodeOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AdNetworkException& e) {
        // An empty code does not return here: it leaves the try block and reaches the same
        // fallback as an exception of another type.
        if (!e.ErrorCode().empty()) return e.ErrorCode();
    } catch (...) {}
    return AdsAnalytics::UNKNOWN_ERROR_CODE;
}

}  // namespace

AdsAnalytics::AdsAnalytics(std::shared_ptr<IAnalytics> analytics)
    : analytics_(Extensions::ThrowIfNull(std::move(analytics), "analytics")) {}

// The error text is added only when there is one, so a successful fetch has no error_msg key. The
// identifier's key is present either way, with the optional passed on as it is.
void AdsAnalytics::LogGetAdsConfig(TimeSpan downloadTime, const std::optional<std::string>& jsonIdentifier,
                                   const std::string& jsonSource, const std::optional<std::string>& errorMsg) {
    Parameters p{{DOWNLOAD_TIME, TotalMilliseconds(downloadTime)}, {JSON_IDENTIFIER, jsonIdentifier}, {JSON_SOURCE, jsonSource}};
    if (errorMsg) p.emplace_back(ERROR_MSG, *errorMsg);
    Send(ADS_CONFIG, p);
}

// The event carries the load request's id, the same key that the started, completed and denied
// load events use, so they can be matched to one another.
void AdsAnalytics::LogAdLoadRequest(const AdLocation& actualLocation, const AdNetworkId& adNetworkId, KLAdType adType,
                                    std::int32_t backfillIndex, const std::string& loadRequestId) {
    Parameters p{{LOAD_REQUEST_ID, loadRequestId},
                 {AD_NETWORK, adNetworkId.Id()},
                 {AD_TYPE, TypeText(adType)},
                 {AD_LOCATION, actualLocation.Name()}};
    // Appended after the fixed parameters, so the network's place comes last in this event.
    AddNetworkOrderParameter(ADS_REQUEST, p, backfillIndex);
    Send(ADS_REQUEST, p);
}

// No network key here: the event concerns the location's load as a whole and is given no network.
void AdsAnalytics::LogAdPreLoadStarted(const AdLocation& actualLocation, KLAdType adType, const std::string& loadRequestId) {
    Send(ADS_LOAD_STARTED, {{LOAD_REQUEST_ID, loadRequestId}, {AD_TYPE, TypeText(adType)}, {AD_LOCATION, actualLocation.Name()}});
}

void AdsAnalytics::LogAdLoadCompleted(const AdLocation& actualLocation, const AdNetworkId& adNetworkId, KLAdType adType,
                                      bool loadCompleted, std::optional<TimeSpan> loadTime, const std::string& loadRequestId,
                                      std::int32_t backfillIndex, bool aborted) {
    Parameters p{{AD_LOCATION, actualLocation.Name()}, {AD_NETWORK, adNetworkId.Id()},   {AD_TYPE, TypeText(adType)},
                 {LOAD_COMPLETED, loadCompleted},      {LOAD_REQUEST_ID, loadRequestId}, {ABORTED, aborted}};
    // The place goes in before the load time, so the optional key, when present, is the last one.
    AddNetworkOrderParameter(ADS_LOAD_COMPLETED, p, backfillIndex);
    // Without a load time the key is left out instead of being sent as zero. A span of 15,000
    // ticks is sent as 1.5.
    if (loadTime) p.emplace_back(LOAD_TIME, TotalMilliseconds(*loadTime));
    Send(ADS_LOAD_COMPLETED, p);
}

// Takes the session order before the session location order, while LogAdImpression takes them the
// other way round. Both are plain 32-bit integers, so the compiler does not notice a swap.
void AdsAnalytics::LogAdImpressionAvailable(const AdLocation& gameLocation, const AdLocation& actualLocation,
                                            const AdNetworkId& adNetworkId, std::int32_t backfillIndex, std::int32_t sessionOrder,
                                            std::int32_t sessionLocationOrder, std::int32_t userOrder, KLAdType adType,
                                            const std::string& impressionId) {
    Parameters p{{AD_GAME_LOCATION, gameLocation.Name()},
                 {AD_LOCATION, actualLocation.Name()},
                 {AD_NETWORK, adNetworkId.Id()},
                 {AD_SESSION_ORDER, sessionOrder},
                 {AD_SESSION_LOC_ORDER, sessionLocationOrder},
                 {AD_USER_ORDER, userOrder},
                 {AD_TYPE, TypeText(adType)},
                 {IMPRESSION_ID, impressionId}};
    AddNetworkOrderParameter(ADS_IMPRESSION_AVAILABLE, p, backfillIndex);
    Send(ADS_IMPRESSION_AVAILABLE, p);
}

// Neither a network nor a place is sent, only the two locations, the type and the impression id.
void AdsAnalytics::LogAdLostImpression(const AdLocation& gameLocation, const AdLocation& actualLocation, KLAdType adType,
                                       const std::string& impressionId) {
    Send(ADS_IMPRESSION_LOST, {{AD_GAME_LOCATION, gameLocation.Name()},
                               {AD_LOCATION, actualLocation.Name()},
                               {AD_TYPE, TypeText(adType)},
                               {IMPRESSION_ID, impressionId}});
}

void AdsAnalytics::LogAdImpressionDenied(const AdLocation& gameLocation, const AdLocation& actualLocation, KLAdType adType,
                                         bool adAvailable, const ShowCriteriaResults* criteriaListResult,
                                         const std::string& impressionId) {
    Parameters p{{AD_GAME_LOCATION, gameLocation.Name()},
                 {AD_LOCATION, actualLocation.Name()},
                 {AD_TYPE, TypeText(adType)},
                 {AD_AVAILABLE, adAvailable},
                 {IMPRESSION_ID, impressionId}};
    // The results follow the fixed parameters, one key for each known criterion. A null result
    // list adds nothing and the event is still sent.
    InsertCriteriaAnalyticsParameter(criteriaListResult, p, ANALYTIC_SHOW_CRITERIA_MAP, ADS_IMPRESSION_DENIED);
    Send(ADS_IMPRESSION_DENIED, p);
}

// Uses the load request's id where the denied impression uses the impression id, and has no game
// location.
void AdsAnalytics::LogAdLoadDenied(const AdLocation& actualLocation, KLAdType adType, bool adAvailable,
                                   const LoadCriteriaResults* criteriaListResult, const std::string& loadRequestId) {
    Parameters p{{AD_LOCATION, actualLocation.Name()},
                 {AD_TYPE, TypeText(adType)},
                 {AD_AVAILABLE, adAvailable},
                 {LOAD_REQUEST_ID, loadRequestId}};
    InsertCriteriaAnalyticsParameter(criteriaListResult, p, ANALYTIC_LOAD_CRITERIA_MAP, ADS_LOAD_DENIED);
    Send(ADS_LOAD_DENIED, p);
}

// The impression id is the key shared with the other impression events, which lets a request be
// followed to its outcome.
void AdsAnalytics::LogAdImpressionRequested(const AdLocation& gameLocation, const AdLocation& actualLocation, KLAdType adType,
                                            const std::string& impressionId) {
    Send(ADS_IMPRESSION_REQUESTED, {{AD_LOCATION, actualLocation.Name()},
                                    {AD_TYPE, TypeText(adType)},
                                    {IMPRESSION_ID, impressionId},
                                    {AD_GAME_LOCATION, gameLocation.Name()}});
}

void AdsAnalytics::LogAdImpressionNetworkError(const AdLocation& gameLocation, const AdLocation& actualLocation, KLAdType adType,
                                               const AdNetworkId& adNetworkId, std::int32_t backfillIndex,
                                               const std::exception_ptr& networkException, const std::string& impressionId) {
    Parameters p{{AD_GAME_LOCATION, gameLocation.Name()},
                 {AD_LOCATION, actualLocation.Name()},
                 {AD_TYPE, TypeText(adType)},
                 {AD_NETWORK, adNetworkId.Id()},
                 {IMPRESSION_ID, impressionId}};
    AddNetworkOrderParameter(ADS_IMPRESSION_NETWORK_ERROR, p, backfillIndex);
    // The check guards ErrorCodeOf against a null pointer. Without an exception there is no code
    // key; with one that has no code of its own, the value is -666.
    if (networkException) p.emplace_back(NETWORK_ERROR_CODE, ErrorCodeOf(networkException));
    Send(ADS_IMPRESSION_NETWORK_ERROR, p);
}

// The session location order comes before the session order here, the reverse of
// LogAdImpressionAvailable; check the arguments when copying a call.
void AdsAnalytics::LogAdImpression(const AdLocation& gameLocation, const AdLocation& actualLocation,
                                   const AdNetworkId& adNetworkId, std::int32_t backfillIndex, std::int32_t sessionLocationOrder,
                                   std::int32_t sessionOrder, KLAdType adType, std::int32_t userOrder,
                                   const std::string& impressionId, const std::optional<std::string>& loadRequestId) {
    Parameters p{{AD_LOCATION, actualLocation.Name()}, {AD_GAME_LOCATION, gameLocation.Name()},
                 {AD_NETWORK, adNetworkId.Id()},       {AD_SESSION_LOC_ORDER, sessionLocationOrder},
                 {AD_SESSION_ORDER, sessionOrder},     {AD_TYPE, TypeText(adType)},
                 {AD_USER_ORDER, userOrder},           {IMPRESSION_ID, impressionId}};
    // The impression carries the id of the load behind it when one is given, which links the load
    // events to the impression events.
    if (loadRequestId) p.emplace_back(LOAD_REQUEST_ID, *loadRequestId);
    AddNetworkOrderParameter(ADS_IMPRESSION, p, backfillIndex);
    Send(ADS_IMPRESSION, p);
}

void AdsAnalytics::LogAdImpressionClicked(const AdLocation& gameLocation, const AdLocation& actualLocation,
                                          std::int32_t backfillIndex, KLAdType adType, const AdNetworkId& adNetworkId,
                                          const std::string& impressionId) {
    Parameters p{{AD_GAME_LOCATION, gameLocation.Name()},
                 {AD_LOCATION, actualLocation.Name()},
                 {AD_TYPE, TypeText(adType)},
                 {AD_NETWORK, adNetworkId.Id()},
                 {IMPRESSION_ID, impressionId}};
    AddNetworkOrderParameter(ADS_IMPRESSION_CLICKED, p, backfillIndex);
    Send(ADS_IMPRESSION_CLICKED, p);
}

// Sent for both outcomes; the complete key tells them apart.
void AdsAnalytics::LogAdImpressionCompleted(const AdLocation& gameLocation, const AdLocation& actualLocation,
                                            const AdNetworkId& adNetworkId, KLAdType adType, bool completed,
                                            std::int32_t backfillIndex, const std::string& impressionId) {
    Parameters p{{AD_GAME_LOCATION, gameLocation.Name()}, {AD_LOCATION, actualLocation.Name()},
                 {AD_NETWORK, adNetworkId.Id()},          {COMPLETE, completed},
                 {IMPRESSION_ID, impressionId},           {AD_TYPE, TypeText(adType)}};
    AddNetworkOrderParameter(ADS_IMPRESSION_COMPLETED, p, backfillIndex);
    Send(ADS_IMPRESSION_COMPLETED, p);
}

// Turns a zero-based index into a place counted from one: 0 is sent as 1 and 2 as 3.
void AdsAnalytics::AddNetworkOrderParameter(const char* eventName, Parameters& parameters, std::int32_t backfillIndex) {
    // Wraps like the 32-bit sum it stands for, without overflowing.
    auto value = static_cast<std::int32_t>(static_cast<std::int64_t>(backfillIndex) + 1);
    // An index of -1 gives 0 and is reported; the largest 32-bit index wraps to -2147483648 and is
    // reported too. The value is still added below, so the event goes out either way.
    if (value <= 0)
        Extensions::LogError(*this, "Parameter {0} is 1 based. However, in {1} we are logging with {2}.", AD_NETWORK_ORDER,
                             eventName, value);
    parameters.emplace_back(AD_NETWORK_ORDER, value);
}

// Serves both criteria enums: the result list and the name table must use the same one. Keys are
// appended in the order in which the results are iterated.
template <class Criterion, class Names>
void AdsAnalytics::InsertCriteriaAnalyticsParameter(const OrderedMap<Criterion, bool>* results, Parameters& parameters,
                                                    const Names& names, const char* eventName) {
    if (results == nullptr) return;
    for (const auto& [criterion, passed] : *results) {
        const char* key = nullptr;
        // A linear search is enough for tables this small. It runs to the end, so if a criterion
        // were listed twice the later name would win.
        for (const auto& [member, name] : names)
            if (member == criterion) key = name;
        if (key == nullptr) {
            Extensions::LogError(*this, "[{0}]: AdsAnalytics is missing an analytic parameter for {1}! Criterion result was {2}",
                                 eventName, ToString(criterion), passed ? "True" : "False");
            // Only this criterion is skipped; the others are still added and the caller still
            // sends the event.
            continue;
        }
        parameters.emplace_back(key, passed);
    }
}

// Every event passes through here, so this is the place for anything that must apply to all of
// them.
void AdsAnalytics::Send(const char* eventName, const Parameters& parameters) { analytics_->SendEvent(eventName, parameters); }

}  // namespace kl
