#pragma once
// Keeps adverts of one type loaded ahead of need, location by location, and tells the mediator
// which network can show at a location now. Every configured location is loaded first after its
// time to first load; a refused or failed load is tried again after its load cut-off time, but
// never sooner than a back-off of 1 s doubling to 64 s while the failures go on (and not before a
// cap that refused it expires); a location whose network filter is empty is never loaded. A
// location counts as loaded from a network's successful load until a show uses it up or its last
// network withdraws the advert outside a show (then it is loaded again); an advert a network
// reports at an unloaded location with no load running counts as loaded. Each load draws a fresh
// network order and runs the waterfall. After Shutdown nothing more happens: timers are stopped
// and no network is followed. Main thread only.

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ads/AdLoader.h"
#include "ads/AdNetworkAvailabilityMonitor.h"
#include "ads/AdsConfig.h"
#include "ads/IAdsAnalytics.h"
#include "ads/IExpirableLoadAdCriterion.h"
#include "ads/ILoadAdCriterion.h"
#include "ads/IMediatorInfoState.h"
#include "ads/INetwork.h"
#include "ads/NetworkQueueManager.h"
#include "frame/ArgumentException.h"
#include "frame/Extensions.h"
#include "frame/ITimer.h"
#include "frame/KLAnalytics.h"
#include "platform/async/Event.h"
#include "platform/engine/SafeCall.h"

namespace kl {

template <class T>
class IPreLoadManager {
public:
    using NetworkPtr = std::shared_ptr<T>;
    // Raised with the pre-loader as sender after each network's availability change.
    using AvailabilityChangedEvent = async::Event<IPreLoadManager&, const AdAvailabilityChangedEventArgs&>;

    virtual ~IPreLoadManager() = default;
    virtual AvailabilityChangedEvent& AvailabilityChanged() = 0;
    // Once. Throws ArgumentException for two networks with one id or an invalid network entry.
    virtual void Init(KLAdType adType, const AdTypeMediationConfig& config, const std::vector<NetworkPtr>& adNetworks,
                      std::vector<std::shared_ptr<ILoadAdCriterion>> loadAdCriteria) = 0;
    virtual void Shutdown() = 0;
    // Whether a network of the location's current order holds an advert there now: the first
    // such network, its 0-based place in the order and the location's load request id (set
    // whenever the location has one, also when the answer is false).
    virtual bool TryGetNetworkWithAvailableAd(const AdLocation& location, int& backfillIndex, NetworkPtr& selectedNetwork,
                                              std::optional<std::string>& loadRequestId) = 0;
    // A show at the location is about to start: its advert leaving now is no withdrawal.
    virtual void NotifyShowStarted(const AdLocation& location) = 0;
    // A show at the location has ended: the locations it used up are loaded again.
    virtual void ScheduleLoadAffectedLocation(const AdLocation& location, const std::shared_ptr<INetwork>& selectedNetwork) = 0;
};

template <class T>
class PreLoadManager : public IPreLoadManager<T>, public std::enable_shared_from_this<PreLoadManager<T>> {
public:
    using typename IPreLoadManager<T>::NetworkPtr;
    using typename IPreLoadManager<T>::AvailabilityChangedEvent;

    static constexpr double MIN_RETRY_SECONDS = 1;
    static constexpr double MAX_RETRY_SECONDS = 64;

