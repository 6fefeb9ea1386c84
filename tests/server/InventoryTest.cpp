/*
 * Checks the game's inventory calls over HTTP: listing, opening packs, gluing stickers, crediting
 * packs and the free pack's timer. Most tests start a StudioServer and sign up a Player, whose
 * methods send the requests with that user's token. Stickers flow from a pack into the owned list
 * and, one copy per sticker, on to the glued list; tests follow them by comparing answers with
 * later listings. Where chance or time would blur a result, the test fixes the seed, the
 * catalogue, the stored inventory or the clock.
 */
#include "ServerTest.h"

#include <map>
#include <set>

namespace servertest {
namespace {

const std::string INVENTORIES = "/lumbra/v1/inventories";
const std::string FREE_STATUS = "/lumbra/v1/inventories/pack/free-pack-status";
const std::string CREDIT = "/lumbra/v1/inventories/pack/items";

// The id goes into the path as given, without escaping, so a test can pass an encoded id such as
// "bad%20id".
std::string OpenPath(const std::string& pack) { return "/lumbra/v1/inventories/pack/items/" + pack + "/actions/open-pack"; }
std::string GluePath(const std::string& sticker) {
    return "/lumbra/v1/inventories/owned/items/" + sticker + "/actions/glue-sticker";
}

// One signed-up user with a client of its own. It holds the server by reference, so the server
// must be declared before the player and outlive it. Constructing one makes a new anonymous user,
// so two players on a server have separate inventories.
struct Player {
    StudioServer& server;
    testsupport::IdentityUser user;
    httplib::Client http;

    explicit Player(StudioServer& s) : server(s), user(s.SignUpAnonymous()), http(s.Client()) {}

