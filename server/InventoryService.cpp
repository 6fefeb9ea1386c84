/*
 * Answers a game user's requests about stickers, counted packs and the free pack, with the state
 * kept in the tables stickers, packs and free_packs. Each request handler first has auth_.GameUser
 * name the player and returns at once when it gives none, since the error has then been sent.
 * Input is checked before a database session is opened, and changes run in one transaction that is
 * committed before the success answer goes out. A counted pack has a quantity per player, while
 * the free pack has only the time from which it may be opened again. Replace takes its uid from
 * the caller and overwrites all of this state.
 */
#include "InventoryService.h"

#include "Http.h"

#include <algorithm>
#include <cmath>

namespace studio {

using http::Json;

namespace {

// Limits a single credit request, not the stored total. The error text in CreditPacks spells the
// number out, so both must change together.
constexpr int64_t MAX_CREDIT = 1000;

// A missing row reads as 0, so a player needs no row for a pack never received. It works in the
// caller's session, which lets a read and the write that follows share one transaction.
int64_t PackCount(Database::Session& session, const std::string& uid, const std::string& packId) {
    auto query = session.Prepare("SELECT quantity FROM packs WHERE uid = ? AND pack_id = ?");
    query.Bind(1, uid).Bind(2, packId);
    return query.Step() ? query.Int(0) : 0;
}

// Stores an absolute count, not a difference. A caller that changes a count must therefore read it
// with PackCount in the same transaction, or a change made in between would be overwritten.
void SetPackCount(Database::Session& session, const std::string& uid, const std::string& packId, int64_t count) {
    session
        .Prepare(
            "INSERT INTO packs (uid, pack_id, quantity) VALUES (?, ?, ?) "
            "ON CONFLICT (uid, pack_id) DO UPDATE SET quantity = excluded.quantity")
        .Bind(1, uid)
        .Bind(2, packId)
        .Bind(3, count)
        .Run();
}

// A player without a row gets 0, a time already past for a clock above 0, so the first free pack
// is ready at once.
int64_t FreePackAt(Database::Session& session, const std::string& uid) {
    auto query = session.Prepare("SELECT next_at FROM free_packs WHERE uid = ?");
    query.Bind(1, uid);
    return query.Step() ? query.Int(0) : 0;
}

// Keeps one row per player: the conflict clause moves the existing time instead of adding a second
// row.
void SetFreePackAt(Database::Session& session, const std::string& uid, int64_t at) {
    session
        .Prepare(
            "INSERT INTO free_packs (uid, next_at) VALUES (?, ?) "
            "ON CONFLICT (uid) DO UPDATE SET next_at = excluded.next_at")
        .Bind(1, uid)
        .Bind(2, at)
        .Run();
}

// A whole JSON number, also when written as 2.0.
std::optional<int64_t> WholeNumber(const Json& value) {
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_float()) {
        double d = value.get<double>();
        // Below 1e15 a double still holds whole numbers exactly and the cast cannot overflow. 2.0
        // gives 2, while 2.5 fails the floor test and 1e15 itself is refused.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e15) return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

}  // namespace

// The database, auth, catalogue and clock are held by reference and must outlive the service.
// Equal seeds give equal random streams.
InventoryService::InventoryService(Database& database, const RequestAuth& auth, const Catalogue& catalogue, const Clock& clock,
                                   int64_t freePackSeconds, uint64_t seed)
    : database_(database), auth_(auth), catalogue_(catalogue), clock_(clock), freePackSeconds_(freePackSeconds), random_(seed) {}

// Builds three lists from two tables. A sticker can stand in two of them: a row with available 2
// and glued 1 gives an owned item of quantity 2 and a glued item of quantity 1.
void InventoryService::Inventories(const httplib::Request& req, httplib::Response& res) {
    auto uid = auth_.GameUser(req, res);
    if (!uid) return;
    Json owned = Json::array();
    Json glued = Json::array();
    Json packs = Json::array();
    {
        // The answer is written after the state's lock is given back.
        auto session = database_.Open();
        auto query = session.Prepare("SELECT sticker_id, available, glued FROM stickers WHERE uid = ? ORDER BY sticker_id");
        query.Bind(1, *uid);
        while (query.Step()) {
            std::string id = std::to_string(query.Int(0));
            if (query.Int(1) > 0) owned.push_back(Json{{"id", id}, {"quantity", query.Int(1)}});
            if (query.Int(2) != 0) glued.push_back(Json{{"id", id}, {"quantity", 1}});
        }
        // Walks the catalogue rather than the packs table, so a pack the player has no row for is
        // still listed, with quantity 0.
        for (const auto& packId : catalogue_.CountedPacks()) {
            packs.push_back(Json{{"id", packId}, {"quantity", PackCount(session, *uid, packId)}});
        }
    }
    http::SendJson(res, 200,
                   Json::array({Json{{"inventory", "owned"}, {"items", owned}}, Json{{"inventory", "glued"}, {"items", glued}},
                                Json{{"inventory", "pack"}, {"items", packs}}}));
}

// Gives the wait as the stored time minus now: with next_at 1000, a clock at 940 gives 60 left,
// and at 1000 the pack is ready. OpenPack draws the line at the same moment, so the two must
// change together.
void InventoryService::FreePackStatus(const httplib::Request& req, httplib::Response& res) {
    auto uid = auth_.GameUser(req, res);
    if (!uid) return;
    auto session = database_.Open();
    int64_t left = FreePackAt(session, *uid) - clock_.Now();
    if (left <= 0) return http::SendJson(res, 200, Json{{"free_pack_quantity", 1}, {"time_left", 0}});
    http::SendJson(res, 200, Json{{"free_pack_quantity", 0}, {"time_left", left}});
}

// Takes one pack from the player, draws its stickers and adds them, all in one transaction, so
// that a pack is not spent without its stickers. The answer lists the copies just drawn, not the
// player's new totals.
void InventoryService::OpenPack(const httplib::Request& req, httplib::Response& res) {
    auto uid = auth_.GameUser(req, res);
    if (!uid) return;
    std::string packId = req.matches[1];
    if (!http::IsPackId(packId)) return http::SendError(res, 400, "invalid-argument", "malformed pack id");
    // Nothing in the body is used here; the call only has to succeed before the request goes on.
    if (!http::ReadObject(req, res, true)) return;
    const PackKind* kind = catalogue_.FindPack(packId);
    if (kind == nullptr) return http::SendError(res, 404, "not-found", "unknown pack");
    // Tested before any pack is taken, so an empty catalogue costs the player nothing.
    if (catalogue_.Empty()) return http::SendError(res, 503, "unavailable", "the catalogue has no stickers");

    auto session = database_.Open();
    Database::Transaction tx(session);
    // Read once, so that the test and the next opening time are based on the same moment.
    int64_t now = clock_.Now();
    if (kind->free) {
        if (FreePackAt(session, *uid) > now) return http::SendError(res, 409, "conflict", "the free pack is not back yet");
        // The wait runs from this opening, not from when the pack became ready, so time left
        // unused does not save up further packs.
        SetFreePackAt(session, *uid, now + freePackSeconds_);
    } else {
        int64_t count = PackCount(session, *uid, packId);
        if (count < 1) return http::SendError(res, 409, "conflict", "no pack of this kind to open");
        SetPackCount(session, *uid, packId, count - 1);
    }
    std::vector<std::pair<int32_t, int>> items;  // in the order first drawn
    // Must stay after the session is opened, because random_ relies on that lock. Repeated
    // stickers are merged: a draw of 7, 3, 7 becomes 7 with 2 copies and 3 with 1.
    for (int32_t sticker : catalogue_.Draw(kind->size, random_)) {
        auto it = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.first == sticker; });
        if (it == items.end())
            items.emplace_back(sticker, 1);
        else
            ++it->second;
    }
    Json answer = Json::array();
    for (const auto& [sticker, copies] : items) {
        // On conflict the bare name available is the stored count and excluded.available the new
        // copies: 1 stored and 2 drawn make 3. The glued flag of an existing row is left alone.
        session
            .Prepare(
                "INSERT INTO stickers (uid, sticker_id, available, glued) VALUES (?, ?, ?, 0) "
                "ON CONFLICT (uid, sticker_id) DO UPDATE SET available = available + excluded.available")
            .Bind(1, *uid)
            .Bind(2, sticker)
            .Bind(3, copies)
            .Run();
        answer.push_back(Json{{"id", std::to_string(sticker)}, {"quantity", copies}});
    }
    tx.Commit();
    http::SendJson(res, 200, answer);
}

