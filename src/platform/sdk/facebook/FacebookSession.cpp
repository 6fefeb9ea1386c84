/*
 * Holds the service address and the signed-in token in one process-wide state behind one mutex,
 * with a JSON file as the token's copy on disk. Reading the current token first brings memory in
 * line with the present data folder and then applies the expiry test; setting a token changes
 * memory first and then the file. The file work is done while the mutex is held, so two setters
 * cannot interleave their writes. Delivery of results takes a separate path through SdkCallbacks
 * and touches none of this state.
 */
#include "platform/sdk/facebook/FacebookSession.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/AtomicFile.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"
#include "platform/sdk/SdkCallbacks.h"

namespace sdk::facebook {
namespace {

constexpr const char* FOLDER = "FacebookSdk";
constexpr const char* FILE_NAME = "session.json";

struct State {
    std::mutex mutex;
    std::string serverAddress;
    std::optional<AccessToken> token;
    // The data folder the token was read from; another folder means another installation.
    std::optional<std::string> loadedFrom;
};

// Built on first use, so it does not depend on the order in which static objects of other source
// files are initialised.
State& S() {
    static State state;
    return state;
}

std::filesystem::path SessionPath(const std::string& dataFolder) {
    return std::filesystem::path(dataFolder) / FOLDER / FILE_NAME;
}

// A file that cannot be opened means no session and is passed over silently; one that lacks a
// usable token, user id or expiry gives a warning and the same empty result.
std::optional<AccessToken> ReadFile(const std::string& dataFolder) {
    std::ifstream in(SessionPath(dataFolder), std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off, broken JSON yields a discarded value, which is not an object and
    // so fails the next test.
    auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (!json.is_object() || !json.contains("accessToken") || !json["accessToken"].is_string() || !json.contains("userId") ||
        !json["userId"].is_string() || !json.contains("expires") || !json["expires"].is_number_integer()) {
        engine::Log::Warning("[FacebookSdk] the stored session is unreadable; signed out");
        return std::nullopt;
    }
    AccessToken token;
    token.tokenString = json["accessToken"].get<std::string>();
    token.userId = json["userId"].get<std::string>();
    token.expirationTime = std::chrono::system_clock::time_point(std::chrono::seconds(json["expires"].get<int64_t>()));
    // The permission lists are optional: a missing or non-array entry gives an empty list, and
    // elements that are not strings are skipped, so ["email", 5] is read as just "email".
    auto list = [&](const char* key) {
        std::vector<std::string> out;
        if (json.contains(key) && json[key].is_array()) {
            for (const auto& p : json[key]) {
                if (p.is_string()) out.push_back(p.get<std::string>());
            }
        }
        return out;
    };
    token.permissions = list("permissions");
    token.declinedPermissions = list("declinedPermissions");
    return token;
}

// Owner-only, through a temporary file and a rename.
bool WriteFile(const std::string& dataFolder, const AccessToken& token) {
    std::filesystem::path path = SessionPath(dataFolder);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return false;
    // The folder holds secrets only: tightened even when it was there already.
    ::chmod(path.parent_path().c_str(), 0700);
    // The expiry is stored in whole seconds since the epoch: 1000.7 becomes 1000, so a reloaded
    // token can expire up to a second sooner.
    nlohmann::json json = {
        {"accessToken", token.tokenString},
        {"userId", token.userId},
        {"expires", std::chrono::duration_cast<std::chrono::seconds>(token.expirationTime.time_since_epoch()).count()},
        {"permissions", token.permissions},
        {"declinedPermissions", token.declinedPermissions},
    };
    return base::WriteFileAtomically(path, json.dump(), {.ownerOnly = true}).Ok();
}

// Caller holds the lock.
void LoadIfNeeded(State& s) {
    std::string folder = engine::Application::persistentDataPath();
    if (s.loadedFrom && *s.loadedFrom == folder) return;
    // Noted before the read, so a folder without a usable file is tried once and not on each call.
    s.loadedFrom = folder;
    s.token = folder.empty() ? std::nullopt : ReadFile(folder);
}

}  // namespace

void FacebookSession::SetServiceAddress(std::string baseAddress) {
    while (!baseAddress.empty() && baseAddress.back() == '/') baseAddress.pop_back();
    std::lock_guard lock(S().mutex);
    S().serverAddress = std::move(baseAddress);
}

std::string FacebookSession::ServiceAddress() {
    std::lock_guard lock(S().mutex);
    return S().serverAddress;
}

std::optional<AccessToken> FacebookSession::CurrentAccessToken() {
    std::lock_guard lock(S().mutex);
    LoadIfNeeded(S());
    // A token whose expiry equals the present moment already counts as expired. It is only
    // withheld here; memory and file keep it.
    if (!S().token || S().token->expirationTime <= engine::Time::UtcNow()) return std::nullopt;
    return S().token;
}

bool FacebookSession::HasValidToken() { return CurrentAccessToken().has_value(); }

void FacebookSession::SetAccessToken(std::optional<AccessToken> token) {
    std::lock_guard lock(S().mutex);
    State& s = S();
    // Marks the folder as loaded, so that the next LoadIfNeeded keeps the token set here instead
    // of reading the file over it.
    s.loadedFrom = engine::Application::persistentDataPath();
    s.token = std::move(token);
    if (s.loadedFrom->empty()) return;
    if (s.token) {
        if (!WriteFile(*s.loadedFrom, *s.token)) {
            engine::Log::Warning("[FacebookSdk] could not store the session; it lasts until the app ends");
        }
    } else {
        std::error_code ec;
        std::filesystem::remove(SessionPath(*s.loadedFrom), ec);
    }
}

void FacebookSession::Deliver(std::function<void()> action) { SdkCallbacks::Post(std::move(action)); }

std::string FacebookSession::SessionFilePath() { return SessionPath(engine::Application::persistentDataPath()).string(); }

// With loadedFrom unset, the next CurrentAccessToken reads the file again, as a new launch would.
void FacebookSession::ResetForTests() {
    std::lock_guard lock(S().mutex);
    S().serverAddress.clear();
    S().token.reset();
    S().loadedFrom.reset();
}

}  // namespace sdk::facebook

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_FACEBOOKSESSION{"FacebookSession", [] { sdk::facebook::FacebookSession::ResetForTests(); }};
}  // namespace
