/*
 * Puts the inventory calls under parallel load and checks that the counts still add up. One test
 * has many threads open packs and then glue stickers for a single player; the other has several
 * players act at the same time. Worker threads record what the server answered, and after they are
 * joined the main thread compares those records with the inventory the server reports. The first
 * test must finish opening before it glues, because gluing changes the owned counts that the
 * opening phase is checked against.
 */
#include "ServerTest.h"

#include <map>
#include <mutex>
#include <thread>

namespace servertest {
namespace {

constexpr int THREADS = 8;
// With 8 threads this makes 160 packs, credited in a single call. The server refuses a credit
// above 1000, so the product with THREADS has to stay within that.
constexpr int PACKS_PER_THREAD = 20;
constexpr int PACK_SIZE = 3;
// Gluers try the ids 1 to 12. If the catalogue held higher ids, a received sticker could stay
// unglued and the final checks would fail.
constexpr int CATALOGUE_STICKERS = 12;

// Many threads of one player open packs and glue stickers at once: every sticker a pack gave
// must be in the inventory exactly once, every pack opened exactly once, every sticker glued once.
TEST(InventoryLoadThreads, ParallelOpensAndGluesLoseAndDuplicateNothing) {
    StudioServer server;
    auto player = server.SignUpAnonymous();
    auto headers = GameHeaders(player.idToken);
    {
        httplib::Client http = server.Client();
        ASSERT_TRUE(
            IsOk(http.Post("/lumbra/v1/inventories/pack/items", headers,
                           Json{{"id", "Premium"}, {"quantity", THREADS * PACKS_PER_THREAD}}.dump(), "application/json")));
    }

    // Guards received and failures, and later glueSuccesses, which the worker threads share.
    std::mutex mutex;
    std::map<std::string, int64_t> received;
    std::vector<std::string> failures;
    std::vector<std::thread> openers;
    for (int t = 0; t < THREADS; ++t) {
        openers.emplace_back([&] {
            httplib::Client http = server.Client();
            for (int i = 0; i < PACKS_PER_THREAD; ++i) {
                auto answer =
                    http.Post("/lumbra/v1/inventories/pack/items/Premium/actions/open-pack", headers, "{}", "application/json");
                // Taken after the answer has arrived, so requests from different threads overlap.
                // Holding it across the Post would run them one by one and the test would no
                // longer load the server.
                std::lock_guard lock(mutex);
                if (!answer || answer->status != 200) {
                    failures.push_back(answer ? answer->body : httplib::to_string(answer.error()));
                    continue;
                }
                for (const auto& item : BodyOf(answer)) received[item["id"]] += item["quantity"].get<int64_t>();
            }
        });
    }
    // After the joins the main thread may read the shared containers without the lock.
    for (auto& t : openers) t.join();
    ASSERT_TRUE(failures.empty()) << failures.front();

    httplib::Client http = server.Client();
    // All 160 packs must be spent, so one more open has to conflict.
    EXPECT_TRUE(
        IsError(http.Post("/lumbra/v1/inventories/pack/items/Premium/actions/open-pack", headers, "{}", "application/json"), 409,
                "conflict"));
    int64_t drawn = 0;
    for (const auto& [id, copies] : received) drawn += copies;
    // 8 * 20 * 3 = 480 copies.
    EXPECT_EQ(drawn, THREADS * PACKS_PER_THREAD * PACK_SIZE);
    Json inventory = BodyOf(http.Get("/lumbra/v1/inventories", headers));
    std::map<std::string, int64_t> owned;
    // The answer lists owned at index 0, glued at 1 and packs at 2.
    for (const auto& item : inventory[0]["items"]) owned[item["id"]] = item["quantity"];
    EXPECT_EQ(owned, received);
    EXPECT_EQ(inventory[2]["items"][0]["quantity"], 0);

    // Every thread tries to glue every sticker: each owned one is glued exactly once.
    std::map<std::string, int> glueSuccesses;
    std::vector<std::thread> gluers;
    for (int t = 0; t < THREADS; ++t) {
        gluers.emplace_back([&] {
            httplib::Client client = server.Client();
            for (int sticker = 1; sticker <= CATALOGUE_STICKERS; ++sticker) {
                std::string id = std::to_string(sticker);
                auto answer = client.Post("/lumbra/v1/inventories/owned/items/" + id + "/actions/glue-sticker", headers, "{}",
                                          "application/json");
                std::lock_guard lock(mutex);
                // Eight threads compete for a sticker, so one 200 and seven 409 answers are
                // normal. Any other status, or no answer, is a failure.
                if (answer && answer->status == 200)
                    ++glueSuccesses[id];
                else if (!answer || answer->status != 409)
                    failures.push_back(answer ? answer->body : "no answer");
            }
        });
    }
    for (auto& t : gluers) t.join();
    ASSERT_TRUE(failures.empty()) << failures.front();

    for (const auto& [id, copies] : received) EXPECT_EQ(glueSuccesses[id], 1) << "sticker " << id;
    // The loop above adds a zero entry for a received id nobody glued, so the sizes can differ
    // only if a sticker was glued that no pack gave.
    EXPECT_EQ(glueSuccesses.size(), received.size());
    inventory = BodyOf(http.Get("/lumbra/v1/inventories", headers));
    int64_t ownedLeft = 0;
    for (const auto& item : inventory[0]["items"]) {
        ownedLeft += item["quantity"].get<int64_t>();
        // A sticker received five times must show four. One received once has left the owned list
        // and is not visited here.
        EXPECT_EQ(item["quantity"].get<int64_t>(), received[item["id"]] - 1);
    }
    EXPECT_EQ(inventory[1]["items"].size(), received.size());
    // Gluing moves a copy from owned to glued, so both together must still make up the 480 drawn.
    EXPECT_EQ(ownedLeft + static_cast<int64_t>(inventory[1]["items"].size()), drawn);
}

// Several players at once: nobody's calls reach another's inventory.
TEST(InventoryLoadThreads, ParallelPlayersKeepTheirOwnCounts) {
    StudioServer server;
    constexpr int PLAYERS = 6;
    std::vector<testsupport::IdentityUser> players;
    for (int p = 0; p < PLAYERS; ++p) players.push_back(server.SignUpAnonymous());
    // Sized before the threads start, with one slot per player. A thread writes to its own slot
    // alone, so no lock is needed.
    std::vector<int> failures(PLAYERS, 0);
    std::vector<std::thread> threads;
    for (int p = 0; p < PLAYERS; ++p) {
        // p is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, p] {
            httplib::Client http = server.Client();
            auto headers = GameHeaders(players[p].idToken);
            // Player p credits two packs p + 1 times, so totals run from 2 for player 0 to 12 for
            // player 5. As they all differ, a credit landing on the wrong player shows up.
            for (int i = 0; i <= p; ++i) {
                auto answer = http.Post("/lumbra/v1/inventories/pack/items", headers, R"({"id": "Premium", "quantity": 2})",
                                        "application/json");
                if (!answer || answer->status != 200) ++failures[p];
            }
            // Opens the free pack, which leaves the Premium count untouched and gives PACK_SIZE
            // stickers.
            auto opened =
                http.Post("/lumbra/v1/inventories/pack/items/free_pack/actions/open-pack", headers, "{}", "application/json");
            if (!opened || opened->status != 200) ++failures[p];
        });
    }
    for (auto& t : threads) t.join();
    httplib::Client http = server.Client();
    for (int p = 0; p < PLAYERS; ++p) {
        EXPECT_EQ(failures[p], 0);
        Json inventory = BodyOf(http.Get("/lumbra/v1/inventories", GameHeaders(players[p].idToken)));
        EXPECT_EQ(inventory[2]["items"][0]["quantity"], 2 * (p + 1)) << "player " << p;
        int64_t owned = 0;
        for (const auto& item : inventory[0]["items"]) owned += item["quantity"].get<int64_t>();
        EXPECT_EQ(owned, PACK_SIZE) << "player " << p;
    }
}

}  // namespace
}  // namespace servertest