// Turns one available copy into the glued one. A sticker can be glued once per player, and further
// copies stay available.
void InventoryService::GlueSticker(const httplib::Request& req, httplib::Response& res) {
    auto uid = auth_.GameUser(req, res);
    if (!uid) return;
    auto sticker = http::ParseStickerId(req.matches[1].str());
    if (!sticker) return http::SendError(res, 400, "invalid-argument", "malformed sticker id");
    if (!http::ReadObject(req, res, true)) return;
    if (!catalogue_.HasSticker(*sticker)) return http::SendError(res, 404, "not-found", "sticker not in the album");

    auto session = database_.Open();
    Database::Transaction tx(session);
    auto query = session.Prepare("SELECT available, glued FROM stickers WHERE uid = ? AND sticker_id = ?");
    query.Bind(1, *uid).Bind(2, *sticker);
    if (!query.Step()) return http::SendError(res, 409, "conflict", "sticker not owned");
    int64_t available = query.Int(0);
    // Tested before the count, so a glued sticker with no copies left is reported as already glued
    // and not as not owned.
    if (query.Int(1) != 0) return http::SendError(res, 409, "conflict", "sticker already glued");
    if (available < 1) return http::SendError(res, 409, "conflict", "sticker not owned");
    // Uses the count read above in the same transaction. Gluing the last copy leaves a row with
    // available 0, which must stay because it carries the glued flag.
    session.Prepare("UPDATE stickers SET available = ?, glued = 1 WHERE uid = ? AND sticker_id = ?")
        .Bind(1, available - 1)
        .Bind(2, *uid)
        .Bind(3, *sticker)
        .Run();
    tx.Commit();
    http::SendJson(res, 200, Json{{"id", std::to_string(*sticker)}, {"quantity", available - 1}, {"glued", true}});
}

