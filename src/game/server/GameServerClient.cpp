/*
 * Sends the inventory calls to the game server and moves bought packs from the outbox to the
 * server. Each call chains coroutines: the headers are built first, then Get or Post sends the
 * request and checks the answer, then a Run coroutine parses it or drops it. A failure at one
 * stage passes through the later ones to the caller's task. The coroutines hold the shared State
 * instead of the client, which lets them finish after the client is destroyed. The sync alone also
 * keeps its task in State, so that overlapping calls can join it.
 */
#include "game/server/GameServerClient.h"

#include <cmath>
#include <mutex>

#include <nlohmann/json.hpp>

#include "accounts/IAuthProvider.h"
#include "accounts/IKLLogin.h"
#include "frame/BuildConfig.h"
#include "frame/ConditionalAwaiter.h"
#include "frame/KLDebug.h"
#include "game/server/Credits.h"
#include "game/server/HttpRequestException.h"
#include "hub/KLApp.h"
#include "platform/engine/Application.h"

namespace game {

// Everything a running call may need once the client is gone; a coroutine here must take this by
// shared pointer and not reach for the client.
struct GameServerClient::State {
    bool useDevServer = false;
    GameServerClient::Timeouts timeouts;
    std::shared_ptr<IPremiumPacksOutbox> outbox;
    HeaderMap defaultHeader;
    bool isSyncingPremiumPacks = false;
    // The task handed to callers who ask for a sync while one runs.
    async::Task<void> runningSync;
    bool outboxMissingLogged = false;
    PremiumPacksSyncedEvent premiumPacksSynced;
};

namespace {

using HeaderMap = GameServerClient::HeaderMap;

// One call's header set. The token answers fill it from any thread, under its lock, header
// first and ready mark second.
struct RequestHeader {
    std::mutex mutex;
    HeaderMap defaultHeader = kl::WebRequests::baseHeader();
    bool gameIdInitialized = false;
    bool crossAppIdInitialized = false;
    std::optional<std::string> failure;

    // A failure also counts as ready, so the poll ends at once instead of waiting for a second
    // token that can no longer help.
    bool IsReady() {
        std::lock_guard lock(mutex);
        return failure.has_value() || (gameIdInitialized && crossAppIdInitialized);
    }