    // Throws ArgumentNullException naming the first missing argument, in the order
    // "mediatorInfoState", "analytics", "networkQueueManager", "availabilityMonitor", "adLoader",
    // "locationQueueManager", "timerFactory". Make it with std::make_shared.
    PreLoadManager(std::shared_ptr<ILocationQueueManager> locationQueueManager, std::shared_ptr<IAdLoader<T>> adLoader,
                   std::shared_ptr<IAdNetworkAvailabilityMonitor> availabilityMonitor,
                   std::shared_ptr<INetworkQueueManager> networkQueueManager, std::shared_ptr<IAdsAnalytics> analytics,
                   std::shared_ptr<ITimerFactory> timerFactory, std::shared_ptr<IMediatorInfoState> mediatorInfoState) {
        mediatorInfoState_ = Extensions::ThrowIfNull(std::move(mediatorInfoState), "mediatorInfoState");
        analytics_ = Extensions::ThrowIfNull(std::move(analytics), "analytics");
        networkQueueManager_ = Extensions::ThrowIfNull(std::move(networkQueueManager), "networkQueueManager");
        availabilityMonitor_ = Extensions::ThrowIfNull(std::move(availabilityMonitor), "availabilityMonitor");
        adLoader_ = Extensions::ThrowIfNull(std::move(adLoader), "adLoader");
        locationQueueManager_ = Extensions::ThrowIfNull(std::move(locationQueueManager), "locationQueueManager");
        timerFactory_ = Extensions::ThrowIfNull(std::move(timerFactory), "timerFactory");
    }
    ~PreLoadManager() override { StopTimers(); }
    PreLoadManager(const PreLoadManager&) = delete;
    PreLoadManager& operator=(const PreLoadManager&) = delete;

    AvailabilityChangedEvent& AvailabilityChanged() override { return availabilityChanged_; }

    void Init(KLAdType adType, const AdTypeMediationConfig& config, const std::vector<NetworkPtr>& adNetworks,
              std::vector<std::shared_ptr<ILoadAdCriterion>> loadAdCriteria) override {
        loadCriteria_ = std::move(loadAdCriteria);
        adType_ = adType;
        cachedConfig_.emplace(config);
        for (const NetworkPtr& network : adNetworks) {
            if (!network) throw ArgumentNullException("adNetworks");
            if (!adNetworksById_.emplace(network->NetworkId(), network).second) {
                throw ArgumentException("An item with the same key has already been added. Key: " + network->NetworkId().Id(),
                                        "adNetworks");
            }
        }
        RegisterNetworksCallbacks();
        locations_.Clear();
        locationQueueManager_->Init(cachedConfig_->LocationsConfig());
        networkQueueManager_->Init(cachedConfig_->LocationsConfig());
        SchedulePreLoadAllLocations();
    }

    void Shutdown() override {
        shutDown_ = true;
        UnregisterNetworksCallbacks();
        StopTimers();
        adLoader_->Shutdown();
        analytics_.reset();
        adNetworksById_.Clear();
    }

    bool TryGetNetworkWithAvailableAd(const AdLocation& location, int& backfillIndex, NetworkPtr& selectedNetwork,
                                      std::optional<std::string>& loadRequestId) override {
        backfillIndex = 0;
        selectedNetwork = nullptr;
        loadRequestId.reset();
        LocationState* state = locations_.Find(location);
        if (state == nullptr) return false;
        loadRequestId = state->requestId;
        if (!state->requestId) return false;
        std::vector<AdNetworkId> queue = networkQueueManager_->GetCurrentQueue(location);
        for (std::size_t i = 0; i < queue.size(); ++i) {
            if (!availabilityMonitor_->HasAvailableAd(location, queue[i])) continue;
            const NetworkPtr* network = adNetworksById_.Find(queue[i]);
            if (network == nullptr) continue;
            selectedNetwork = *network;
            backfillIndex = static_cast<int>(i);
            return true;
        }
        return false;
    }

    void NotifyShowStarted(const AdLocation& location) override {
        if (LocationState* state = locations_.Find(location)) state->showing = true;
    }

