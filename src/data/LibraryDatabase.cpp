/*
 * Creates and hands out the single live database component. Instance makes a scene object on
 * demand, and Awake records the component in a process-wide reference that Instance then reads
 * back. CreateDB makes the two tables.
 */
#include "data/LibraryDatabase.h"

#include "frame/Extensions.h"
#include "platform/engine/GameObject.h"

namespace kl {
namespace {

engine::Ref<LibraryDatabase>& Current() {
    static engine::Ref<LibraryDatabase> current;
    return current;
}

std::function<void(engine::GameObject*)>& KeepAcrossScenes() {
    static std::function<void(engine::GameObject*)> keep;
    return keep;
}

}  // namespace

LibraryDatabase& LibraryDatabase::Instance() {
    // A reference to the static slot, not a copy: the final return needs Awake to have filled that
    // slot while the component was being added.
    engine::Ref<LibraryDatabase>& current = Current();
    if (current) return *current;
    engine::GameObject* object = engine::GameObject::Create(OBJECT_NAME);
    object->AddComponent<LibraryDatabase>();
    if (KeepAcrossScenes()) {
        KeepAcrossScenes()(object);
    } else {
        engine::DontDestroyOnLoad(object);
    }
    return *current;
}

void LibraryDatabase::SetKeepAcrossScenes(std::function<void(engine::GameObject*)> keep) { KeepAcrossScenes() = std::move(keep); }

void LibraryDatabase::Awake() {
    KLDatabase::Awake();
    // Set after the base Awake, so a throw there leaves the slot as it was.
    Current() = this;
}

void LibraryDatabase::CreateDB() {
    CreateTable<KLUserPrefs>();
    CreateTable<KLObjectToDisk>();
    if (IsNewDatabase()) Extensions::Log(*this, "Created LibraryDatabase successfully!");
}

KLSqliteDatabase& LibraryDatabaseStore() { return LibraryDatabase::Instance().Store(); }

}  // namespace kl
