/*
 * Drives the database components through a headless engine and checks how a component's life
 * governs its file: it opens when the component is added, and closes when the object is destroyed
 * or the component disposed. One part uses a small game database of its own, the other the
 * library's shared instance with the preferences and the object serializer on top. Whether a file
 * is really closed is read from the process's descriptor table instead of being asked of the
 * component.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "DataTestSupport.h"
#include "data/KLDataKeys.h"
#include "data/KLDatabase.h"
#include "data/KLObjectSerializer.h"
#include "data/KLPlayerPrefs.h"
#include "data/LibraryDatabase.h"
#include "platform/engine/Application.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

namespace {

namespace fs = std::filesystem;
using data_test::Sticker;
using engine::testing::HeadlessEngine;

// A game database as the game writes one.
class StickerDatabase : public kl::KLDatabase {
public:
    std::string DatabaseName() const override { return "GameDB"; }
    int creations = 0;
    bool lastOpenWasNew = false;

protected:
    // Runs on each open, also for a file that already exists, so the table creation must tolerate
    // an existing table. It notes IsNewDatabase at that moment, which lets the tests tell a fresh
    // file from a found one.
    void CreateDB() override {
        ++creations;
        lastOpenWasNew = IsNewDatabase();
        CreateTable<Sticker>();
    }
};

// Whether this process holds a descriptor open on the file.
bool ProcessHasOpen(const fs::path& file) {
    // Linux lists each open descriptor here as a symbolic link to its file.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        fs::path target = fs::read_symlink(entry.path(), ec);
        // A descriptor whose link cannot be read is skipped. The links hold resolved paths, so the
        // expected path is resolved as well; the weak form also accepts a file that does not
        // exist.
        if (!ec && target == fs::weakly_canonical(file)) return true;
    }
    return false;
}

TEST(KLDatabaseComponent, OpensWhenItWakesAndClosesAtOnceWhenDestroyed) {
    HeadlessEngine h;
    auto* go = engine::GameObject::Create("Database");
    // Adding the component wakes it, so the file is already open on the next line, without a frame
    // step.
    auto* db = go->AddComponent<StickerDatabase>();
    const fs::path file = h.dataFolder() / "GameDB.db";
    EXPECT_EQ(db->DBPath(), file.string());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(db->lastOpenWasNew);
    EXPECT_TRUE(db->InsertData(Sticker{1, 2, false}));
    EXPECT_EQ(db->GetTable<Sticker>(), (std::vector<Sticker>{{1, 2, false}}));
    EXPECT_TRUE(ProcessHasOpen(file));
    engine::DestroyImmediate(go);
    EXPECT_FALSE(ProcessHasOpen(file));

    // A later component on the same file finds the rows and creates nothing new.
    auto* again = engine::GameObject::Create("Database")->AddComponent<StickerDatabase>();
    EXPECT_FALSE(again->lastOpenWasNew);
    // The counter belongs to the new component: 1 means that its table setup ran for the existing
    // file as well.
    EXPECT_EQ(again->creations, 1);
    EXPECT_EQ(again->GetTable<Sticker>().size(), 1u);
}

// Destroy only marks the object. The connection stays open until the frame ends in Step, so code
// that needs the file closed at once has to use DestroyImmediate.
TEST(KLDatabaseComponent, DeferredDestroyClosesAtTheEndOfTheFrame) {
    HeadlessEngine h;
    auto* go = engine::GameObject::Create("Database");
    go->AddComponent<StickerDatabase>();
    engine::Destroy(go);
    EXPECT_TRUE(ProcessHasOpen(h.dataFolder() / "GameDB.db"));
    h.Step();
    EXPECT_FALSE(ProcessHasOpen(h.dataFolder() / "GameDB.db"));
}

TEST(KLDatabaseComponent, ExistingFileWithoutTablesGetsThem) {
    HeadlessEngine h;
    // A zero-byte file exists, so it does not count as new, yet it holds no tables; the setup must
    // still run.
    data_test::WriteFile(h.dataFolder() / "GameDB.db", "");
    auto* db = engine::GameObject::Create("Database")->AddComponent<StickerDatabase>();
    EXPECT_FALSE(db->lastOpenWasNew);
    EXPECT_NO_THROW(db->GetTable<Sticker>());
}

TEST(KLDatabaseComponent, FileThatIsNotADatabaseIsReplacedAndLoggedForTheComponent) {
    HeadlessEngine h;
    data_test::WriteFile(h.dataFolder() / "GameDB.db", std::string(2048, '#'));
    engine::LogCapture log;
    auto* db = engine::GameObject::Create("Database")->AddComponent<StickerDatabase>();
    // The tag is the component's class name, while the text after it uses the database name.
    EXPECT_TRUE(log.Contains("[StickerDatabase] DB GameDB file"));
    EXPECT_TRUE(db->lastOpenWasNew);
    EXPECT_TRUE(fs::exists(h.dataFolder() / "GameDB.db.damaged-1"));
    EXPECT_TRUE(db->InsertData(Sticker{3, 1, true}));
}

// The capture starts after the first Dispose, so the warning can only come from the second. A
// disposed component also refuses writes instead of opening the file again.
TEST(KLDatabaseComponent, DisposeTwiceWarns) {
    HeadlessEngine h;
    auto* db = engine::GameObject::Create("Database")->AddComponent<StickerDatabase>();
    db->Dispose();
    engine::LogCapture log;
    db->Dispose();
    EXPECT_TRUE(log.Contains("[StickerDatabase] Cant close a null connection with: " + db->DBPath()));
    EXPECT_FALSE(db->InsertData(Sticker{1, 1, false}));
}

TEST(LibraryDatabaseComponent, FirstUseCreatesTheFileAndLaterLaunchesOpenIt) {
    fs::path folder;
    {
        HeadlessEngine h(HeadlessEngine::Options{.temporaryDataFolder = true});
        folder = h.dataFolder();
        engine::LogCapture log;
        kl::LibraryDatabase& db = kl::LibraryDatabase::Instance();
        EXPECT_EQ(db.gameObject()->name(), "LibraryDatabase");
        EXPECT_EQ(db.DBPath(), (folder / "KLDatabase.db").string());
        EXPECT_EQ(&kl::LibraryDatabase::Instance(), &db);
        // Instance has been called twice by now, but the creation is logged once.
        EXPECT_EQ(log.Count("[LibraryDatabase] Created LibraryDatabase successfully!"), 1);
        EXPECT_TRUE(db.Store().HasTable<kl::KLUserPrefs>());
        EXPECT_TRUE(db.Store().HasTable<kl::KLObjectToDisk>());

        kl::KLPlayerPrefs::Set(kl::KLDataKeys::CURRENT_SAVE_ID, "save-1");
        kl::KLObjectSerializer::Instance().SerializeAndSave(kl::KLDataKeys::PRODUCT_COUNT,
                                                            std::map<std::string, int>{{"premium", 2}});

        // A reset destroys the object; the next use opens the same file again.
        engine::Destroy(db.gameObject());
        h.Step();
        EXPECT_FALSE(ProcessHasOpen(folder / "KLDatabase.db"));
        EXPECT_EQ(kl::KLPlayerPrefs::Get(kl::KLDataKeys::CURRENT_SAVE_ID, ""), "save-1");
        // Still 1 although a new object was made: the message marks the creation of the database,
        // not of each component that opens it.
        EXPECT_EQ(log.Count("Created LibraryDatabase successfully!"), 1);
        // Closes the connection first, so that the copied folder holds a finished file.
        engine::DestroyImmediate(kl::LibraryDatabase::Instance().gameObject());
        fs::copy(folder, folder.string() + "-kept", fs::copy_options::recursive);
    }
    // Another launch on the same folder.
    const fs::path kept = folder.string() + "-kept";
    {
        HeadlessEngine h(HeadlessEngine::Options{.temporaryDataFolder = false});
        // Must come before the first use of the serializer below, which opens the database under
        // the current data path.
        engine::Application::SetPersistentDataPath(kept.string());
        engine::LogCapture log;
        EXPECT_EQ(
            (kl::KLObjectSerializer::Instance().LoadAndDeserialize<std::map<std::string, int>>(kl::KLDataKeys::PRODUCT_COUNT)),
            (std::map<std::string, int>{{"premium", 2}}));
        EXPECT_FALSE(log.Contains("Created"));
        // Releases the file before the copied folder is deleted.
        engine::DestroyImmediate(kl::LibraryDatabase::Instance().gameObject());
    }
    fs::remove_all(kept);
}

TEST(LibraryDatabaseComponent, HandsItsObjectToTheKeeper) {
    HeadlessEngine h;
    engine::GameObject* kept = nullptr;
    // The keeper has to be installed before the first Instance call, which creates the object and
    // hands it over. It is removed afterwards because it refers to a local variable of this test.
    kl::LibraryDatabase::SetKeepAcrossScenes([&](engine::GameObject* object) { kept = object; });
    kl::LibraryDatabase& db = kl::LibraryDatabase::Instance();
    kl::LibraryDatabase::SetKeepAcrossScenes(nullptr);
    EXPECT_EQ(kept, db.gameObject());
    engine::DestroyImmediate(db.gameObject());
}

}  // namespace
