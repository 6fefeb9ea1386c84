// The readers of the game server's inventory answers: the shapes they accept and the clear
// failure for everything else.

#include <gtest/gtest.h>

#include "game/server/HttpRequestException.h"
#include "game/server/InventoryObject.h"

namespace {

using game::InventoryItem;

// The texts are raw string literals, so their quotes need no escapes. The accepted text is two
// adjacent literals that the compiler joins into one list of three parts.
TEST(InventoryAnswers, FullInventoryShapes) {
    const auto ok = game::ParseFullInventory(
        R"([{"inventory":"owned","items":[{"id":"12","quantity":2}]},{"inventory":"glued","items":[{"id":"5","quantity":1}]},)"
        R"({"inventory":"pack","items":[{"id":"Premium","quantity":3}],"extra":true}])");
    ASSERT_TRUE(ok) << ok.Error();
    // Asserted rather than expected, because the lines below index parts 0 to 2 and would read
    // past the end of a shorter list.
    ASSERT_EQ(ok->size(), 3u);
    EXPECT_EQ((*ok)[0].Items, (std::vector<InventoryItem>{{"12", 2}}));
    EXPECT_EQ((*ok)[1].Inventory, "glued");
    EXPECT_EQ((*ok)[2].Items, (std::vector<InventoryItem>{{"Premium", 3}}));

    struct Case {
        const char* text;
        const char* error;  // part of the failure text
    };
    // From the fourth text on, one thing is wrong at a time. The cases about a member pad the list
    // with empty objects so that it has three parts, which leaves the first part as the cause.
    // 2147483648 is one more than a signed 32-bit integer can hold.
    const Case bad[] = {
        {"", "not JSON"},
        {R"({"truncated": )", "not JSON"},
        {"{}", "not a list"},
        {"[]", "has 0 parts, 3 expected"},
        {R"([{"items":[]},{"items":[]}])", "has 2 parts, 3 expected"},
        {R"([1,{},{}])", "not an object"},
        {R"([{"items":{}},{},{}])", "not a list"},
        {R"([{"items":[{"id":"1","quantity":"2"}]},{},{}])", "\"quantity\""},
        {R"([{"items":[{"id":"1","quantity":2147483648}]},{},{}])", "\"quantity\""},
        {R"([{"items":[{"id":"1","quantity":1.5}]},{},{}])", "\"quantity\""},
        {R"([{"items":[{"id":[1]}]},{},{}])", "\"id\""},
        {R"([{"inventory":7},{},{}])", "\"inventory\""},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.text);
        const auto parsed = game::ParseFullInventory(c.text);
        ASSERT_FALSE(parsed);
        // A fragment is searched for instead of comparing the whole message, so the wording around
        // it can change without breaking the table.
        EXPECT_NE(parsed.Error().find(c.error), std::string::npos) << parsed.Error();
    }
}

TEST(InventoryAnswers, ItemsAndFreePack) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<InventoryItem> items;
    };
    // A numeric id is turned into text, 7 into "7", and 1.0 counts as the whole number 1. Unknown
    // members such as "glued" are skipped, but an element that is not an object fails the whole
    // list.
    const Case cases[] = {
        {"[]", true, {}},
        {R"([{"id":"12","quantity":2},{"id":7,"quantity":1.0}])", true, {{"12", 2}, {"7", 1}}},
        {R"([{"id":"3"}])", true, {{"3", 0}}},  // absent members read as empty
        {R"([{"quantity":1,"glued":true}])", true, {{"", 1}}},
        {R"({"id":"12"})", false, {}},
        {R"([null])", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = game::ParseInventoryItems(c.text);
        ASSERT_EQ(parsed.Ok(), c.ok) << parsed.Error();
        if (c.ok) {
            EXPECT_EQ(*parsed, c.items);
        }
    }

    EXPECT_EQ(game::ParseFreePack(R"({"free_pack_quantity":1,"time_left":0})").Value(), (game::FreePack{1, 0}));
    // An absent quantity reads as 0, while a member of the wrong type or a list in place of the
    // object is a failure.
    EXPECT_EQ(game::ParseFreePack(R"({"time_left":59})").Value(), (game::FreePack{0, 59}));
    EXPECT_FALSE(game::ParseFreePack("[]"));
    EXPECT_FALSE(game::ParseFreePack(R"({"time_left":"soon"})"));
}

TEST(HttpRequestFailure, ClientAndServerErrors) {
    struct Case {
        std::int64_t status;
        bool client;
    };
    // In this table 300 to 499 are client errors with the exception of 404, which counts as a
    // server error. Statuses below 200, including 0, land on the server side too.
    const Case cases[] = {{0, false},  {199, false}, {300, true},  {400, true}, {404, false},
                          {409, true}, {499, true},  {500, false}, {503, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        game::HttpRequestException e(c.status);
        EXPECT_EQ(e.ErrorCode(), c.status);
        EXPECT_EQ(e.IsClientError(), c.client);
        EXPECT_EQ(e.IsServerError(), !c.client);
    }
    // A 2xx status is no failure, so both ends of that range are refused when the exception is
    // constructed.
    EXPECT_THROW(game::HttpRequestException(200), std::invalid_argument);
    EXPECT_THROW(game::HttpRequestException(299), std::invalid_argument);
}

}  // namespace