    void ScheduleLoadAffectedLocation(const AdLocation& location, const std::shared_ptr<INetwork>& selectedNetwork) override {
        if (shutDown_) return;
        if (LocationState* shown = locations_.Find(location)) shown->showing = false;
        std::unordered_set<AdLocation> affected;
        if (selectedNetwork) {
            try {
                affected = selectedNetwork->GetAffectedLocations(location);
            } catch (...) {
                Extensions::LogError(*this, "The locations a show at {0} used up are not known: {1}", location.Name(),
                                     engine::ExceptionText(std::current_exception()));
            }
        }
        for (const AdLocation& used : affected) {
            LocationState* state = locations_.Find(used);
            if (state == nullptr) continue;
            // A network that already reports a new advert there keeps the location loaded.
            if (HasUsableAd(used)) {
                if (!state->requestId) state->requestId = KLAnalytics::GenerateUniqueString();
            } else {
                state->requestId.reset();
            }
        }
        affected.insert(location);
        for (const AdLocation& candidate : locationQueueManager_->GetLocationPriority()) {
            LocationState* state = locations_.Find(candidate);
            if (state == nullptr || !IsLoadable(candidate)) continue;
            if (state->loadCutOffTimer && state->loadCutOffTimer->IsActive()) continue;
            if (affected.contains(candidate) && !HasUsableAd(candidate)) StartCutOffTimer(candidate, RetryDelay(candidate));
        }
    }

private:
    struct LocationState {
        std::shared_ptr<ITimer> firstLoadTimer;
        std::shared_ptr<ITimer> loadCutOffTimer;
        // The load request id of the last successful load: the location counts as loaded.
        std::optional<std::string> requestId;
        int loadsRunning = 0;
        // Refused or failed loads since the last successful one.
        int failureStreak = 0;
        bool showing = false;
    };

    const AdLocationMediationConfig& LocationConfig(const AdLocation& location) const {
        return cachedConfig_->LocationsConfig().At(location);
    }
    bool IsLoadable(const AdLocation& location) const { return !LocationConfig(location).NetworkFilter().IsEmpty(); }

    // The delay before the next attempt at the location after a refusal or failure.
    double RetryDelay(const AdLocation& location, std::optional<TimeSpan> refusalWait = std::nullopt) {
        double delay = LocationConfig(location).LoadCutOffTimer();
        const LocationState& state = locations_.At(location);
        if (state.failureStreak > 0) {
            double backOff = MIN_RETRY_SECONDS;
            for (int i = 1; i < state.failureStreak && backOff < MAX_RETRY_SECONDS; ++i) backOff *= 2;
            delay = std::max(delay, std::min(backOff, MAX_RETRY_SECONDS));
        }
        if (refusalWait) delay = std::max(delay, static_cast<double>(refusalWait->count()) / 1e7);
        return delay;
    }

    // A network of the location's filter reports an advert there.
    bool HasUsableAd(const AdLocation& location) {
        for (const auto& [id, values] : LocationConfig(location).NetworkFilter())
            if (availabilityMonitor_->HasAvailableAd(location, id)) return true;
        return false;
    }

    void RegisterNetworksCallbacks() {
        for (const auto& [id, network] : adNetworksById_) {
            std::weak_ptr<PreLoadManager> weak = this->weak_from_this();
            networkSubscriptions_.emplace_back(
                network->AdAvailabilityChanged().Subscribe([weak](INetwork& sender, const AdAvailabilityChangedEventArgs& args) {
                    if (auto self = weak.lock()) self->OnNetworkAdAvailabilityChanged(sender, args);
                }));
        }
    }
    void UnregisterNetworksCallbacks() { networkSubscriptions_.clear(); }

    void StopTimers() {
        for (auto& [location, state] : locations_) {
            if (state.firstLoadTimer && state.firstLoadTimer->IsActive()) state.firstLoadTimer->Stop();
            if (state.loadCutOffTimer && state.loadCutOffTimer->IsActive()) state.loadCutOffTimer->Stop();
        }
    }

    void SchedulePreLoadAllLocations() {
        for (const AdLocation& location : locationQueueManager_->GetLocationPriority()) {
            LocationState& state = Extensions::Ensure(locations_, location, [] { return LocationState(); });
            if (!IsLoadable(location)) {
                Extensions::LogWarning(*this, "No network can fill {0} ({1}): it is not loaded.", location.Name(),
                                       ToString(adType_));
                continue;
            }
            state.firstLoadTimer = SetUpLoadTimer(location, LocationConfig(location).TimeToFirstLoad());
            state.firstLoadTimer->Start();
        }
    }

