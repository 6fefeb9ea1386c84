#pragma once
// The engine's own key-value store: a JSON file, "PlayerPrefs.json", in the persistent data
// folder. Values keep their kind (int, float, text); a get of another kind gives the default.
// Changes stay in memory until Save, which the engine also calls when the application pauses
// and when it quits; Save writes a temporary file and renames it over the old one.
// Thread-safe (one lock).

#include <filesystem>
#include <string>

namespace engine {

class PlayerPrefs {
public:
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetInt(const std::string& key, int value);
    static float GetFloat(const std::string& key, float defaultValue = 0);
    static void SetFloat(const std::string& key, float value);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetString(const std::string& key, const std::string& value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Writes the file when something changed since the last save.
    static void Save();

    static std::filesystem::path FilePath();
    // Forgets the values in memory (unsaved changes too); the next use reads the file again,
    // from the persistent data folder of that moment. Tests that change the folder.
    static void Reload();
};

}  // namespace engine
