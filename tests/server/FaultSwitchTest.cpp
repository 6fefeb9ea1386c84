/*
 * Checks the rules that make the test server fail chosen calls on purpose: with a status, a body
 * that is not JSON, a dropped connection or a delay. A test adds a rule through the server object
 * or by a POST to /__test/faults, then makes ordinary calls and sees from the answers whether the
 * rule applied. Matching calls use a rule up, so the number and order of calls in a test matter:
 * one extra call would take a fault meant for the next.
 */
#include "ServerTest.h"

namespace servertest {
namespace {

using testsupport::Fault;

const std::string INVENTORIES = "/lumbra/v1/inventories";

// Members are initialised in the order they are declared, and both player and http are made from
// server, so server must stay first.
struct Fixture {
    StudioServer server;
    testsupport::IdentityUser player = server.SignUpAnonymous();
    httplib::Client http = server.Client();

    httplib::Result Inventory() { return http.Get(INVENTORIES, GameHeaders(player.idToken)); }
    httplib::Result Credit() {
        return http.Post("/lumbra/v1/inventories/pack/items", GameHeaders(player.idToken), R"({"id": "Premium", "quantity": 1})",
                         "application/json");
    }
};

TEST(FaultSwitches, AStatusFailsTheNextCallsThenStops) {
    Fixture f;
    // Two failures: the inventory call takes one and the credit the other, so the third call gets
    // through.
    f.server.FailNext("/lumbra/v1/inventories", 503, 2);
    EXPECT_TRUE(IsError(f.Inventory(), 503, "injected"));
    EXPECT_TRUE(IsError(f.Credit(), 503, "injected"));  // any path under the prefix
    EXPECT_TRUE(IsOk(f.Inventory()));
    // The failed credit changed nothing.
    EXPECT_EQ(BodyOf(f.Inventory())[2]["items"][0]["quantity"], 0);
}

TEST(FaultSwitches, MethodAndPrefixSelectTheCalls) {
    Fixture f;
    // Prefix and method must both match: the inventory list lies outside the prefix, and the
    // free-pack call lies inside it but is a GET. A count of -1 does not run down, so three
    // credits fail and "remaining" still reads -1.
    f.server.AddFault(Fault{.pathPrefix = "/lumbra/v1/inventories/pack", .method = "POST", .count = -1, .status = 500});
    EXPECT_TRUE(IsOk(f.Inventory()));                                                                      // other prefix
    EXPECT_TRUE(IsOk(f.http.Get(INVENTORIES + "/pack/free-pack-status", GameHeaders(f.player.idToken))));  // GET
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(IsError(f.Credit(), 500, "injected"));                         // until cleared
    EXPECT_EQ(BodyOf(f.http.Get("/__test/faults"))["faults"][0]["remaining"], -1);
    f.server.ClearFaults();
    EXPECT_TRUE(IsOk(f.Credit()));
}

TEST(FaultSwitches, MalformedAnswersAreNotJson) {
    Fixture f;
    f.server.AddFault(Fault{.pathPrefix = INVENTORIES, .malformed = true});
    // Rules with the same prefix are used in the order they were added, once each when no count is
    // given: 200 first, then 500, then a normal answer.
    f.server.AddFault(Fault{.pathPrefix = INVENTORIES, .status = 500, .malformed = true});
    auto first = f.Inventory();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_TRUE(BodyOf(first).is_discarded());
    auto second = f.Inventory();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 500);
    EXPECT_TRUE(BodyOf(second).is_discarded());
    EXPECT_TRUE(IsOk(f.Inventory()));
}

TEST(FaultSwitches, CloseEndsTheConnectionWithoutAnAnswer) {
    Fixture f;
    f.server.AddFault(Fault{.pathPrefix = INVENTORIES, .close = true});
    auto closed = f.Inventory();
    // A false Result means no HTTP answer arrived at all, which is different from an error status.
    EXPECT_FALSE(closed);
    EXPECT_TRUE(IsOk(f.Inventory()));
    // A body sent to a closed call leaves nothing behind either.
    f.server.AddFault(Fault{.pathPrefix = "/storage/", .close = true});
    auto upload = f.http.Put("/storage/v1/objects/cloud-save/" + f.player.uid, Bearer(f.player.idToken), std::string(100000, 'x'),
                             "application/octet-stream");
    EXPECT_FALSE(upload);
    EXPECT_TRUE(
        IsError(f.http.Get("/storage/v1/objects/cloud-save/" + f.player.uid, Bearer(f.player.idToken)), 404, "object-not-found"));
}

TEST(FaultSwitches, AnInjectedAnswerKeepsAKeptAliveConnectionInStep) {
    Fixture f;
    httplib::Client kept = f.server.Client();
    kept.set_keep_alive(true);
    f.server.FailNext("/lumbra/", 429);
    auto headers = GameHeaders(f.player.idToken);
    // If the injected 429 left this request's body unread, the server would take those bytes for
    // the start of the next request on the same connection.
    EXPECT_TRUE(IsError(
        kept.Post("/lumbra/v1/inventories/pack/items", headers, R"({"id": "Premium", "quantity": 7})", "application/json"), 429,
        "injected"));
    auto next =
        kept.Post("/lumbra/v1/inventories/pack/items", headers, R"({"id": "Premium", "quantity": 2})", "application/json");
    ASSERT_TRUE(IsOk(next));
    // 2 and not 9: the refused 7 was not credited.
    EXPECT_EQ(BodyOf(next)["quantity"], 2);
}

TEST(FaultSwitches, ADelayAloneStillAnswers) {
    Fixture f;
    f.server.AddFault(Fault{.pathPrefix = INVENTORIES, .delayMs = 20});
    EXPECT_TRUE(IsOk(f.Inventory()));
    // A rule that only delays is spent like the others, so the list is empty again.
    EXPECT_TRUE(BodyOf(f.http.Get("/__test/faults"))["faults"].empty());
}

TEST(FaultSwitches, StoppingEndsALongDelay) {
    Fixture f;
    f.server.AddFault(Fault{.pathPrefix = INVENTORIES, .delayMs = 60000});
    httplib::Client impatient = f.server.Client();
    // The client gives up after one second, long before the 60-second delay ends.
    impatient.set_read_timeout(1);
    auto answer = impatient.Get(INVENTORIES, GameHeaders(f.player.idToken));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), httplib::Error::Read);
    // The delayed call still holds a request thread; stopping must not wait the minute out.
    EXPECT_EQ(f.server.Stop(), 0);
}