    // A timer whose expiry stops it and then makes one load attempt at the location.
    std::shared_ptr<ITimer> SetUpLoadTimer(const AdLocation& location, double seconds) {
        auto own = std::make_shared<std::weak_ptr<ITimer>>();
        std::weak_ptr<PreLoadManager> weak = this->weak_from_this();
        std::shared_ptr<ITimer> timer =
            timerFactory_->CreateTimer(static_cast<float>(std::max(0.0, seconds)), [weak, own, location] {
                if (auto timer = own->lock(); timer && timer->IsActive()) timer->Stop();
                if (auto self = weak.lock()) self->PreLoadLocation(location);
            });
        *own = timer;
        return timer;
    }

    // A cut-off timer already running keeps its remaining time.
    void StartCutOffTimer(const AdLocation& location, double seconds) {
        LocationState& state = locations_.At(location);
        if (state.loadCutOffTimer && state.loadCutOffTimer->IsActive()) return;
        state.loadCutOffTimer = SetUpLoadTimer(location, seconds);
        state.loadCutOffTimer->Start();
    }

    void PreLoadLocation(const AdLocation& location) {
        if (shutDown_ || !locations_.Contains(location)) return;
        std::string requestId = KLAnalytics::GenerateUniqueString();
        LoadCriteriaResults results;
        std::optional<TimeSpan> refusalWait;
        if (CanLoadAdFromLocation(location, results, refusalWait)) {
            PrepareAd(location, GetOrderedNetworks(location), requestId);
            return;
        }
        analytics_->LogAdLoadDenied(location, adType_, availabilityMonitor_->HasAvailableAd(location), &results, requestId);
        ++locations_.At(location).failureStreak;
        StartCutOffTimer(location, RetryDelay(location, refusalWait));
    }

    // refusalWait: the longest wait a refusing criterion named.
    bool CanLoadAdFromLocation(const AdLocation& location, LoadCriteriaResults& results, std::optional<TimeSpan>& refusalWait) {
        bool verdict = true;
        for (const auto& criterion : loadCriteria_) {
            bool answer = false;
            try {
                answer = criterion->CanLoadAd(location, mediatorInfoState_.get());
                if (!answer) {
                    if (auto* expirable = dynamic_cast<IExpirableLoadAdCriterion*>(criterion.get())) {
                        std::optional<TimeSpan> wait = expirable->LoadRefusalWait(location, mediatorInfoState_.get());
                        if (wait && (!refusalWait || *wait > *refusalWait)) refusalWait = wait;
                    }
                }
            } catch (...) {
                // Once per criterion: a criterion that keeps failing is asked again and again.
                if (failedCriteria_.insert(criterion.get()).second)
                    Extensions::LogError(*this, "Checking criterion {0} caused an exception with the following message: {1}",
                                         ToString(criterion->Type()), engine::ExceptionText(std::current_exception()));
                answer = false;
                // The refusal starts a fresh timer; the old one must not fire as well.
                LocationState& state = locations_.At(location);
                if (state.loadCutOffTimer && state.loadCutOffTimer->IsActive()) state.loadCutOffTimer->Stop();
            }
            results.Set(criterion->Type(), answer);
            verdict = verdict && answer;
        }
        return verdict;
    }

    std::vector<NetworkPtr> GetOrderedNetworks(const AdLocation& location) {
        std::vector<NetworkPtr> networks;
        for (const AdNetworkId& id : networkQueueManager_->GetNewQueue(location)) {
            if (const NetworkPtr* network = adNetworksById_.Find(id)) networks.push_back(*network);
        }
        return networks;
    }

