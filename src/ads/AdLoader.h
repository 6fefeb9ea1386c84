#pragma once
// Loads one advert for one location by asking the networks of an order one after another (a
// waterfall). Each network gets a try-next timer (when it fires first, the next network is asked
// as well while this one goes on loading) and an abort timer (when it fires, this network's load
// counts as failed). Every request and every end of a network's load is reported through the two
// callbacks; the load answers with the index of the network that loaded first, or is rejected
// with "Rejected all {0} networks". A network's answer after its abort is ignored. Load times are
// measured on the monotonic clock. Main thread only.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/AdsConfig.h"
#include "ads/INetwork.h"
#include "frame/ArgumentException.h"
#include "frame/Extensions.h"
#include "frame/ExtensionsPromise.h"
#include "frame/ITimer.h"
#include "frame/KLException.h"
#include "frame/NativeTimeService.h"
#include "platform/async/Promise.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/Time.h"

namespace kl {

template <class T>
class IAdLoader {
public:
    using NetworkPtr = std::shared_ptr<T>;
    // networkIndex: the network's 0-based place in the order of this load.
    using NetworkLoadRequestedCallback =
        std::function<void(const NetworkPtr& preparedNetwork, int networkIndex, const AdLocation& location)>;
    // loadTime: none when the abort timer ended the load.
    using NetworkLoadCompletedCallback =
        std::function<void(const NetworkPtr& preparedNetwork, int networkIndex, bool success, std::optional<TimeSpan> loadTime,
                           const AdLocation& location, bool aborted)>;

    virtual ~IAdLoader() = default;
    // Throws ArgumentNullException naming "cacheRequestedCallback" or "cacheCompletedCallback".
    // A network of the order without values in networksConfig rejects the load before any request.
    virtual async::Promise<int> PrepareAd(const AdNetworkFilter& networksConfig, const std::vector<NetworkPtr>& networkOrder,
                                          const AdLocation& location, NetworkLoadRequestedCallback loadRequestedCallback,
                                          NetworkLoadCompletedCallback loadCompletedCallback) = 0;
    // Ends every load under way: its timers stop and its networks' later answers are ignored.
    virtual void Shutdown() = 0;
};

template <class T>
class AdLoader : public IAdLoader<T> {
public:
    using typename IAdLoader<T>::NetworkPtr;
    using typename IAdLoader<T>::NetworkLoadRequestedCallback;
    using typename IAdLoader<T>::NetworkLoadCompletedCallback;

    // Throws ArgumentNullException naming "timerFactory" or "timeService".
    AdLoader(std::shared_ptr<ITimerFactory> timerFactory, std::shared_ptr<ITimeService> timeService)
        : core_(std::make_shared<Core>()) {
        core_->timerFactory = Extensions::ThrowIfNull(std::move(timerFactory), "timerFactory");
        timeService_ = Extensions::ThrowIfNull(std::move(timeService), "timeService");
    }
    ~AdLoader() override { Shutdown(); }
    AdLoader(const AdLoader&) = delete;
    AdLoader& operator=(const AdLoader&) = delete;

    async::Promise<int> PrepareAd(const AdNetworkFilter& networksConfig, const std::vector<NetworkPtr>& networkOrder,
                                  const AdLocation& location, NetworkLoadRequestedCallback loadRequestedCallback,
                                  NetworkLoadCompletedCallback loadCompletedCallback) override {
        Extensions::ThrowIfNull(loadRequestedCallback, "cacheRequestedCallback");
        Extensions::ThrowIfNull(loadCompletedCallback, "cacheCompletedCallback");
        auto load = std::make_shared<Load>(
            Load{networksConfig, networkOrder, location, std::move(loadRequestedCallback), std::move(loadCompletedCallback)});
        for (const NetworkPtr& network : load->order) {
            if (!network) return async::Promise<int>::Rejected(ArgumentNullException("networkOrder"));
            if (!load->networksConfig.Contains(network->NetworkId())) {
                return async::Promise<int>::Rejected(ArgumentOutOfRangeException(
                    "networkOrder", Extensions::FormatInvariant("The network {0} does not have a corresponding mediation config",
                                                                network->NetworkId().Id())));
            }
        }
        return TryPrepareAd(core_, load, 0);
    }

