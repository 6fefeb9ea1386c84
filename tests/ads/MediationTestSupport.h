/*
 * Gives a mediator networks whose answers a test controls, and records what was asked of them. A
 * test sets the answer for the next loads or shows, or leaves it pending and later settles the
 * oldest request by hand; availability goes out through the same events that a real adapter
 * raises. The fixture ties these to one engine, whose stepped frames move both the clock and the
 * timers, so elapsed time is decided by the test. Closes, clicks and rewards are not raised by a
 * show: the test raises them itself, in the order it wants to examine.
 */
#pragma once
// Pieces of the mediation tests: scripted networks the test drives (each load and show answers
// at once by the script, or stays pending until the test settles it), small builders of advert
// configurations, and a fixture with a headless engine whose frames carry the timers.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "ads/AdNetworkException.h"
#include "ads/AdsAnalytics.h"
#include "ads/AdsConfig.h"
#include "ads/AdsTestSupport.h"
#include "ads/INetwork.h"
#include "ads/MediatorInfoState.h"
#include "frame/KLTimer.h"
#include "frame/NativeTimeService.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

namespace ads_test {

using kl::AdLocation;

// Reject hands back a promise that has already failed, while Throw leaves the call by an exception
// before there is any promise; a mediator has to survive both.
enum class Answer { Pending, Resolve, Reject, Throw };

// The base supplies the event members, so one class serves both kinds of network, and reward
// support depends on which base is given.
template <class Events>
class FakeNetwork : public Events {
public:
    struct Pending {
        AdLocation location;
        async::Promise<void> promise;
    };

    explicit FakeNetwork(std::string id) : id_(std::move(id)) {}

    const kl::AdNetworkId& NetworkId() const override { return id_; }

    // Records the request before answering, so a call that throws still shows up in prepares.
    async::Promise<void> PrepareAd(const AdLocation& location) override {
        prepares.push_back(location);
        switch (prepareAnswer) {
            case Answer::Resolve:
                // Listeners hear of the advert inside the call, before the caller holds the
                // promise, which is the order FinishPrepare keeps too.
                SetAvailable(location, true);
                return async::Promise<void>::Resolved();
            case Answer::Reject:
                return async::Promise<void>::Rejected(kl::AdNetworkException("204", "No fill"));
            case Answer::Throw:
                throw std::runtime_error("prepare broke");
            case Answer::Pending:
                break;
        }
        // The queued promise and the returned one share their state, so settling the queued copy
        // later settles the caller's.
        pendingPrepares.push_back({location, async::Promise<void>()});
        return pendingPrepares.back().promise;
    }

    // Settles the oldest pending load: an advert (its availability, then the resolution) or none.
    void FinishPrepare(bool loaded) {
        ASSERT_FALSE(pendingPrepares.empty()) << id_.Id() << " has no load under way";
        // The entry is taken out before anything is raised or settled, because a listener may ask
        // for the next load at once and add to this queue.
        Pending pending = pendingPrepares.front();
        pendingPrepares.pop_front();
        if (loaded) {
            SetAvailable(pending.location, true);
            pending.promise.Resolve();
        } else {
            pending.promise.Reject(kl::AdNetworkException("204", "No fill"));
        }
    }

    // The advert counts as used up as soon as the show is asked for, so "unavailable" is raised
    // before the answer even when the show then fails or throws.
    async::Promise<void> ShowAd(const AdLocation& location) override {
        shows.push_back(location);
        SetAvailable(location, false);
        switch (showAnswer) {
            case Answer::Resolve:
                return async::Promise<void>::Resolved();
            case Answer::Reject:
                return async::Promise<void>::Rejected(kl::AdNetworkException("509", "Show failed"));
            case Answer::Throw:
                throw std::runtime_error("show broke");
            case Answer::Pending:
                break;
        }
        pendingShows.push_back({location, async::Promise<void>()});
        return pendingShows.back().promise;
    }

    // Settles the oldest pending show and nothing more; a test that needs the close raises it with
    // Close, before or after this call.
    void FinishShow(bool shown) {
        ASSERT_FALSE(pendingShows.empty()) << id_.Id() << " has no show under way";
        Pending pending = pendingShows.front();
        pendingShows.pop_front();
        if (shown) {
            pending.promise.Resolve();
        } else {
            pending.promise.Reject(kl::AdNetworkException("509", "Show failed"));
        }
    }

    // Ignores the location and returns what the test put into affected, which is empty unless set.
    std::unordered_set<AdLocation> GetAffectedLocations(const AdLocation&) override { return affected; }

