#pragma once
// The framework's own database, "KLDatabase.db": the preference table KLUserPrefs and the object
// table KLObjectToDisk. One object of it lives at a time, made on first use.

#include <functional>
#include <optional>
#include <string>

#include "data/KLDatabase.h"
#include "data/KLObjectToDisk.h"

namespace engine {
class GameObject;
}

namespace kl {

class LibraryDatabase : public KLDatabase {
public:
    static constexpr const char* DATABASE_NAME = "KLDatabase";
    static constexpr const char* OBJECT_NAME = "LibraryDatabase";

    // The live component; on first use, or once the previous one was destroyed, a new scene
    // object "LibraryDatabase" with this component (which opens the file as it wakes), kept
    // across scene loads so that only a reset destroys it. Main thread; needs an engine.
    static LibraryDatabase& Instance();
    // How the new object is kept across scene loads: the instance manager's record (so a reset
    // destroys it) once the frame hands it over; the engine's own keep until then.
    static void SetKeepAcrossScenes(std::function<void(engine::GameObject*)> keep);

    std::string DatabaseName() const override { return DATABASE_NAME; }
    void Awake() override;

    // False when the table is missing; else whether a row has exactly this id.
    template <class T>
    bool HasKey(const std::string& id) {
        return Store().HasKey<T>(id);
    }
    template <class T>
    std::optional<T> LoadById(const std::string& id) {
        return Store().LoadById<T>(id);
    }
    // Warns and changes nothing when the table or the row is missing.
    template <class T>
    void DeleteValue(const std::string& id) {
        Store().DeleteValue<T>(id);
    }

protected:
    void CreateDB() override;
};

// The framework database's store (LibraryDatabase::Instance), for the preference and object stores.
KLSqliteDatabase& LibraryDatabaseStore();

}  // namespace kl