    void PrepareAd(const AdLocation& location, const std::vector<NetworkPtr>& networks, const std::string& requestId) {
        analytics_->LogAdPreLoadStarted(location, adType_, requestId);
        ++locations_.At(location).loadsRunning;
        std::weak_ptr<PreLoadManager> weak = this->weak_from_this();
        auto requested = [weak, requestId](const NetworkPtr& network, int index, const AdLocation& at) {
            auto self = weak.lock();
            if (!self || self->shutDown_) return;
            self->analytics_->LogAdLoadRequest(at, network->NetworkId(), self->adType_, index, requestId);
        };
        auto completed = [weak, requestId](const NetworkPtr& network, int index, bool success, std::optional<TimeSpan> loadTime,
                                           const AdLocation& at, bool aborted) {
            auto self = weak.lock();
            if (!self || self->shutDown_) return;
            bool nowLoaded = false;
            if (success) {
                LocationState& state = self->locations_.At(at);
                nowLoaded = !state.requestId;
                state.requestId = requestId;
                state.failureStreak = 0;
            }
            self->analytics_->LogAdLoadCompleted(at, network->NetworkId(), self->adType_, success, loadTime, requestId, index,
                                                 aborted);
            // A network may report its advert before its load resolves: the location can show from now on.
            if (nowLoaded && self->HasUsableAd(at)) self->RaiseAvailabilityChanged(AdAvailabilityChangedEventArgs(at, true));
        };
        async::Promise<int> load = adLoader_->PrepareAd(LocationConfig(location).NetworkFilter(), networks, location,
                                                        std::move(requested), std::move(completed));
        load.Then(
                [weak, location](int) {
                    if (auto self = weak.lock()) --self->locations_.At(location).loadsRunning;
                },
                [weak, location](const std::exception_ptr& error) {
                    auto self = weak.lock();
                    if (!self) return;
                    LocationState& state = self->locations_.At(location);
                    --state.loadsRunning;
                    if (self->shutDown_) return;
                    Extensions::LogError(*self, engine::ExceptionText(error));
                    ++state.failureStreak;
                    self->StartCutOffTimer(location, self->RetryDelay(location));
                })
            .Done();
    }

    void OnNetworkAdAvailabilityChanged(INetwork& network, const AdAvailabilityChangedEventArgs& args) {
        if (shutDown_) return;
        const AdLocation& location = args.Location();
        availabilityMonitor_->SetAdAvailability(network.NetworkId(), location, args.Available());
        LocationState* state = locations_.Find(location);
        if (state != nullptr && IsLoadable(location)) {
            if (args.Available() && !state->requestId && state->loadsRunning == 0 && HasUsableAd(location)) {
                Extensions::Log(*this, "The advert {0} reports at {1} counts as loaded.", network.NetworkId().Id(),
                                location.Name());
                state->requestId = KLAnalytics::GenerateUniqueString();
                state->failureStreak = 0;
                if (state->loadCutOffTimer && state->loadCutOffTimer->IsActive()) state->loadCutOffTimer->Stop();
            } else if (!args.Available() && state->requestId && !state->showing && !HasUsableAd(location)) {
                Extensions::Log(*this, "The advert at {0} was withdrawn; it is loaded again.", location.Name());
                state->requestId.reset();
                StartCutOffTimer(location, RetryDelay(location));
            }
        }
        RaiseAvailabilityChanged(args);
    }

    void RaiseAvailabilityChanged(const AdAvailabilityChangedEventArgs& args) {
        engine::SafeCall("PreLoadManager", "AvailabilityChanged", [&] { availabilityChanged_.Raise(*this, args); });
    }

    std::shared_ptr<ILocationQueueManager> locationQueueManager_;
    std::shared_ptr<IAdLoader<T>> adLoader_;
    std::shared_ptr<IAdNetworkAvailabilityMonitor> availabilityMonitor_;
    std::shared_ptr<INetworkQueueManager> networkQueueManager_;
    std::shared_ptr<IAdsAnalytics> analytics_;
    std::shared_ptr<ITimerFactory> timerFactory_;
    std::shared_ptr<IMediatorInfoState> mediatorInfoState_;

    std::vector<std::shared_ptr<ILoadAdCriterion>> loadCriteria_;
    KLAdType adType_ = KLAdType::Interstitial;
    std::optional<AdTypeMediationConfig> cachedConfig_;
    OrderedMap<AdNetworkId, NetworkPtr> adNetworksById_;
    OrderedMap<AdLocation, LocationState> locations_;
    std::vector<async::ScopedSubscription> networkSubscriptions_;
    std::unordered_set<const void*> failedCriteria_;
    AvailabilityChangedEvent availabilityChanged_;
    bool shutDown_ = false;
};

}  // namespace kl
