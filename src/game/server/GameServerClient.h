#pragma once
// The game-server client over the studio server's inventory API (see IGameServerClient.h).
//
// Every call first builds its headers: the shared base headers, "X-Kelvo-Game-Version", the
// game user's identity token and, while signed in to the social network, the cross-app user's.
// The token answers may come from a worker thread; each lands in its call's own header set
// under that set's lock, and the call polls the set every 100 ms. Tokens are never kept between
// calls and never logged. A call's state outlives the client (a restart replaces it while
// requests are in flight).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frame/WebRequests.h"
#include "game/server/IGameServerClient.h"
#include "game/server/PremiumPacksOutbox.h"
#include "game/server/WebRequestWrapper.h"

namespace game {

class GameServerClient : public IGameServerClient {
public:
    static constexpr const char* GET_FULL_DATABASE_PATH = "/lumbra/v1/inventories";
    static constexpr const char* GET_FREE_PACK_STATUS = "/lumbra/v1/inventories/pack/free-pack-status";
    static constexpr const char* OPEN_PACK = "/lumbra/v1/inventories/pack/items/{0}/actions/open-pack";
    static constexpr const char* GLUE_STICKER_PATH_FORMATTER = "/lumbra/v1/inventories/owned/items/{0}/actions/glue-sticker";
    static constexpr const char* CREDIT_STICKER_PACK = "/lumbra/v1/inventories/pack/items";

    static constexpr const char* GAME_VERSION_HEADER = "X-Kelvo-Game-Version";
    static constexpr const char* GAME_TOKEN_HEADER = "X-Kelvo-Game-User-Id-Token";
    static constexpr const char* CROSS_APP_TOKEN_HEADER = "X-Kelvo-Cross-App-User-Id-Token";

    static constexpr int GET_TIMEOUT_SECONDS = 15;
    static constexpr int POST_TIMEOUT_SECONDS = 30;
    static constexpr int HEADER_POLL_MS = 100;

    using HeaderMap = kl::WebRequests::HeaderMap;

    struct Timeouts {
        int getSeconds = GET_TIMEOUT_SECONDS;
        int postSeconds = POST_TIMEOUT_SECONDS;
    };

    // Reads the build configuration's server-development flag once; the wallet's outbox.
    GameServerClient();
    explicit GameServerClient(std::shared_ptr<IPremiumPacksOutbox> outbox);
    GameServerClient(std::shared_ptr<IPremiumPacksOutbox> outbox, Timeouts timeouts);

    async::Task<std::vector<InventoryObject>> DownloadFullDatabase() override;
    async::Task<void> GlueSticker(std::int32_t stickerId) override;
    async::Task<std::vector<InventoryItem>> OpenFreePack() override;
    async::Task<std::vector<InventoryItem>> OpenPack(std::string packId) override;
    async::Task<FreePack> FreePacks() override;
    async::Task<void> SyncPremiumPacksWithServer() override;
    PremiumPacksSyncedEvent& PremiumPacksSynced() override;

    // Builds the header set of the next request and keeps it as the latest one; the task gives
    // the set, which the call then uses as it is. Fails (plain) without an identity token.
    virtual async::Task<HeaderMap> SetRequestHeader();

    bool useDevServer() const;
    bool isSyncingPremiumPacks() const;
    // The header set built for the latest request; empty before the first.
    HeaderMap defaultHeader() const;

    // The answer check every call makes: HttpRequestException without a 2xx answer, a plain
    // failure for a network error that still carries a 2xx status.
    static void ValidateRequestResponse(const IWebRequestWrapper& request);
    // {"id": "<id>", "quantity": <n>}
    static std::string CreditBody(const std::string& packId, std::int64_t quantity);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace game
