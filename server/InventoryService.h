#pragma once
// The game's inventory API: stickers owned and glued, pack counts, the free pack's timer.

#include "Catalogue.h"
#include "Clock.h"
#include "Database.h"
#include "RequestAuth.h"

#include "Router.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <random>

namespace studio {

class InventoryService {
public:
    InventoryService(Database& database, const RequestAuth& auth, const Catalogue& catalogue, const Clock& clock,
                     int64_t freePackSeconds, uint64_t seed);

    void Register(Router& router);

    // Test switch: replaces a player's whole inventory. Sends the answer.
    void Replace(const std::string& uid, const nlohmann::json& body, httplib::Response& res);

private:
    void Inventories(const httplib::Request& req, httplib::Response& res);
    void FreePackStatus(const httplib::Request& req, httplib::Response& res);
    void OpenPack(const httplib::Request& req, httplib::Response& res);
    void GlueSticker(const httplib::Request& req, httplib::Response& res);
    void CreditPacks(const httplib::Request& req, httplib::Response& res);

    Database& database_;
    const RequestAuth& auth_;
    const Catalogue& catalogue_;
    const Clock& clock_;
    int64_t freePackSeconds_;
    // Drawn only inside a database session, whose lock also guards it.
    std::mt19937_64 random_;
};

}  // namespace studio