    void Shutdown() override {
        std::vector<std::shared_ptr<Step>> steps = std::move(core_->steps);
        core_->steps.clear();
        for (const auto& step : steps) {
            step->cancelled = true;
            step->StopTimers();
        }
    }

    // Time since the start.
    static TimeSpan GetLoadTime(std::chrono::nanoseconds startLoadTime) {
        return std::chrono::duration_cast<TimeSpan>(engine::Time::Monotonic() - startLoadTime);
    }

private:
    // Log lines name the loader.
    struct LogSource {
        std::string_view TypeName() const { return "AdLoader"; }
    };

    struct Load {
        AdNetworkFilter networksConfig;
        std::vector<NetworkPtr> order;
        AdLocation location;
        NetworkLoadRequestedCallback requested;
        NetworkLoadCompletedCallback completed;
    };

    struct Step;

    // Holds the steps of the loads under way. A network's handlers hold their step only weakly, so
    // that a network that never answers cannot keep a step (and itself) alive for good.
    struct Core {
        std::shared_ptr<ITimerFactory> timerFactory;
        std::vector<std::shared_ptr<Step>> steps;

        // Steps whose timers are stopped and whose answer is given are done.
        void Prune() {
            std::erase_if(steps, [](const std::shared_ptr<Step>& step) { return step->Done(); });
        }
    };

    // One network's attempt.
    struct Step {
        std::weak_ptr<Core> core;
        std::shared_ptr<Load> load;
        int index = 0;
        NetworkPtr network;
        async::Promise<int> chainPromise;
        std::shared_ptr<ITimer> abortTimer;
        std::shared_ptr<ITimer> tryNextTimer;
        std::chrono::nanoseconds startLoadTime{0};
        bool ownFailed = false;
        bool restRejected = false;
        bool cancelled = false;

        ~Step() { StopTimers(); }
        void StopTimers() {
            if (abortTimer && abortTimer->IsActive()) abortTimer->Stop();
            if (tryNextTimer && tryNextTimer->IsActive()) tryNextTimer->Stop();
        }
        int Count() const { return static_cast<int>(load->order.size()); }
        bool Done() const {
            const bool timing = (abortTimer && abortTimer->IsActive()) || (tryNextTimer && tryNextTimer->IsActive());
            return cancelled || (!timing && !chainPromise.IsPending());
        }
    };

    static async::Promise<int> TryPrepareAd(const std::shared_ptr<Core>& core, const std::shared_ptr<Load>& load,
                                            int currentNetworkIndex) {
        const int count = static_cast<int>(load->order.size());
        if (count == 0) {
            return async::Promise<int>::Rejected(KLException("No networks available.", KLStatusCode::ERROR_OPERATION));
        }
        if (currentNetworkIndex >= count) {
            return async::Promise<int>::Rejected(
                KLException(Extensions::FormatInvariant("No more ad networks available for location {0} for {1} networks",
                                                        load->location.Name(), count),
                            KLStatusCode::ERROR_OPERATION));
        }
        auto step = std::make_shared<Step>();
        step->core = core;
        step->load = load;
        step->index = currentNetworkIndex;
        step->network = load->order[static_cast<std::size_t>(currentNetworkIndex)];
        core->Prune();
        core->steps.push_back(step);
        const AdNetworkMediationConfig& values = load->networksConfig.At(step->network->NetworkId());

        std::weak_ptr<Step> weak = step;
        step->abortTimer = core->timerFactory->CreateTimer(static_cast<float>(values.SecondsToAbortCache()), [weak] {
            if (auto alive = weak.lock()) AbortLoad(alive, true, std::nullopt);
        });
        step->tryNextTimer = core->timerFactory->CreateTimer(static_cast<float>(values.SecondsToTryNext()), [weak] {
            if (auto alive = weak.lock()) TryNext(alive, false);
        });
        engine::SafeCall("AdLoader", "the load-requested callback",
                         [&] { load->requested(step->network, step->index, load->location); });
        step->tryNextTimer->Start();
        step->abortTimer->Start();
        step->startLoadTime = engine::Time::Monotonic();

        try {
            async::Promise<void> prepared = step->network->PrepareAd(load->location);
            if (!prepared) throw KLException("The network gave no promise.", KLStatusCode::ERROR_OPERATION);
            prepared
                .Then(
                    [weak] {
                        if (auto alive = weak.lock()) OnSuccess(alive);
                    },
                    [weak](const std::exception_ptr& error) {
                        if (auto alive = weak.lock()) OnFailure(alive, error);
                    })
                .Done();
        } catch (...) {
            Extensions::LogError(LogSource{}, engine::ExceptionText(std::current_exception()));
            AbortLoad(step, false, step->startLoadTime);
        }
        return step->chainPromise;
    }