TEST(FaultSwitches, TestPathsAreNeverFaulted) {
    Fixture f;
    // The prefix "/" also covers /__test/. Without an exemption ClearFaults would be failed by the
    // very rule it is meant to remove.
    f.server.AddFault(Fault{.pathPrefix = "/", .count = -1, .status = 500});
    EXPECT_TRUE(IsError(f.Inventory(), 500, "injected"));
    EXPECT_NO_THROW(f.server.AdvanceClock(1));
    EXPECT_NO_THROW(f.server.ClearFaults());
    EXPECT_TRUE(IsOk(f.Inventory()));
}

TEST(FaultSwitches, RulesAreChecked) {
    Fixture f;
    // Each body breaks one rule: a prefix is required and starts with a slash, a count is -1 or
    // positive, a status is a number and 99 is too low, a delay is at most 60000 ms, and close is
    // a boolean.
    for (const char* body :
         {R"({})", R"({"pathPrefix": "lumbra"})", R"({"pathPrefix": "/x", "count": 0})", R"({"pathPrefix": "/x", "count": -2})",
          R"({"pathPrefix": "/x", "status": 99})", R"({"pathPrefix": "/x", "status": "500"})",
          R"({"pathPrefix": "/x", "delayMs": 60001})", R"({"pathPrefix": "/x", "close": 1})"}) {
        EXPECT_TRUE(IsError(f.http.Post("/__test/faults", body, "application/json"), 400, "invalid-argument")) << body;
    }
}

TEST(FaultSwitches, TestPathsExistOnlyWhenAskedFor) {
    StudioServer server({.testAdmin = false});
    httplib::Client http = server.Client();
    EXPECT_TRUE(IsError(http.Post("/__test/faults", R"({"pathPrefix": "/"})", "application/json"), 404, "not-found"));
    EXPECT_TRUE(IsError(http.Get("/__test/clock"), 404, "not-found"));
}

}  // namespace
}  // namespace servertest
