// The insertion-ordered map of the adverts configuration.

#include <gtest/gtest.h>

#include <string>

#include "ads/OrderedMap.h"

namespace {

using Map = kl::OrderedMap<std::string, int>;

std::vector<std::string> Keys(const Map& map) { return map.Keys(); }

TEST(OrderedMap, KeepsInsertionOrderThroughReplacementsAndRemovals) {
    Map map{{"c", 1}, {"a", 2}, {"b", 3}};
    // Replacing a value keeps the key's place; erasing a key and setting it again, as with c
    // below, moves it to the end.
    map.Set("a", 20);
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(map.At("a"), 20);
    EXPECT_TRUE(map.Erase("c"));
    EXPECT_FALSE(map.Erase("c"));
    map.Set("c", 4);
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"a", "b", "c"}));
    // emplace leaves an existing key alone, unlike Set, and reports that through false.
    EXPECT_FALSE(map.emplace("a", 99).second);
    EXPECT_EQ(map.At("a"), 20);
    EXPECT_EQ(map.Find("zz"), nullptr);
    EXPECT_THROW(map.At("zz"), std::out_of_range);
    EXPECT_EQ(map.Count(), 3u);
}

TEST(OrderedMap, CopiesAreIndependent) {
    Map original{{"x", 1}, {"y", 2}};
    Map copy = original;
    copy.Set("x", 10);
    copy.Erase("y");
    copy.Set("z", 3);
    EXPECT_EQ(original.At("x"), 1);
    EXPECT_EQ(Keys(original), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(Keys(copy), (std::vector<std::string>{"x", "z"}));
    original = copy;
    // Clearing the source after the assignment shows that original holds its own entries and not a
    // view of copy's.
    copy.Clear();
    EXPECT_EQ(original.At("z"), 3);
    EXPECT_NE(original, copy);
    Map moved = std::move(original);
    EXPECT_EQ(moved.At("x"), 10);
    // Erasing after the move checks that lookup and order still agree in the new map: z moves up
    // to first place.
    moved.Erase("x");
    EXPECT_EQ(Keys(moved), (std::vector<std::string>{"z"}));
}

}  // namespace