void InventoryService::CreditPacks(const httplib::Request& req, httplib::Response& res) {
    auto uid = auth_.GameUser(req, res);
    if (!uid) return;
    auto body = http::ReadObject(req, res, false);
    if (!body) return;
    bool ok = true;
    // Two outcomes are kept apart: ok turned false ends the request here, while an empty packId
    // with ok still true falls through to the 400 below.
    auto packId = http::StringMember(*body, "id", 64, res, ok);
    if (!ok) return;
    const PackKind* kind = packId ? catalogue_.FindPack(*packId) : nullptr;
    // The free pack is refused because its state is a time, and a count stored for it would never
    // be read by OpenPack.
    if (kind == nullptr || kind->free) {
        return http::SendError(res, 400, "invalid-argument", "id must name a pack that can be credited");
    }
    auto quantity = body->contains("quantity") ? WholeNumber((*body)["quantity"]) : std::nullopt;
    // A missing, fractional or non-numeric quantity arrives here as none. 2.0 passes as 2, while 0
    // and 1001 are refused.
    if (!quantity || *quantity < 1 || *quantity > MAX_CREDIT) {
        return http::SendError(res, 400, "invalid-argument", "quantity must be a whole number from 1 to 1000");
    }
    auto session = database_.Open();
    Database::Transaction tx(session);
    int64_t total = PackCount(session, *uid, *packId) + *quantity;
    SetPackCount(session, *uid, *packId, total);
    tx.Commit();
    http::SendJson(res, 200, Json{{"id", *packId}, {"quantity", total}});
}

