/*
 * Checks weighted drawing through three entrances: Pick with an explicit position, GetItem with a
 * seed, and GetItem without one. Expected items follow from the cumulative weights in entry order,
 * while the generator tests reset the shared random state before each sequence they compare.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "frame/WeightedRandom.h"
#include "platform/engine/Random.h"

TEST(WeightedRandom, DrawsByWeightInOrder) {
    // Zero and negative weights count as nothing: the sum is 5, not 2, and only "y" can be drawn.
    kl::WeightedRandom<std::string> lottery({{"x", 0}, {"y", 5}, {"z", -3}});
    EXPECT_EQ(lottery.SumOfWeight(), 5);
    for (int seed = 0; seed < 50; ++seed) EXPECT_EQ(lottery.GetItem(seed), "y");

    kl::WeightedRandom<std::string> ordered({{"a", 2}, {"b", 3}});
    // Here "a" owns positions 0 and 1 and "b" owns 2 to 4; position 5 equals the sum and yields no
    // item.
    const std::pair<uint64_t, const char*> owners[] = {{0, "a"}, {1, "a"}, {2, "b"}, {4, "b"}};
    for (const auto& [r, item] : owners) EXPECT_EQ(ordered.Pick(r), item) << r;
    EXPECT_EQ(ordered.Pick(5), std::nullopt);

    EXPECT_EQ(kl::WeightedRandom<int>(std::vector<std::pair<int, int32_t>>{}).GetItem(3), std::nullopt);
    EXPECT_EQ(kl::WeightedRandom<int>({{1, 0}, {2, 0}}).GetItem(3), std::nullopt);
}

TEST(WeightedRandom, SeededDrawsRepeatAndLargeSumsDoNotOverflow) {
    kl::WeightedRandom<int> lottery({{1, 10}, {2, 10}, {3, 10}, {4, 10}});
    for (int seed : {1, 42, 99999}) EXPECT_EQ(lottery.GetItem(seed), lottery.GetItem(seed));

    kl::WeightedRandom<int> huge({{1, INT32_MAX}, {2, INT32_MAX}, {3, INT32_MAX}});
    EXPECT_EQ(huge.SumOfWeight(), 3LL * INT32_MAX);
    // The position is 4294967299, past the 32-bit range; cut to 32 bits it would be 3 and pick
    // item 1.
    EXPECT_EQ(huge.Pick(2LL * INT32_MAX + 5), 3);

    // The entries were copied: the caller's map may change afterwards.
    std::map<std::string, int32_t> live{{"a", 1}};
    kl::WeightedRandom<std::string> copy(live);
    live["a"] = 0;
    live["b"] = 100;
    EXPECT_EQ(copy.GetItem(7), "a");
}

TEST(WeightedRandom, ASeededDrawLeavesTheSharedGeneratorAlone) {
    kl::WeightedRandom<int> lottery({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}});
    engine::Random::InitState(3);
    std::vector<int> plain;
    for (int i = 0; i < 8; ++i) plain.push_back(engine::Random::Range(0, 1000));

    engine::Random::InitState(3);
    // The result is ignored; only its effect on the shared sequence matters.
    lottery.GetItem(12345);
    std::vector<int> afterSeeded;
    for (int i = 0; i < 8; ++i) afterSeeded.push_back(engine::Random::Range(0, 1000));
    EXPECT_EQ(plain, afterSeeded);

    // Unseeded draws come from the shared generator, so its seed fixes them.
    engine::Random::InitState(9);
    auto first = lottery.GetItem();
    engine::Random::InitState(9);
    EXPECT_EQ(lottery.GetItem(), first);
    ASSERT_TRUE(first.has_value());
}
