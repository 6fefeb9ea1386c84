/*
 * Turns one app's session into a small JSON file and back, checking everything it reads before
 * handing it out. The file name is fixed at construction, but the folder is looked up on every
 * call, so load, save and clear follow a change of the data folder. Failures come back as nullopt
 * or false with a log line that names no user and no credential. The class keeps no copy of the
 * session and takes no lock.
 */
#include "platform/sdk/firebase/FirebaseAuthSessionStore.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/base/AtomicFile.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"

namespace firebase::auth {
namespace {

constexpr const char* FOLDER = "identity";
constexpr const char* EXTENSION = ".session";

}  // namespace

FirebaseAuthSessionStore::FirebaseAuthSessionStore(const std::string& appName) : fileName_(SafeFileName(appName) + EXTENSION) {}

std::string FirebaseAuthSessionStore::SafeFileName(const std::string& appName) {
    if (appName.empty()) return "default";
    std::string out;
    out.reserve(appName.size());
    for (char c : appName) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        // Each byte is judged alone, so "my app.1" becomes "my_app_1" and a two-byte UTF-8 letter
        // becomes two underscores. Dots and slashes cannot survive, which keeps the name inside
        // the folder.
        out += plain ? c : '_';
    }
    return out;
}

std::filesystem::path FirebaseAuthSessionStore::FilePath() const {
    return std::filesystem::path(engine::Application::persistentDataPath()) / FOLDER / fileName_;
}

std::optional<StoredSession> FirebaseAuthSessionStore::Load() const {
    const auto path = FilePath();
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    // With exceptions off, broken JSON gives a discarded value, which also fails is_object, so
    // both lookups below fall back to end().
    auto json = nlohmann::json::parse(text.str(), nullptr, false);
    auto uid = json.is_object() ? json.find("uid") : json.end();
    auto refresh = json.is_object() ? json.find("refreshToken") : json.end();
    // The order matters: each iterator is compared with end() before it is dereferenced, and its
    // type is checked before get, which would throw on a mismatch. An empty uid or credential
    // counts as unreadable too.
    if (json.is_discarded() || !json.is_object() || uid == json.end() || !uid->is_string() || uid->get<std::string>().empty() ||
        refresh == json.end() || !refresh->is_string() || refresh->get<std::string>().empty()) {
        engine::Log::Warning("[FirebaseAuth] the stored session is unreadable; signed out");
        Clear();
        return std::nullopt;
    }
    // A file that was left readable by others is tightened rather than trusted as it is.
    ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
    StoredSession session;
    session.uid = uid->get<std::string>();
    session.refreshToken = refresh->get<std::string>();
    auto anonymous = json.find("isAnonymous");
    // A missing or non-boolean flag does not reject the session; it reads as false.
    session.isAnonymous = anonymous != json.end() && anonymous->is_boolean() && anonymous->get<bool>();
    return session;
}

bool FirebaseAuthSessionStore::Save(const StoredSession& session) const {
    const auto path = FilePath();
    std::error_code ec;
    // A folder that already exists is no error here; ec is set only when the folder cannot be
    // made.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        engine::Log::Error("[FirebaseAuth] cannot create the session folder");
        return false;
    }
    // The folder holds secrets only: tightened even when it was there already.
    ::chmod(path.parent_path().c_str(), S_IRWXU);
    const std::string text =
        nlohmann::json{{"uid", session.uid}, {"refreshToken", session.refreshToken}, {"isAnonymous", session.isAnonymous}}.dump();
    if (auto written = base::WriteFileAtomically(path, text, {.ownerOnly = true}); !written) {
        engine::Log::Error("[FirebaseAuth] cannot write the session file");
        return false;
    }
    return true;
}

void FirebaseAuthSessionStore::Clear() const {
    std::error_code ec;
    // The error_code overload does not throw, so clearing when no file exists is harmless.
    std::filesystem::remove(FilePath(), ec);
}

}  // namespace firebase::auth