    static void OnSuccess(const std::shared_ptr<Step>& step) {
        if (step->cancelled || !step->abortTimer->IsActive()) return;
        if (step->tryNextTimer->IsActive()) step->tryNextTimer->Stop();
        step->abortTimer->Stop();
        Completed(step, true, GetLoadTime(step->startLoadTime), false);
        step->chainPromise.TryResolve(step->index);
        PruneSteps(step);
    }

    static void OnFailure(const std::shared_ptr<Step>& step, const std::exception_ptr& error) {
        if (step->cancelled) return;
        Extensions::LogError(LogSource{}, engine::ExceptionText(error));
        AbortLoad(step, false, step->startLoadTime);
    }

    // start: given when the network itself failed, so the time it took is known.
    static void AbortLoad(const std::shared_ptr<Step>& step, bool calledByTimer, std::optional<std::chrono::nanoseconds> start) {
        if (step->cancelled) return;
        if (!step->abortTimer || !step->abortTimer->IsActive()) {
            Extensions::Log(LogSource{}, "AbortTimer not active anymore.");
            return;
        }
        step->abortTimer->Stop();
        step->ownFailed = true;
        std::optional<TimeSpan> loadTime;
        if (start) loadTime = GetLoadTime(*start);
        Completed(step, false, loadTime, calledByTimer);
        TryNext(step, true);
        PruneSteps(step);
    }

    static void TryNext(const std::shared_ptr<Step>& step, bool fromAborted) {
        (void)fromAborted;
        if (step->cancelled) return;
        if (!step->tryNextTimer->IsActive()) {
            Extensions::Log(LogSource{}, "TryNextTimer not active anymore.");
            if (step->ownFailed && step->restRejected) RejectChain(step);
            return;
        }
        step->tryNextTimer->Stop();
        std::shared_ptr<Core> core = step->core.lock();
        if (!core) return;
        TryPrepareAd(core, step->load, step->index + 1)
            .Then(
                [step](int loaded) {
                    step->chainPromise.TryResolve(loaded);
                    PruneSteps(step);
                },
                [step](const std::exception_ptr& error) {
                    if (step->cancelled) return;
                    Extensions::Log(LogSource{}, engine::ExceptionText(error));
                    step->restRejected = true;
                    if (step->ownFailed) RejectChain(step);
                })
            .Done();
    }

    static void RejectChain(const std::shared_ptr<Step>& step) {
        std::string rejected = Extensions::FormatInvariant("Rejected networkId: {0}", step->network->NetworkId().Id());
        if (step->index == 0) {
            Extensions::Log(LogSource{}, rejected);
            rejected = Extensions::FormatInvariant("Rejected all {0} networks", step->Count());
        }
        Extensions::Reject(step->chainPromise, rejected);
        PruneSteps(step);
    }

    static void PruneSteps(const std::shared_ptr<Step>& step) {
        if (auto core = step->core.lock()) core->Prune();
    }

    static void Completed(const std::shared_ptr<Step>& step, bool success, std::optional<TimeSpan> loadTime, bool aborted) {
        engine::SafeCall("AdLoader", "the load-completed callback", [&] {
            step->load->completed(step->network, step->index, success, loadTime, step->load->location, aborted);
        });
    }

    std::shared_ptr<Core> core_;
    // Kept for callers that hand one in; durations come from the monotonic clock.
    std::shared_ptr<ITimeService> timeService_;
};

}  // namespace kl