    void SetAvailable(const AdLocation& location, bool available) {
        this->adAvailabilityChanged_.Raise(*this, kl::AdAvailabilityChangedEventArgs(location, available));
    }
    void Close(const AdLocation& location) { this->adClosed_.Raise(*this, kl::AdEventArgs(location)); }
    void Click() { this->adClicked_.Raise(*this); }
    // Exists only for rewarded networks: a call on an interstitial one does not compile.
    void Reward(const AdLocation& location) requires std::is_base_of_v<kl::IRewardedNetwork, Events> {
        this->adRewarded_.Raise(*this, kl::AdEventArgs(location));
    }
    // Counts listeners to closes, clicks and, where there are any, rewards. Availability listeners
    // are left out, so a zero says nothing about them.
    std::size_t Subscribers() const {
        std::size_t count = this->adClosed_.SubscriberCount() + this->adClicked_.SubscriberCount();
        if constexpr (std::is_base_of_v<kl::IRewardedNetwork, Events>) count += this->adRewarded_.SubscriberCount();
        return count;
    }

    Answer prepareAnswer = Answer::Pending;
    Answer showAnswer = Answer::Pending;
    std::unordered_set<AdLocation> affected;
    std::vector<AdLocation> prepares;
    std::vector<AdLocation> shows;
    std::deque<Pending> pendingPrepares;
    std::deque<Pending> pendingShows;

private:
    kl::AdNetworkId id_;
};

using FakeInterstitial = FakeNetwork<kl::InterstitialNetworkEvents>;
using FakeRewarded = FakeNetwork<kl::RewardedNetworkEvents>;

// ---- configurations ----

inline kl::AdNetworkMediationConfig Net(int weight, int backfill, double tryNext = 6, double abort = 240) {
    return kl::AdNetworkMediationConfig(weight, backfill, tryNext, abort);
}

// Named values with defaults, so a test states only what it examines. An unset priority is the
// largest 32-bit number.
struct LocationValues {
    kl::AdNetworkFilter filter;
    double timeToFirstLoad = 0;
    double loadCutOffTimer = 0;
    std::optional<kl::AdCapParameters> cap;
    std::int32_t priority = std::numeric_limits<std::int32_t>::max();
    double cutOffInSeconds = 0;
};

// The constructor takes its arguments in another order than the fields above, so pairing them by
// name here keeps tests from swapping two doubles.
inline kl::AdLocationMediationConfig Loc(LocationValues v) {
    return kl::AdLocationMediationConfig(std::move(v.filter), v.cutOffInSeconds, v.priority, v.timeToFirstLoad, v.loadCutOffTimer,
                                         v.cap);
}

inline kl::AdTypeMediationConfig Type(kl::AdLocationsConfig locations, kl::TimeSpan timeToFirstAd = kl::TimeSpan(0)) {
    return kl::AdTypeMediationConfig(std::move(locations), timeToFirstAd, std::nullopt);
}

// ---- the fixture ----

class MediationFixture : public ::testing::Test {
protected:
    // Frames of 0.1 s: timers end within a frame of their time.
    static constexpr double DT = 0.1;
    // Rounds to whole frames instead of cutting off: 0.3 / 0.1 is slightly below 3 in floating
    // point and would otherwise give 2 frames.
    void Seconds(double seconds) { h.Step(static_cast<int>(std::lround(seconds / DT)), DT); }

    std::vector<std::string> EventNames() const {
        std::vector<std::string> names;
        for (const auto& e : recorder->events) names.push_back(e.name);
        return names;
    }
    int Count(const std::string& name) const {
        int count = 0;
        for (const auto& e : recorder->events) count += e.name == name ? 1 : 0;
        return count;
    }
    // Returns the event of that name at the zero-based position nth, or null. The counter goes
    // down on a matching name only, so nth = 1 skips one match and returns the second. The pointer
    // leads into the recorder's own list, so use it before more events are recorded.
    const RecordingAnalytics::Event* Find(const std::string& name, int nth = 0) const {
        for (const auto& e : recorder->events)
            if (e.name == name && nth-- == 0) return &e;
        return nullptr;
    }

    // Members are built in this order and destroyed in reverse. The engine stays first so that it
    // exists before the clock, the timers and the history, and outlives them.
    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
    std::shared_ptr<RecordingAnalytics> recorder = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<kl::AdsAnalytics> analytics = std::make_shared<kl::AdsAnalytics>(recorder);
    // The engine's wall clock, which the frames move.
    std::shared_ptr<kl::ITimeService> time = kl::NativeTimeService::Instance();
    std::shared_ptr<MemoryObjectStore> store = std::make_shared<MemoryObjectStore>();
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    // Needs time, store and session, so it has to stay below them. It keeps up to 20 time stamps.
    std::shared_ptr<kl::MediatorInfoState> history = std::make_shared<kl::MediatorInfoState>(20, time, store, session);
    std::shared_ptr<kl::ITimerFactory> timers = kl::KLTimer::SharedInstance();
    const AdLocation pack{"HomeScreen~Pack"};
    const AdLocation album{"AlbumScreen|HomeScreen"};
    const AdLocation& defaultScreen = AdLocation::Default();
};

}  // namespace ads_test