    // Serves both token answers; the member pointer says which ready mark to set. A success with
    // an empty token is treated as a failure, and the first failure is the one the call reports,
    // though each is logged.
    void Answer(const kl::KLAuthResult& result, const char* header, const char* errorText, bool RequestHeader::*ready) {
        std::lock_guard lock(mutex);
        if (result.Success && !result.Token.empty()) {
            defaultHeader[header] = result.Token;
            this->*ready = true;
            return;
        }
        const std::string message = errorText + result.Message;
        kl::KLDebug::LogError(message);
        if (!failure) failure = message;
    }
};

async::Task<HeaderMap> GetHeader() {
    auto header = std::make_shared<RequestHeader>();
    // Written without the lock because no token answer can be running yet.
    header->defaultHeader[GameServerClient::GAME_VERSION_HEADER] = engine::Application::version();
    kl::IAuthProvider* auth = kl::KLApp::Auth();
    if (auth == nullptr) throw std::runtime_error("No sign-in module: the request is not sent");
    auth->GetGameIdToken(
        [header](const kl::KLAuthResult& result) {
            header->Answer(result, GameServerClient::GAME_TOKEN_HEADER,
                           "Error getting the game user token. Error: ", &RequestHeader::gameIdInitialized);
        },
        kl::Providers::Firebase);
    // Without a social sign-in the cross-app token is not required, so its mark is set by hand;
    // otherwise the poll would never end. The lock is needed because the game token's answer may
    // already be running on another thread.
    kl::IKLLogin* login = kl::KLApp::Login();
    if (login != nullptr && login->IsLoggedIntoSocial()) {
        auth->GetCrossAppIdToken(
            [header](const kl::KLAuthResult& result) {
                header->Answer(result, GameServerClient::CROSS_APP_TOKEN_HEADER,
                               "Error getting the crossApp user token. Error: ", &RequestHeader::crossAppIdInitialized);
            },
            kl::Providers::Facebook);
    } else {
        std::lock_guard lock(header->mutex);
        header->crossAppIdInitialized = true;
    }
    // Named: g++ 12 destroys a temporary awaited this way twice, and with it the captured set.
    kl::ConditionalAwaiter ready([header] { return header->IsReady(); }, GameServerClient::HEADER_POLL_MS);
    co_await ready;
    // After a failure the other token answer can still arrive and write to the map, so the error
    // and the copy are read under the lock.
    std::lock_guard lock(header->mutex);
    if (header->failure) throw std::runtime_error(*header->failure);
    co_return header->defaultHeader;
}

// With overlapping calls the kept set is that of whichever finished last; each call sends the copy
// its own task returned.
async::Task<HeaderMap> BuildAndKeep(std::shared_ptr<GameServerClient::State> state) {
    HeaderMap headers = co_await GetHeader();
    state->defaultHeader = headers;
    co_return headers;
}

// State, headers and path are taken by value, since the coroutine suspends and references to the
// caller's variables could dangle.
async::Task<std::shared_ptr<IWebRequestWrapper>> Get(std::shared_ptr<GameServerClient::State> state,
                                                     async::Task<HeaderMap> headers, std::string path) {
    // The request is created after this wait, so a header failure leaves nothing sent.
    HeaderMap built = co_await headers;
    std::shared_ptr<IWebRequestWrapper> request =
        WebRequestWrapper::GetRequestKLServer(path, built, nullptr, state->useDevServer, state->timeouts.getSeconds);
    co_await request->GetAwaiter();
    GameServerClient::ValidateRequestResponse(*request);
    co_return request;
}

async::Task<std::shared_ptr<IWebRequestWrapper>> Post(std::shared_ptr<GameServerClient::State> state,
                                                      async::Task<HeaderMap> headers, std::string path, std::string body) {
    HeaderMap built = co_await headers;
    std::shared_ptr<IWebRequestWrapper> request =
        WebRequestWrapper::PostRequestKLServer(path, body, built, nullptr, state->useDevServer, state->timeouts.postSeconds);
    co_await request->GetAwaiter();
    GameServerClient::ValidateRequestResponse(*request);
    co_return request;
}

template <class T>
T ParsedOrThrow(base::Result<T> parsed, const char* what) {
    // The parser's reason is kept in the message, for example "Unreadable inventory answer: the
    // answer is not JSON".
    if (!parsed) throw InventoryParseException(std::string("Unreadable ") + what + " answer: " + parsed.Error());
    return std::move(*parsed);
}

async::Task<std::vector<InventoryObject>> DownloadRun(async::Task<std::shared_ptr<IWebRequestWrapper>> call) {
    std::shared_ptr<IWebRequestWrapper> request = co_await call;
    co_return ParsedOrThrow(ParseFullInventory(request->GetResponseText()), "inventory");
}

async::Task<std::vector<InventoryItem>> ItemsRun(async::Task<std::shared_ptr<IWebRequestWrapper>> call) {
    std::shared_ptr<IWebRequestWrapper> request = co_await call;
    co_return ParsedOrThrow(ParseInventoryItems(request->GetResponseText()), "open-pack");
}

async::Task<FreePack> FreePackRun(async::Task<std::shared_ptr<IWebRequestWrapper>> call) {
    std::shared_ptr<IWebRequestWrapper> request = co_await call;
    co_return ParsedOrThrow(ParseFreePack(request->GetResponseText()), "free-pack");
}

// For calls whose answer body is not used: the response is dropped, but a failure of the call
// still reaches the caller.
async::Task<void> AcceptedRun(async::Task<std::shared_ptr<IWebRequestWrapper>> call) { co_await call; }

async::Task<void> SyncRun(std::shared_ptr<GameServerClient::State> state, async::Task<std::shared_ptr<IWebRequestWrapper>> call,
                          std::int64_t quantity) {
    // A failed call clears the mark and leaves the outbox untouched, so the same packs are sent by
    // a later sync.
    try {
        co_await call;
    } catch (...) {
        state->isSyncingPremiumPacks = false;
        throw;
    }
    // Only what was sent leaves the outbox; packs added meanwhile wait for the next sync.
    base::Status taken = state->outbox->Take(static_cast<double>(quantity));
    // The server has already accepted the packs at this point, so a failed Take is logged and does
    // not fail the task; the event is raised either way.
    if (!taken)
        kl::KLDebug::LogError("[GameServerClient] The server credited premium packs the outbox still holds: " + taken.Error());
    // Cleared before the event, so a listener that asks for a sync starts a new one instead of
    // joining this one.
    state->isSyncingPremiumPacks = false;
    state->premiumPacksSynced.Raise(static_cast<std::int32_t>(quantity));
}

}  // namespace

GameServerClient::GameServerClient() : GameServerClient(WalletOutbox()) {}

GameServerClient::GameServerClient(std::shared_ptr<IPremiumPacksOutbox> outbox)
    : GameServerClient(std::move(outbox), Timeouts{}) {}

GameServerClient::GameServerClient(std::shared_ptr<IPremiumPacksOutbox> outbox, Timeouts timeouts)
    : state_(std::make_shared<State>()) {
    state_->timeouts = timeouts;
    const auto config = kl::BuildConfig::TryGet();
    // Without a build configuration the flag is false. A null outbox is replaced by the wallet's
    // below, so later code uses it without a check.
    state_->useDevServer = config && config->IsServerDevEnvironment();
    state_->outbox = outbox ? std::move(outbox) : WalletOutbox();
}

bool GameServerClient::useDevServer() const { return state_->useDevServer; }
bool GameServerClient::isSyncingPremiumPacks() const { return state_->isSyncingPremiumPacks; }
GameServerClient::HeaderMap GameServerClient::defaultHeader() const { return state_->defaultHeader; }
PremiumPacksSyncedEvent& GameServerClient::PremiumPacksSynced() { return state_->premiumPacksSynced; }

async::Task<GameServerClient::HeaderMap> GameServerClient::SetRequestHeader() { return BuildAndKeep(state_); }

// The status is looked at only when the request reports an error. A 2xx status then needs a plain
// exception, because HttpRequestException refuses such a status: an error with 404 becomes
// HttpRequestException(404), one with 200 a runtime_error.
void GameServerClient::ValidateRequestResponse(const IWebRequestWrapper& request) {
    if (!request.HasError()) return;
    const std::int64_t status = request.responseCode();
    if (status >= 200 && status <= 299) {
        throw std::runtime_error("The request failed without an answer although its status is " + std::to_string(status) + ": " +
                                 request.error());
    }
    throw HttpRequestException(status);
}

std::string GameServerClient::CreditBody(const std::string& packId, std::int64_t quantity) {
    // The JSON library quotes and escapes the id, so a quote mark inside it cannot break the body.
    // "Premium" and 3 give {"id": "Premium", "quantity": 3}.
    return "{\"id\": " + nlohmann::json(packId).dump() + ", \"quantity\": " + std::to_string(quantity) + "}";
}

// This and the calls below are plain functions, not coroutines: they read the client's members
// before returning and pass state_ on by value.
async::Task<std::vector<InventoryObject>> GameServerClient::DownloadFullDatabase() {
    return DownloadRun(Get(state_, SetRequestHeader(), GET_FULL_DATABASE_PATH));
}

async::Task<FreePack> GameServerClient::FreePacks() { return FreePackRun(Get(state_, SetRequestHeader(), GET_FREE_PACK_STATUS)); }

async::Task<std::vector<InventoryItem>> GameServerClient::OpenPack(std::string packId) {
    return ItemsRun(Post(state_, SetRequestHeader(), kl::WebRequests::FormatPath(OPEN_PACK, packId), "{}"));
}

// Goes through the virtual OpenPack, so an override of that also handles the free pack.
async::Task<std::vector<InventoryItem>> GameServerClient::OpenFreePack() { return OpenPack(StickerPackNames::FREE_PACK); }

async::Task<void> GameServerClient::GlueSticker(std::int32_t stickerId) {
    return AcceptedRun(
        Post(state_, SetRequestHeader(), kl::WebRequests::FormatPath(GLUE_STICKER_PATH_FORMATTER, stickerId), "{}"));
}

// Decides between joining the running sync, finishing at once with nothing to send, and starting a
// new one. A missing outbox is a completed task and not an error, with one warning per client.
async::Task<void> GameServerClient::SyncPremiumPacksWithServer() {
    // A sync asked for while one runs shares its outcome.
    if (state_->isSyncingPremiumPacks && state_->runningSync.IsValid() && !state_->runningSync.IsCompleted()) {
        return state_->runningSync;
    }
    base::Result<double> balance = state_->outbox->Balance();
    if (!balance) {
        // Without the outbox there is nothing waiting to be credited.
        if (!state_->outboxMissingLogged) {
            state_->outboxMissingLogged = true;
            kl::KLDebug::LogWarning("[GameServerClient] No premium packs to sync: " + balance.Error());
        }
        return async::CompletedTask();
    }
    // Whole packs only: a fraction stays in the outbox.
    const double whole = std::floor(*balance);
    // Written as a negation so that NaN also ends here, as do zero, negative amounts and anything
    // below one pack. A balance of 2.7 sends 2, and SyncRun later takes those 2 and leaves 0.7.
    if (!(whole >= 1)) return async::CompletedTask();
    const auto quantity = static_cast<std::int64_t>(whole);
    // Set before the coroutine is created, since SyncRun clears it at its end; set afterwards, it
    // could stay true after a sync that finished inside the call.
    state_->isSyncingPremiumPacks = true;
    state_->runningSync = SyncRun(
        state_, Post(state_, SetRequestHeader(), CREDIT_STICKER_PACK, CreditBody(StickerPackNames::PREMIUM_PACK, quantity)),
        quantity);
    return state_->runningSync;
}

}  // namespace game