    httplib::Result Inventories() { return http.Get(INVENTORIES, GameHeaders(user.idToken)); }
    httplib::Result FreeStatus() { return http.Get(FREE_STATUS, GameHeaders(user.idToken)); }
    httplib::Result Open(const std::string& pack) {
        return http.Post(OpenPath(pack), GameHeaders(user.idToken), "{}", "application/json");
    }
    httplib::Result Glue(const std::string& sticker) {
        return http.Post(GluePath(sticker), GameHeaders(user.idToken), "{}", "application/json");
    }
    // Takes raw text instead of Json, so that tests can send broken bodies too.
    httplib::Result Credit(const std::string& body) {
        return http.Post(CREDIT, GameHeaders(user.idToken), body, "application/json");
    }
};

// Turns one inventory's list into a map from id to quantity, so comparisons do not depend on the
// order of the list. A missing field throws through at() and fails the test.
std::map<std::string, int64_t> Items(const Json& inventoryObject) {
    std::map<std::string, int64_t> items;
    for (const auto& item : inventoryObject.at("items")) items[item.at("id")] = item.at("quantity");
    return items;
}

// Counts copies, not entries: an answer of one entry with quantity 5 gives 5.
int64_t Total(const Json& openAnswer) {
    int64_t total = 0;
    for (const auto& item : openAnswer) total += item.at("quantity").get<int64_t>();
    return total;
}

TEST(Inventory, NewPlayerOwnsNothingAndHasTheFreePack) {
    StudioServer server;
    Player player(server);
    auto inventory = player.Inventories();
    ASSERT_TRUE(IsOk(inventory));
    Json body = BodyOf(inventory);
    ASSERT_TRUE(body.is_array());
    // Stops the test here if the size is wrong, since the lines below index all three entries.
    ASSERT_EQ(body.size(), 3u);
    EXPECT_EQ(body[0]["inventory"], "owned");
    EXPECT_EQ(body[1]["inventory"], "glued");
    EXPECT_EQ(body[2]["inventory"], "pack");
    EXPECT_TRUE(body[0]["items"].empty());
    EXPECT_TRUE(body[1]["items"].empty());
    // Premium is listed even at zero. The free pack is not in this list; it has its own status
    // call.
    EXPECT_EQ(body[2]["items"], Json::parse(R"([{"id": "Premium", "quantity": 0}])"));
    EXPECT_EQ(BodyOf(player.FreeStatus()), Json::parse(R"({"free_pack_quantity": 1, "time_left": 0})"));
}

TEST(Inventory, FreePackComesBackAfterItsTimer) {
    StudioServer server({.freePackSeconds = 30});
    Player player(server);
    auto opened = player.Open("free_pack");
    ASSERT_TRUE(IsOk(opened));
    EXPECT_EQ(Total(BodyOf(opened)), 3);
    // Opening starts the timer: the pack is gone and the full 30 seconds are left.
    EXPECT_EQ(BodyOf(player.FreeStatus()), Json::parse(R"({"free_pack_quantity": 0, "time_left": 30})"));
    EXPECT_TRUE(IsError(player.Open("free_pack"), 409, "conflict"));

    // One second short of the timer, time_left is 1 and opening still conflicts. The next second
    // brings the pack back, with no call needed to claim it.
    server.AdvanceClock(29);
    EXPECT_EQ(BodyOf(player.FreeStatus()), Json::parse(R"({"free_pack_quantity": 0, "time_left": 1})"));
    EXPECT_TRUE(IsError(player.Open("free_pack"), 409, "conflict"));
    server.AdvanceClock(1);
    EXPECT_EQ(BodyOf(player.FreeStatus()), Json::parse(R"({"free_pack_quantity": 1, "time_left": 0})"));
    EXPECT_TRUE(IsOk(player.Open("free_pack")));
}

TEST(Inventory, OpenedStickersAreOwnedAndCreditedPacksAreCounted) {
    StudioServer server;
    Player player(server);
    auto credited = player.Credit(R"({"id": "Premium", "quantity": 2})");
    ASSERT_TRUE(IsOk(credited));
    // The answer gives the player's new total, which equals the credited amount here because the
    // count began at zero.
    EXPECT_EQ(BodyOf(credited), Json::parse(R"({"id": "Premium", "quantity": 2})"));

    std::map<std::string, int64_t> received;
    for (int i = 0; i < 2; ++i) {
        auto opened = player.Open("Premium");
        ASSERT_TRUE(IsOk(opened));
        Json items = BodyOf(opened);
        EXPECT_EQ(Total(items), 3);
        std::set<std::string> ids;
        for (const auto& item : items) {
            // Copies of one sticker drawn from the same pack must be merged into a single entry
            // with a higher quantity.
            EXPECT_TRUE(ids.insert(item["id"]).second) << "an id listed twice in one answer";
            received[item["id"]] += item["quantity"].get<int64_t>();
        }
    }
    // Both credited packs are spent, so a third open conflicts.
    EXPECT_TRUE(IsError(player.Open("Premium"), 409, "conflict"));
    // Premium packs do not touch the free pack.
    EXPECT_EQ(BodyOf(player.FreeStatus())["free_pack_quantity"], 1);

    Json inventory = BodyOf(player.Inventories());
    EXPECT_EQ(Items(inventory[0]), received);
    EXPECT_EQ(Items(inventory[2]), (std::map<std::string, int64_t>{{"Premium", 0}}));
}

TEST(Inventory, TheSameSeedDrawsTheSameStickers) {
    // Starts a new server for every run, so the two runs share nothing but the seed.
    auto draws = [](uint64_t seed) {
        StudioServer server({.seed = seed});
        Player player(server);
        player.Credit(R"({"id": "Premium", "quantity": 3})");
        Json all = Json::array();
        for (int i = 0; i < 3; ++i) all.push_back(BodyOf(player.Open("Premium")));
        return all;
    };
    EXPECT_EQ(draws(7), draws(7));
}

TEST(Inventory, DrawsFollowTheCatalogueWeightsAndPackSizes) {
    ContentCopy content;
    // Legendary is the only rarity with a weight and 12 its only sticker, so each draw must give
    // 12 and the random result becomes exact: a pack of 5 is one entry with quantity 5. Ids are
    // numbers in the catalogue but strings in answers. Premium is still listed later, although
    // this catalogue does not name it.
    content.Write("catalogue.json", R"({
        "rarityWeights": {"Common": 0, "Uncommon": 0, "Rare": 0, "Epic": 0, "Legendary": 1},
        "packs": {"free_pack": {"size": 5}, "Gold": {"size": 2}},
        "stickers": [{"id": 1, "rarity": "Common"}, {"id": 12, "rarity": "Legendary"}]})");
    StudioServer server({.contentDir = content.Path()});
    Player player(server);
    EXPECT_EQ(BodyOf(player.Open("free_pack")), Json::parse(R"([{"id": "12", "quantity": 5}])"));
    ASSERT_TRUE(IsOk(player.Credit(R"({"id": "Gold", "quantity": 1})")));
    EXPECT_EQ(BodyOf(player.Open("Gold")), Json::parse(R"([{"id": "12", "quantity": 2}])"));
    // Every counted pack of the catalogue is listed, by id.
    EXPECT_EQ(Items(BodyOf(player.Inventories())[2]), (std::map<std::string, int64_t>{{"Gold", 0}, {"Premium", 0}}));
}

TEST(Inventory, GluingMovesOneOwnedCopyOnce) {
    StudioServer server;
    Player player(server);
    // Stores the stickers directly, as opening packs would give random ones.
    server.SetInventory(player.user.uid, Json::parse(R"({"owned": [{"id": "5", "quantity": 2}, {"id": "6", "quantity": 1}]})"));

    auto glued = player.Glue("5");
    ASSERT_TRUE(IsOk(glued));
    // The quantity is the number of copies left: 2 - 1 = 1. That remaining copy cannot be glued
    // again, as the next line shows.
    EXPECT_EQ(BodyOf(glued), Json::parse(R"({"id": "5", "quantity": 1, "glued": true})"));
    EXPECT_TRUE(IsError(player.Glue("5"), 409, "conflict"));  // already glued
    ASSERT_TRUE(IsOk(player.Glue("6")));                      // the last copy may be glued

    Json inventory = BodyOf(player.Inventories());
    // Sticker 6 had a single copy and disappears from the owned list once glued, instead of
    // staying at zero. Glued stickers are listed with quantity 1.
    EXPECT_EQ(Items(inventory[0]), (std::map<std::string, int64_t>{{"5", 1}}));
    EXPECT_EQ(Items(inventory[1]), (std::map<std::string, int64_t>{{"5", 1}, {"6", 1}}));
}

TEST(Inventory, GlueRefusals) {
    StudioServer server;
    Player player(server);
    // Owned entries carry a quantity, while glued is a plain list of ids. Sticker 5 is stored with
    // zero copies to show that an existing entry is not enough.
    server.SetInventory(player.user.uid, Json::parse(R"({"owned": [{"id": "5", "quantity": 0}], "glued": ["7"]})"));
    struct Case {
        std::string sticker;
        int status;
        std::string code;
    };
    // Three kinds of refusal: 409 for a valid sticker the player cannot glue now, 404 for a
    // well-formed id the album lacks, and 400 for text that is not an acceptable id, including
    // zero, a negative number and one of ten digits.
    for (const Case& c : std::vector<Case>{{"3", 409, "conflict"},     // never owned
                                           {"5", 409, "conflict"},     // no copy left
                                           {"7", 409, "conflict"},     // glued, no spare
                                           {"999", 404, "not-found"},  // not in the album
                                           {"0", 400, "invalid-argument"},
                                           {"abc", 400, "invalid-argument"},
                                           {"-1", 400, "invalid-argument"},
                                           {"1234567890", 400, "invalid-argument"},
                                           {"1%2F2", 404, "not-found"}}) {  // an encoded slash still separates
        EXPECT_TRUE(IsError(player.Glue(c.sticker), c.status, c.code)) << "sticker " << c.sticker;
    }
}

TEST(Inventory, CreditChecksItsBody) {
    StudioServer server;
    Player player(server);
    // The quantity must be a whole number from 1 to 1000; 0 and 1001 test both edges. The free
    // pack cannot be credited, nor can a pack the catalogue does not have.
    for (const char* body :
         {R"({})", R"({"id": "Premium"})", R"({"quantity": 1})", R"({"id": "Premium", "quantity": 0})",
          R"({"id": "Premium", "quantity": 1001})", R"({"id": "Premium", "quantity": -1})",
          R"({"id": "Premium", "quantity": 1.5})", R"({"id": "Premium", "quantity": "2"})",
          R"({"id": "free_pack", "quantity": 1})", R"({"id": "Gold", "quantity": 1})", R"({"id": 5, "quantity": 1})"}) {
        EXPECT_TRUE(IsError(player.Credit(body), 400, "invalid-argument")) << body;
    }
    // An empty body is refused here, unlike when opening a pack, where it counts as {}.
    for (const char* body : {"", "[1]", "{", R"("text")"}) {
        EXPECT_TRUE(IsError(player.Credit(body), 400, "invalid-json")) << body;
    }
    // A whole number written with a fraction part is still whole.
    EXPECT_EQ(BodyOf(player.Credit(R"({"id": "Premium", "quantity": 2.0})"))["quantity"], 2);
    // 2 + 1000 = 1002: the limit of 1000 applies to one credit and not to the total. The sum also
    // shows that the refused credits above added nothing.
    EXPECT_EQ(BodyOf(player.Credit(R"({"id": "Premium", "quantity": 1000})"))["quantity"], 1002);
}

TEST(Inventory, OpeningChecksThePackAndTheBody) {
    StudioServer server;
    Player player(server);
    // A well-formed id of an unknown pack is 404; an id with a space in it, once decoded, is 400.
    EXPECT_TRUE(IsError(player.Open("Gold"), 404, "not-found"));
    EXPECT_TRUE(IsError(player.Open("bad%20id"), 400, "invalid-argument"));
    auto headers = GameHeaders(player.user.idToken);
    // The order matters: the player has one free pack, so the last open can succeed only if the
    // two refused ones did not spend it.
    EXPECT_TRUE(IsError(player.http.Post(OpenPath("free_pack"), headers, "[1]", "application/json"), 400, "invalid-json"));
    EXPECT_TRUE(IsError(player.http.Post(OpenPath("free_pack"), headers, "{", "application/json"), 400, "invalid-json"));
    // Refused bodies spend nothing; an empty body counts as {}.
    EXPECT_TRUE(IsOk(player.http.Post(OpenPath("free_pack"), headers, "", "application/json")));
}

TEST(Inventory, AnEmptyCatalogueCannotOpenPacks) {
    ContentCopy content;
    // With no catalogue there are no stickers to draw, so opening answers 503.
    content.Remove("catalogue.json");
    StudioServer server({.contentDir = content.Path()});
    Player player(server);
    EXPECT_TRUE(IsError(player.Open("free_pack"), 503, "unavailable"));
    EXPECT_EQ(BodyOf(player.FreeStatus())["free_pack_quantity"], 1);  // nothing was spent
}

TEST(Inventory, EveryCallNeedsAValidGameToken) {
    StudioServer server({.idTokenSeconds = 600});
    Player player(server);
    auto other = server.SignUpAnonymous("authServer");
    std::string valid = player.user.idToken;
    std::string tampered = valid;
    // Changes one character in the middle, picking a replacement that is sure to differ.
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';

    struct Call {
        std::string method, path, body;
    };
    // Lists the calls with well-formed bodies, so a 401 is due to the token. This player does not
    // own sticker 1, so gluing it shows that the token is checked before the inventory.
    const std::vector<Call> calls = {{"GET", INVENTORIES, ""},
                                     {"GET", FREE_STATUS, ""},
                                     {"POST", OpenPath("free_pack"), "{}"},
                                     {"POST", GluePath("1"), "{}"},
                                     {"POST", CREDIT, R"({"id": "Premium", "quantity": 1})"}};
    auto send = [&](const Call& call, const httplib::Headers& headers) {
        return call.method == "GET" ? player.http.Get(call.path, headers)
                                    : player.http.Post(call.path, headers, call.body, "application/json");
    };
    const std::vector<std::pair<std::string, httplib::Headers>> refused = {
        {"missing", {}},
        {"empty", GameHeaders("")},
        {"garbage", GameHeaders("not-a-token")},
        {"tampered", GameHeaders(tampered)},
        {"other project", GameHeaders(other.idToken)},
        {"in the wrong header", Bearer(valid)},
    };
    for (const auto& call : calls) {
        for (const auto& [name, headers] : refused) {
            EXPECT_TRUE(IsError(send(call, headers), 401, "unauthenticated")) << call.path << " with " << name;
        }
    }
    // Moves by exactly idTokenSeconds: at that age the token no longer counts.
    server.AdvanceClock(600);
    for (const auto& call : calls) {
        EXPECT_TRUE(IsError(send(call, GameHeaders(valid)), 401, "unauthenticated")) << call.path << " expired";
    }
    // Nothing was changed by the refused calls.
    auto fresh = server.SignUpAnonymous();
    EXPECT_TRUE(IsError(player.http.Get(INVENTORIES, GameHeaders(valid)), 401, "unauthenticated"));
    EXPECT_TRUE(IsOk(player.http.Get(INVENTORIES, GameHeaders(fresh.idToken))));
}

TEST(Inventory, PlayersSeeAndChangeOnlyTheirOwnInventory) {
    StudioServer server;
    Player first(server);
    Player second(server);
    // The first player's credit and open touch the pack count, the owned list and the free pack;
    // each is then checked on the second player.
    ASSERT_TRUE(IsOk(first.Credit(R"({"id": "Premium", "quantity": 3})")));
    ASSERT_TRUE(IsOk(first.Open("free_pack")));
    Json inventory = BodyOf(second.Inventories());
    EXPECT_TRUE(inventory[0]["items"].empty());
    EXPECT_EQ(Items(inventory[2])["Premium"], 0);
    EXPECT_EQ(BodyOf(second.FreeStatus())["free_pack_quantity"], 1);
    EXPECT_TRUE(IsError(second.Open("Premium"), 409, "conflict"));
}

TEST(Inventory, StateSurvivesARestart) {
    StudioServer server;
    Player player(server);
    // Leaves a mark on every part of the state before the restart: a Premium pack left over, owned
    // stickers, a glued one and a running free-pack timer.
    ASSERT_TRUE(IsOk(player.Credit(R"({"id": "Premium", "quantity": 2})")));
    Json opened = BodyOf(player.Open("Premium"));
    ASSERT_TRUE(IsOk(player.Glue(opened[0]["id"])));
    ASSERT_TRUE(IsOk(player.Open("free_pack")));
    server.AdvanceClock(30);
    Json before = BodyOf(player.Inventories());

    server.Restart();
    // Takes a new client from the restarted server instead of using player.http, which was made
    // before the restart.
    httplib::Client http = server.Client();
    // Same key, same state: the old identity token still works.
    Json after = BodyOf(http.Get(INVENTORIES, GameHeaders(player.user.idToken)));
    EXPECT_EQ(after, before);
    // The clock moved forward before the restart and does not run back after it.
    Json status = BodyOf(http.Get(FREE_STATUS, GameHeaders(player.user.idToken)));
    EXPECT_EQ(status["free_pack_quantity"], 0);
    // The two bounds work together. Time left above zero after 30 seconds means the timer is
    // longer than 30; had the clock run back, the whole timer would be left and exceed the upper
    // bound. The default timer therefore has to lie above 30 and at most 60 seconds for this test.
    EXPECT_GT(status["time_left"].get<int>(), 0);
    EXPECT_LE(status["time_left"].get<int>(), 30);
}

TEST(Inventory, ACrossAppTokenMustBelongToTheSamePerson) {
    StudioServer server;
    auto ana = server.LoginWithSocial("100001");
    auto rui = server.LoginWithSocial("100002");
    httplib::Client http = server.Client();
    auto headers = GameHeaders(ana.gameUser.idToken);
    // This header is optional, as the other tests do without it, but once sent it is checked.
    headers.emplace("X-Kelvo-Cross-App-User-Id-Token", ana.crossAppUser.idToken);
    EXPECT_TRUE(IsOk(http.Get(INVENTORIES, headers)));

    // Both tokens are valid by themselves but belong to different people, which gives 403. A token
    // that is not a cross-app token at all gives 401 below.
    auto mixed = GameHeaders(ana.gameUser.idToken);
    mixed.emplace("X-Kelvo-Cross-App-User-Id-Token", rui.crossAppUser.idToken);
    EXPECT_TRUE(IsError(http.Get(INVENTORIES, mixed), 403, "forbidden"));

    auto invalid = GameHeaders(ana.gameUser.idToken);
    invalid.emplace("X-Kelvo-Cross-App-User-Id-Token", ana.gameUser.idToken);  // a game token, not cross-app
    EXPECT_TRUE(IsError(http.Get(INVENTORIES, invalid), 401, "unauthenticated"));
}

}  // namespace
}  // namespace servertest
