#pragma once
// The program-wide preference store. Instance is replaceable (tests, other back-ends) and is a
// KLDBPlayerPrefs over the framework database until replaced.

#include <memory>
#include <string>
#include <vector>

#include "data/IPlayerPrefs.h"

namespace kl {

class KLPlayerPrefs {
public:
    // Main thread only, like every store operation.
    static IPlayerPrefs& Instance();
    static std::shared_ptr<IPlayerPrefs> SharedInstance();
    // Null puts back the database store.
    static void SetInstance(std::shared_ptr<IPlayerPrefs> prefs);

    template <class T>
    static void Set(const std::string& id, const T& value) {
        Instance().Set(id, value);
    }
    static void Set(const std::string& id, const char* value) { Instance().Set(id, value); }
    template <class T>
    static T Get(const std::string& id, const T& defaultValue) {
        return Instance().Get(id, defaultValue);
    }
    static std::string Get(const std::string& id, const char* defaultValue) { return Instance().Get(id, defaultValue); }
    static void DeleteValue(const std::string& id) { Instance().DeleteValue(id); }
    static bool HasKey(const std::string& id) { return Instance().HasKey(id); }
    static std::vector<KLUserPrefs> GetAllUserPrefs() { return Instance().GetAllUserPrefs(); }
};

}  // namespace kl
