#pragma once
// Pieces of the network adapter tests: a record of what an adapter raised, in order, the outcome
// of a promise as a text, network parameters from JSON, and a fixture with a headless engine
// whose frames carry the SDK stand-ins' delays and the framework's timers.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ads/AdsConfig.h"
#include "ads/INativeNetwork.h"
#include "ads/INetwork.h"
#include "platform/async/Promise.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

namespace ads_test {

// "available L", "unavailable L", "opened", "started", "ended L", "rewarded L", "closed L",
// "clicked", in the order raised.
class AdapterEvents {
public:
    void Watch(kl::INetwork& network) {
        subs_.emplace_back(
            network.AdAvailabilityChanged().Subscribe([this](kl::INetwork&, const kl::AdAvailabilityChangedEventArgs& e) {
                Add((e.Available() ? "available " : "unavailable ") + e.Location().Name());
            }));
        subs_.emplace_back(network.AdOpened().Subscribe([this](kl::INetwork&) { Add("opened"); }));
        subs_.emplace_back(network.AdStarted().Subscribe([this](kl::INetwork&) { Add("started"); }));
        subs_.emplace_back(network.AdEnded().Subscribe(
            [this](kl::INetwork&, const kl::AdEventArgs& e) { Add("ended " + e.Location().Name()); }));
        subs_.emplace_back(network.AdClosed().Subscribe(
            [this](kl::INetwork&, const kl::AdEventArgs& e) { Add("closed " + e.Location().Name()); }));
        subs_.emplace_back(network.AdClicked().Subscribe([this](kl::INetwork&) { Add("clicked"); }));
    }
    void Watch(kl::IRewardedNetwork& network) {
        Watch(static_cast<kl::INetwork&>(network));
        subs_.emplace_back(network.AdRewarded().Subscribe(
            [this](kl::INetwork&, const kl::AdEventArgs& e) { Add("rewarded " + e.Location().Name()); }));
    }
    void Watch(kl::INativeNetwork& network) {
        subs_.emplace_back(
            network.AdAvailabilityChanged().Subscribe([this](kl::INativeNetwork&, const kl::AdAvailabilityChangedEventArgs& e) {
                Add((e.Available() ? "available " : "unavailable ") + e.Location().Name());
            }));
        auto native = [this](const char* name) {
            return [this, name](kl::INativeNetwork&, const kl::NativeAdEventArgs& e) {
                Add(std::string(name) + " " + e.Location().Name());
                args.push_back(e);
            };
        };
        subs_.emplace_back(network.AdLoaded().Subscribe(native("loaded")));
        subs_.emplace_back(network.AdLoadFailed().Subscribe(native("loadFailed")));
        subs_.emplace_back(network.AdImpression().Subscribe(native("impression")));
        subs_.emplace_back(network.AdImpressionFailed().Subscribe(native("impressionFailed")));
        subs_.emplace_back(network.AdClicked().Subscribe(native("clicked")));
    }

    std::string Joined() const {
        std::string out;
        for (const auto& e : events) out += (out.empty() ? "" : ", ") + e;
        return out;
    }
    // What was raised since the last call.
    std::string Take() {
        std::string out = Joined();
        events.clear();
        return out;
    }

    std::vector<std::string> events;
    std::vector<kl::NativeAdEventArgs> args;

private:
    void Add(std::string e) { events.push_back(std::move(e)); }
    std::vector<async::ScopedSubscription> subs_;
};

// "pending", "resolved" or "rejected: <what the failure says>".
inline std::string OutcomeOf(const async::Promise<void>& promise) {
    if (!promise) return "no promise";
    if (promise.IsPending()) return "pending";
    if (promise.IsResolved()) return "resolved";
    std::string text;
    promise.Catch([&](const std::exception_ptr& error) { text = engine::ExceptionText(error); });
    return "rejected: " + text;
}

// What a call threw, or "no failure".
template <class F>
std::string ThrownBy(F&& call) {
    try {
        call();
    } catch (...) {
        return engine::ExceptionText(std::current_exception());
    }
    return "no failure";
}

// Network parameters as the configuration parser keeps them: {"supersonic": {"appKey": "k"}}.
inline kl::AdsConfig::NetworkParametersMap Networks(const nlohmann::json& networks) {
    kl::AdsConfig::NetworkParametersMap map;
    for (const auto& [id, params] : networks.items()) {
        kl::AdNetworkParameters::Info info;
        for (const auto& [key, value] : params.items()) info.Set(key, kl::KLJson::parse(value.dump()));
        map.Set(kl::AdNetworkId(id), kl::AdNetworkParameters(std::move(info)));
    }
    return map;
}

class AdapterFixture : public ::testing::Test {
protected:
    static constexpr double DT = 0.05;
    void Seconds(double seconds) { h.Step(static_cast<int>(std::lround(seconds / DT)), DT); }

    engine::testing::HeadlessEngine h;
    engine::LogCapture log;
    AdapterEvents events;
    const kl::AdLocation pack{"HomeScreen~Pack"};
    const kl::AdLocation album{"AlbumScreen|HomeScreen"};
    const kl::AdLocation& defaultScreen = kl::AdLocation::Default();
};

}  // namespace ads_test