// Checks the whole body into local lists before touching the database, so a bad item leaves the
// stored inventory as it was. An absent member counts as empty: the body {} removes all stickers
// and packs and makes the free pack ready.
void InventoryService::Replace(const std::string& uid, const Json& body, httplib::Response& res) {
    auto bad = [&](const std::string& why) { http::SendError(res, 400, "invalid-argument", why); };
    std::vector<std::pair<int32_t, int64_t>> owned;
    std::vector<int32_t> glued;
    std::vector<std::pair<std::string, int64_t>> packs;
    // The body is const, and operator[] on a const object requires the key to exist, so contains
    // has to come first.
    if (body.contains("owned")) {
        if (!body["owned"].is_array()) return bad("owned must be an array");
        for (const auto& item : body["owned"]) {
            if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) return bad("owned item needs an id");
            auto id = http::ParseStickerId(item["id"].get<std::string>());
            auto quantity = item.contains("quantity") ? WholeNumber(item["quantity"]) : std::nullopt;
            if (!id || !catalogue_.HasSticker(*id)) return bad("owned sticker not in the album");
            if (!quantity || *quantity < 0) return bad("owned quantity must be a whole number >= 0");
            // Repeated ids are kept here; when written, the later quantity replaces the earlier
            // one instead of adding to it.
            owned.emplace_back(*id, *quantity);
        }
    }
    if (body.contains("glued")) {
        if (!body["glued"].is_array()) return bad("glued must be an array");
        for (const auto& item : body["glued"]) {
            auto id = item.is_string() ? http::ParseStickerId(item.get<std::string>()) : std::nullopt;
            if (!id || !catalogue_.HasSticker(*id)) return bad("glued sticker not in the album");
            glued.push_back(*id);
        }
    }
    if (body.contains("packs")) {
        if (!body["packs"].is_array()) return bad("packs must be an array");
        for (const auto& item : body["packs"]) {
            if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) return bad("pack item needs an id");
            std::string id = item["id"].get<std::string>();
            const PackKind* kind = catalogue_.FindPack(id);
            auto quantity = item.contains("quantity") ? WholeNumber(item["quantity"]) : std::nullopt;
            if (kind == nullptr || kind->free) return bad("pack not counted in the catalogue");
            if (!quantity || *quantity < 0) return bad("pack quantity must be a whole number >= 0");
            packs.emplace_back(id, *quantity);
        }
    }
    int64_t freeIn = 0;
    if (body.contains("freePackInSeconds")) {
        auto value = WholeNumber(body["freePackInSeconds"]);
        if (!value || *value < 0) return bad("freePackInSeconds must be a whole number >= 0");
        freeIn = *value;
    }
    auto session = database_.Open();
    Database::Transaction tx(session);
    // Old rows must go first, or stickers and packs not named in the body would survive. The free
    // pack needs no delete, as its time is overwritten below.
    session.Prepare("DELETE FROM stickers WHERE uid = ?").Bind(1, uid).Run();
    session.Prepare("DELETE FROM packs WHERE uid = ?").Bind(1, uid).Run();
    for (const auto& [id, quantity] : owned) {
        session
            .Prepare(
                "INSERT INTO stickers (uid, sticker_id, available, glued) VALUES (?, ?, ?, 0) "
                "ON CONFLICT (uid, sticker_id) DO UPDATE SET available = excluded.available")
            .Bind(1, uid)
            .Bind(2, id)
            .Bind(3, quantity)
            .Run();
    }
    // Runs after the owned loop, so a sticker in both lists keeps its quantity: owned 5 with 2
    // copies plus glued 5 ends as available 2, glued 1. One that is only glued gets available 0.
    for (int32_t id : glued) {
        session
            .Prepare(
                "INSERT INTO stickers (uid, sticker_id, available, glued) VALUES (?, ?, 0, 1) "
                "ON CONFLICT (uid, sticker_id) DO UPDATE SET glued = 1")
            .Bind(1, uid)
            .Bind(2, id)
            .Run();
    }
    for (const auto& [id, quantity] : packs) SetPackCount(session, uid, id, quantity);
    // 60 seconds at clock 1000 store 1060. Zero is stored as is, the same value a missing row
    // gives, and means ready now.
    SetFreePackAt(session, uid, freeIn > 0 ? clock_.Now() + freeIn : 0);
    tx.Commit();
    http::SendJson(res, 200, Json::object());
}

// The handlers capture this, so the service must stay alive and in place for as long as the router
// may call them.
void InventoryService::Register(Router& router) {
    auto bind = [this](auto member) {
        return [this, member](const httplib::Request& req, httplib::Response& res) { (this->*member)(req, res); };
    };
    const std::string base = "/lumbra/v1/inventories";
    router.Get(base, bind(&InventoryService::Inventories));
    router.Get(base + "/pack/free-pack-status", bind(&InventoryService::FreePackStatus));
    // The group takes a single path segment, without a slash, and reaches the handler as
    // req.matches[1].
    router.Post(base + R"(/pack/items/([^/]+)/actions/open-pack)", bind(&InventoryService::OpenPack));
    router.Post(base + R"(/owned/items/([^/]+)/actions/glue-sticker)", bind(&InventoryService::GlueSticker));
    router.Post(base + "/pack/items", bind(&InventoryService::CreditPacks));
}

}  // namespace studio
