// The network order of a location (lottery winner first, then the backfill order), the per-location
// queues, the load priority of the locations, the availability monitor and the adapter holder.

#include <gtest/gtest.h>

#include <map>

#include "ads/AdNetworkAvailabilityMonitor.h"
#include "ads/AdNetworkWrappers.h"
#include "ads/MediationTestSupport.h"
#include "ads/NetworkQueueGenerator.h"
#include "ads/NetworkQueueManager.h"

namespace {

using ads_test::Loc;
using ads_test::Net;
using kl::AdLocation;
using kl::AdNetworkFilter;
using kl::AdNetworkId;
using Order = std::vector<AdNetworkId>;

// How often each order comes out of n draws.
std::map<Order, int> Draws(kl::INetworkQueueGenerator& generator, int n) {
    // GetOrder draws afresh on each call, and operator[] starts an unseen order at 0, so the
    // counts add up to n and an order that did not come out has no entry.
    std::map<Order, int> seen;
    for (int i = 0; i < n; ++i) ++seen[generator.GetOrder()];
    return seen;
}

TEST(NetworkQueueGenerator, TheWinnerLeadsAndTheOthersFollowInBackfillOrder) {
    struct Case {
        const char* name;
        AdNetworkFilter filter;
        std::map<Order, double> shares;  // each possible order and its expected share of the draws
    };
    // Net takes the lottery weight first, then the backfill place. With weights 3 and 1 the first
    // leads in 3 / (3 + 1) = 0.75 of the draws. In the case with backfill 0, b has weight 0 and
    // cannot win; a or c leads with one half each and the rest follow by backfill: if a wins, c
    // (3) and b (5) follow; if c wins, a (0) and b (5) follow.
    const std::vector<Case> cases{
        {"weights 3:1", {{"a", Net(3, 1000)}, {"b", Net(1, 1000)}}, {{{"a", "b"}, 0.75}, {{"b", "a"}, 0.25}}},
        {"no weights: backfill, filter order for ties",
         {{"a", Net(0, 20)}, {"b", Net(0, 10)}, {"c", Net(0, 10)}},
         {{{"b", "c", "a"}, 1.0}}},
        {"only reached through the lottery", {{"x", Net(5, -1)}}, {{{"x"}, 1.0}}},
        {"backfill 0 sorts first",
         {{"a", Net(1, 0)}, {"b", Net(0, 5)}, {"c", Net(1, 3)}},
         {{{"a", "c", "b"}, 0.5}, {{"c", "a", "b"}, 0.5}}},
        {"a negative weight never wins", {{"a", Net(-4, 2)}, {"b", Net(1, 1)}}, {{{"b", "a"}, 1.0}}},
        {"an empty filter", {}, {{{}, 1.0}}},
    };
    // The share of a 50:50 order has a standard deviation of sqrt(0.25 / 4000), about 0.008, so
    // the tolerance of 0.04 below is some five deviations wide: random draws practically do not
    // fail it, while a share of 0.5 in place of 0.75 does.
    constexpr int DRAWS = 4000;
    for (const Case& c : cases) {
        kl::NetworkQueueGenerator generator;
        generator.Init(c.filter);
        std::map<Order, int> seen = Draws(generator, DRAWS);
        // The number of orders must be checked before the loop, because seen[order] there inserts
        // a missing order with 0.
        EXPECT_EQ(seen.size(), c.shares.size()) << c.name;
        for (const auto& [order, share] : c.shares)
            EXPECT_NEAR(static_cast<double>(seen[order]) / DRAWS, share, 0.04) << c.name << " " << order.size();
    }
}

TEST(NetworkQueueGenerator, ANetworkWithoutPositiveWeightOrBackfillIsRefusedAndLeavesTheGeneratorAsItWas) {
    kl::NetworkQueueGenerator generator;
    generator.Init({{"a", Net(0, 1)}});
    // Backfill 0 is accepted for a network that can win the lottery, as in the cases above, but
    // without a positive weight it is refused just like -1.
    for (const auto& [weight, backfill] : std::vector<std::pair<int, int>>{{0, -1}, {0, 0}, {-3, 0}}) {
        try {
            // The valid b stands before the bad entry, so an Init that stored networks while still
            // checking them would leave b behind, and the order below would no longer be a alone.
            generator.Init({{"b", Net(1, 1)}, {"bad", Net(weight, backfill)}});
            ADD_FAILURE() << weight << "/" << backfill << " was accepted";
        } catch (const kl::ArgumentException& e) {
            EXPECT_EQ(e.ParamName(), "weightsByAdNetwork");
            EXPECT_EQ(e.Message(), kl::Extensions::FormatInvariant(kl::NetworkQueueGenerator::ERROR_INVALID_NETWORK_PATTERN,
                                                                   "bad", weight, backfill));
        }
        EXPECT_EQ(generator.GetOrder(), (Order{"a"}));
    }
}

TEST(NetworkQueueManager, TheCurrentQueueIsTheLastDrawAndALocationWithoutGeneratorIsRefused) {
    kl::NetworkQueueManager manager(std::make_shared<kl::QueueGeneratorFactory>());
    const AdLocation pack("Pack"), shop("Shop");
    kl::AdLocationsConfig locations;
    locations.Set(pack, Loc({.filter = {{"a", Net(1, 1)}, {"b", Net(1, 1)}}}));
    locations.Set(shop, Loc({.filter = {{"c", Net(0, 1)}}}));
    manager.Init(locations);

    // A current queue exists without a GetNewQueue before it.
    Order first = manager.GetCurrentQueue(pack);
    // With equal weights, a fresh draw per call would repeat the first order 20 times with a
    // chance of one in 2^20, so equality here shows that reading does not draw.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(manager.GetCurrentQueue(pack), first);
    // Another draw replaces it, sooner or later with the other order.
    Order drawn = first;
    // The loop stops at the first order that differs. Two networks of equal weight give the other
    // order with probability 1/2 per draw, so 200 equal draws in a row are practically impossible.
    for (int i = 0; i < 200 && drawn == first; ++i) drawn = manager.GetNewQueue(pack);
    EXPECT_NE(drawn, first);
    EXPECT_EQ(manager.GetCurrentQueue(pack), drawn);
    EXPECT_EQ(manager.GetCurrentQueue(shop), (Order{"c"}));

    try {
        manager.GetNewQueue(AdLocation("Nowhere"));
        ADD_FAILURE();
    } catch (const kl::ArgumentException& e) {
        EXPECT_EQ(e.Message(), "no QueueGenerator for location Nowhere");
    }
    EXPECT_EQ(ads_test::ParamNameOf([] { kl::NetworkQueueManager(nullptr); }), "queueFactory");
}

TEST(LocationQueueManager, LocationsLoadByPriorityWithConfigurationOrderForTies) {
    kl::AdLocationsConfig locations;
    const AdLocation a("A"), b("B"), c("C"), d("D");
    locations.Set(a, Loc({.filter = {}, .priority = 5}));
    locations.Set(b, Loc({}));
    locations.Set(c, Loc({.filter = {}, .priority = 1}));
    locations.Set(d, Loc({}));
    kl::LocationQueueManager manager;
    manager.Init(locations);
    // The lower number loads first: c (1), then a (5). b and d give no priority and come after
    // both, in the order they were set.
    EXPECT_EQ(manager.GetLocationPriority(), (std::vector<AdLocation>{c, a, b, d}));
}

TEST(AdNetworkAvailabilityMonitor, KeepsEachLocationsNetworksApart) {
    kl::AdNetworkAvailabilityMonitor monitor;
    const AdLocation pack("Pack"), shop("Shop");
    EXPECT_FALSE(monitor.HasAvailableAd(pack));
    monitor.SetAdAvailability("a", pack, true);
    monitor.SetAdAvailability("b", pack, true);
    monitor.SetAdAvailability("b", shop, true);
    monitor.SetAdAvailability("a", pack, true);
    // One withdrawal undoes two reports: availability is a flag per network and location, not a
    // counter.
    monitor.SetAdAvailability("a", pack, false);
    // Withdrawing c, which was not reported here before, must not disturb b's entry.
    monitor.SetAdAvailability("c", pack, false);
    EXPECT_TRUE(monitor.HasAvailableAd(pack));
    EXPECT_FALSE(monitor.HasAvailableAd(pack, "a"));
    EXPECT_TRUE(monitor.HasAvailableAd(pack, "b"));
    EXPECT_TRUE(monitor.HasAvailableAd(shop, "b"));
    monitor.SetAdAvailability("b", pack, false);
    EXPECT_FALSE(monitor.HasAvailableAd(pack));
    EXPECT_TRUE(monitor.HasAvailableAd(shop));
}

TEST(AdNetworkWrappers, JoiningKeepsEachHoldersOrderAndNoneChangesNothing) {
    auto a1 = std::make_shared<ads_test::FakeRewarded>("a1");
    auto a2 = std::make_shared<ads_test::FakeInterstitial>("a2");
    auto b1 = std::make_shared<ads_test::FakeRewarded>("b1");
    kl::AdNetworkWrappers a, b;
    // The cast picks the interface, and so the list, under which the adapter is filed.
    a.Add(std::static_pointer_cast<kl::IRewardedNetwork>(a1));
    a.Add(std::static_pointer_cast<kl::IInterstitialNetwork>(a2));
    b.Add(std::static_pointer_cast<kl::IRewardedNetwork>(b1));

    kl::AdNetworkWrappers joined;
    joined.Concat(nullptr);
    joined.Concat(&a);
    joined.Concat(&b);
    ASSERT_EQ(joined.RewardedWrappers().size(), 2u);
    EXPECT_EQ(joined.RewardedWrappers()[0], a1);
    EXPECT_EQ(joined.RewardedWrappers()[1], b1);
    EXPECT_EQ(joined.InterstitialWrappers().size(), 1u);
    // A holder handed back again (as a network set up once per process does) adds its adapters again.
    joined.Concat(&joined);
    // Joining a holder to itself doubles the 2 adapters to 4. Source and target are the same list
    // here, so the append must not walk a range that grows or moves beneath it.
    EXPECT_EQ(joined.RewardedWrappers().size(), 4u);
    EXPECT_TRUE(joined.NativeWrappers().empty());
}

}  // namespace
