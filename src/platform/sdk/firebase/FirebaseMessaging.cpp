/*
 * Makes, keeps and hands out one random push token per data folder, and passes token and message
 * events to subscribers. All state sits in one process-wide State; its mutex guards the token and
 * the folder it came from, while the events are raised without it. GetTokenAsync and RotateToken
 * both go through CurrentToken, which reloads on a folder change and writes a new token to disk
 * before returning it. Results and events are delivered by jobs on the shared worker pool.
 */
#include "platform/sdk/firebase/FirebaseMessaging.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>

#include "platform/async/WorkerPool.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/ResetRegistry.h"
#include "platform/base/StringUtils.h"
#include "platform/engine/Application.h"

namespace firebase::messaging {
namespace {

constexpr const char* TOKEN_FILE = "firebase/messaging_token";
// Each byte becomes two hex digits, so a token is the 8-character prefix plus 64 digits, 72
// characters in all.
constexpr int TOKEN_BYTES = 32;

struct State {
    std::mutex mutex;
    // The folder the token was read for; nullopt until the first use and after a reset, which
    // forces a read from disk.
    std::optional<std::string> loadedFrom;
    std::string token;
    async::Event<const TokenReceivedEventArgs&> tokenReceived;
    async::Event<const MessageReceivedEventArgs&> messageReceived;
};

State& S() {
    static State state;
    return state;
}

std::string NewToken() {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::random_device source;
    std::string token = "kl-push:";
    for (int i = 0; i < TOKEN_BYTES; ++i) {
        unsigned byte = source() & 0xFFu;
        // High half first: a byte of 0xA7 is written as "a7".
        token += DIGITS[byte >> 4];
        token += DIGITS[byte & 0xFu];
    }
    return token;
}

std::filesystem::path TokenPath(const std::string& folder) { return std::filesystem::path(folder) / TOKEN_FILE; }

// Caller holds the lock. The token of the current data folder; made and stored when missing.
std::string CurrentToken(State& s, bool renew) {
    std::string folder = engine::Application::persistentDataPath();
    if (folder.empty()) throw std::runtime_error("No persistent data folder to keep the messaging token in.");
    // The cached token is dropped before reading, so a folder without a token file gets a token of
    // its own instead of inheriting the previous folder's.
    if (!s.loadedFrom || *s.loadedFrom != folder) {
        s.loadedFrom = folder;
        s.token.clear();
        std::ifstream in(TokenPath(folder));
        std::string stored;
        if (in && std::getline(in, stored)) s.token = std::string(base::Trim(stored));
    }
    // A blank file leaves the token empty after trimming and is treated like a missing one.
    if (s.token.empty() || renew) {
        s.token = NewToken();
        auto written = base::WriteFileAtomically(TokenPath(folder), s.token, {.ownerOnly = true, .createFolders = true});
        // GetTokenAsync turns this exception into a faulted task; RotateToken lets it reach its
        // caller, and then no event is raised.
        if (!written) throw std::runtime_error("The messaging token could not be stored: " + written.Error());
    }
    return s.token;
}

}  // namespace

async::Event<const TokenReceivedEventArgs&>& FirebaseMessaging::TokenReceived() { return S().tokenReceived; }
async::Event<const MessageReceivedEventArgs&>& FirebaseMessaging::MessageReceived() { return S().messageReceived; }

sdk::SdkCallLog& FirebaseMessaging::CallLog() {
    static sdk::SdkCallLog log("firebase:messaging");
    return log;
}

async::SdkTask<std::string> FirebaseMessaging::GetTokenAsync() {
    CallLog().Record("GetTokenAsync");
    async::SdkTaskCompletionSource<std::string> source;
    async::WorkerPool::Shared().Post([source] {
        try {
            // Held through the file work as well, so two first requests running at once agree on
            // one token instead of each making its own.
            std::lock_guard lock(S().mutex);
            source.TrySetResult(CurrentToken(S(), false));
        } catch (...) {
            source.TrySetException(std::current_exception());
        }
    });
    return source.Task();
}

void FirebaseMessaging::RotateToken() {
    std::string token;
    {
        std::lock_guard lock(S().mutex);
        token = CurrentToken(S(), true);
    }
    // Posted after the lock is released, with its own copy of the token, so a later rotation
    // cannot change what this event reports.
    async::WorkerPool::Shared().Post([token] { S().tokenReceived.Raise(TokenReceivedEventArgs{token}); });
}

void FirebaseMessaging::DeliverMessage(std::map<std::string, std::string> data) {
    async::WorkerPool::Shared().Post([data = std::move(data)] { S().messageReceived.Raise(MessageReceivedEventArgs{data}); });
}

std::string FirebaseMessaging::StoredToken() {
    // Reads the disk directly, bypassing the token in memory, and creates nothing when the file is
    // missing.
    std::ifstream in(TokenPath(engine::Application::persistentDataPath()));
    std::string stored;
    if (in) std::getline(in, stored);
    return std::string(base::Trim(stored));
}

void FirebaseMessaging::ResetForTests() {
    {
        std::lock_guard lock(S().mutex);
        S().loadedFrom.reset();
        S().token.clear();
    }
    S().tokenReceived.Clear();
    S().messageReceived.Clear();
    CallLog().Clear();
}

}  // namespace firebase::messaging

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_FIREBASEMESSAGING{"FirebaseMessaging",
                                                      [] { firebase::messaging::FirebaseMessaging::ResetForTests(); }};
}  // namespace
