/*
 * Keeps the preferences in one in-memory map, guarded by one mutex and read from the JSON file on
 * first use. Getters and setters go through WithStore, which locks, loads if needed and then runs
 * the given step. Setters only change the map and raise the dirty flag; Save writes the whole map
 * out and clears the flag. Reload drops the map, so the next access reads the file again.
 */
#include "platform/engine/PlayerPrefs.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/base/AtomicFile.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"

namespace engine {
namespace {

constexpr const char* FILE_NAME = "PlayerPrefs.json";

struct Store {
    std::mutex mutex;
    bool loaded = false;
    bool dirty = false;
    std::filesystem::path path;
    std::map<std::string, nlohmann::json> values;
};

Store& TheStore() {
    static Store store;
    return store;
}

// Caller holds the lock.
void EnsureLoaded(Store& s) {
    if (s.loaded) return;
    // Set before reading, so a missing or unreadable file gives an empty store once instead of
    // being tried again at each access.
    s.loaded = true;
    s.dirty = false;
    s.values.clear();
    // Fixed until the next Reload: Save writes to this path even if the data folder changes
    // meanwhile.
    s.path = std::filesystem::path(Application::persistentDataPath()) / FILE_NAME;
    std::ifstream in(s.path, std::ios::binary);
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    // The false turns exceptions off; bad JSON comes back as a discarded value, tested below.
    auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        Log::Warning("[PlayerPrefs] the preferences file is unreadable; starting empty");
        return;
    }
    for (auto& [key, value] : json.items()) {
        // Booleans, nulls, arrays and objects are skipped, so the next save that writes drops them
        // from the file.
        if (value.is_number_integer() || value.is_number_float() || value.is_string()) s.values[key] = value;
    }
}

// The mutex is not recursive, so f must not call PlayerPrefs itself.
template <class F>
auto WithStore(F f) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    EnsureLoaded(s);
    return f(s);
}

}  // namespace

int PlayerPrefs::GetInt(const std::string& key, int defaultValue) {
    return WithStore([&](Store& s) {
        auto it = s.values.find(key);
        return it != s.values.end() && it->second.is_number_integer() ? it->second.get<int>() : defaultValue;
    });
}

void PlayerPrefs::SetInt(const std::string& key, int value) {
    WithStore([&](Store& s) {
        s.values[key] = value;
        s.dirty = true;
        return 0;
    });
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
    return WithStore([&](Store& s) {
        auto it = s.values.find(key);
        return it != s.values.end() && it->second.is_number_float() ? it->second.get<float>() : defaultValue;
    });
}

void PlayerPrefs::SetFloat(const std::string& key, float value) {
    WithStore([&](Store& s) {
        // A double holds each finite float exactly, and 2.0f is written as 2.0, so it loads as a
        // float again, not an integer.
        s.values[key] = static_cast<double>(value);
        s.dirty = true;
        return 0;
    });
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
    return WithStore([&](Store& s) {
        auto it = s.values.find(key);
        return it != s.values.end() && it->second.is_string() ? it->second.get<std::string>() : defaultValue;
    });
}

void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
    WithStore([&](Store& s) {
        s.values[key] = value;
        s.dirty = true;
        return 0;
    });
}

bool PlayerPrefs::HasKey(const std::string& key) {
    return WithStore([&](Store& s) { return s.values.count(key) > 0; });
}

void PlayerPrefs::DeleteKey(const std::string& key) {
    WithStore([&](Store& s) {
        // Deleting an absent key changes nothing and causes no write.
        if (s.values.erase(key) > 0) s.dirty = true;
        return 0;
    });
}

void PlayerPrefs::DeleteAll() {
    WithStore([&](Store& s) {
        if (!s.values.empty()) s.dirty = true;
        s.values.clear();
        return 0;
    });
}

void PlayerPrefs::Save() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    if (!s.loaded || !s.dirty) return;
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, value] : s.values) json[key] = value;
    std::error_code ec;
    // The error code is not checked here; if the folder is missing, the write below fails and is
    // logged.
    std::filesystem::create_directories(s.path.parent_path(), ec);
    if (auto written = base::WriteFileAtomically(s.path, json.dump(2), {.ownerOnly = true}); written) {
        // Cleared only on success, so after a failure the next Save tries again.
        s.dirty = false;
    } else {
        Log::Error("[PlayerPrefs] could not save the preferences: " + written.Error());
    }
}

std::filesystem::path PlayerPrefs::FilePath() { return std::filesystem::path(Application::persistentDataPath()) / FILE_NAME; }

// Locks directly, as WithStore would load the file first.
void PlayerPrefs::Reload() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.loaded = false;
    s.dirty = false;
    s.values.clear();
}

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_PLAYERPREFS{"PlayerPrefs", [] { PlayerPrefs::Reload(); }};
}  // namespace

}  // namespace engine
