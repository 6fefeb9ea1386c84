/*
 * Exercises making, encoding, storing and restoring save archives on real files, with a headless
 * engine standing in for the running game. An archive is created after modules have been told to
 * persist, passes through the encoder as bytes, and on restore replaces the files it names between
 * a "restoring" and a "restored" event. The fixture records those events and closes the framework
 * database in the first one, as the hub does. The last part forks child processes and kills them
 * at successive crash points, to show that a save or restore leaves either the old state or the
 * new one.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "data/KLDataKeys.h"
#include "data/KLLocalSave.h"
#include "data/KLPlayerPrefs.h"
#include "data/KLSaveArchive.h"
#include "data/LibraryDatabase.h"
#include "data/SaveFileBuilder.h"
#include "data/SaveFileEncoder.h"
#include "data/SaveFileRestorer.h"
#include "frame/ArgumentException.h"
#include "frame/InvalidOperationException.h"
#include "platform/engine/Application.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

namespace {

namespace fs = std::filesystem;
using engine::testing::HeadlessEngine;
using kl::KLPlayerPrefs;

// The game's answers, as the sticker game gives them: the framework database is its one file.
struct GameSaves : kl::IGameSaveManager {
    std::vector<std::string> paths;
    std::string information = "[ a, 1 ]\n";
    std::string GetGameInformation() override { return information; }
    std::vector<std::string> GetFilesPathsToSave() override { return paths; }
    async::Promise<kl::CloudSaveConflictResult> ResolveSaveConflict(const kl::ISaveFileHeader&,
                                                                    const kl::ISaveFileHeader&) override {
        return async::Promise<kl::CloudSaveConflictResult>();
    }
};

// Targets that a new archive is stamped with and that compatibility is checked against. Tests keep
// the shared pointer and change the numbers after the archive object has been made.
struct Versions : kl::IFixtureVersionsProvider {
    std::int32_t game = 0, framework = 1;
    std::int32_t GameFixtureVersion() override { return game; }
    std::int32_t KLFixtureVersion() override { return framework; }
};

// What the hub does around a restore: shut down (destroying the databases at once) and relaunch.
void CloseFrameworkDatabase() {
    // Looks the object up instead of asking for the instance, so the call does nothing when no
    // database exists. The destruction is immediate because the file must be closed before the
    // next step replaces or reopens it.
    if (auto* db = engine::FindObjectOfType<kl::LibraryDatabase>(true)) engine::DestroyImmediate(db->gameObject());
}

class SaveModules : public ::testing::Test {
protected:
    // Declared first because the folder and database path below come from the running engine, and
    // so that it is destroyed last.
    HeadlessEngine h;
    std::string root = h.dataFolder().string();
    std::string dbPath = kl::LibraryDatabase::Instance().DBPath();
    std::shared_ptr<GameSaves> game = std::make_shared<GameSaves>();
    std::shared_ptr<Versions> versions = std::make_shared<Versions>();
    // Counts how often an id was really made. The ids contain a slash so that the local save tests
    // can see what happens to it in a file name.
    int idsMade = 0;
    std::shared_ptr<kl::KLSaveArchive> archive =
        kl::KLSaveArchiveFactory::Create(game, versions, {dbPath}, [this] { return "device/id:" + std::to_string(++idsMade); });
    std::shared_ptr<kl::SaveFileEncoder> encoder = std::make_shared<kl::SaveFileEncoder>(root);
    std::vector<std::string> events;
    // The subscriptions follow the archive and the event list they use, so they are destroyed
    // before both. This one closes the database the way the hub's shutdown does.
    async::ScopedSubscription restoring = archive->SaveRestoring().Subscribe([this] {
        events.push_back("restoring");
        CloseFrameworkDatabase();
    });
    async::ScopedSubscription restored = archive->SaveRestored().Subscribe([this] { events.push_back("restored"); });
    // The write happens inside the event, so the archived bytes contain it only if the database is
    // packed after the event has been raised.
    async::ScopedSubscription starting = archive->ArchiveStarting().Subscribe([this] {
        events.push_back("starting");
        KLPlayerPrefs::Set("persisted", true);  // a module writing its state
    });

    // The database is named twice on purpose, here by the game and again in the list given to the
    // factory. An archive must still hold it once.
    SaveModules() { game->paths = {dbPath}; }
    // This body runs before any member is destroyed, so the engine is still there when the
    // database object is removed.
    ~SaveModules() override { CloseFrameworkDatabase(); }

    // Sends a new save through the encoder and back, so a restore works from decoded bytes as it
    // would with a stored archive. Creating the save raises "starting", which is why callers clear
    // the event list afterwards.
    kl::SaveFile EncodedAndDecoded() {
        kl::SaveFile save = archive->CreateSave();
        kl::SaveFileBytes bytes = encoder->Encode(save);
        return encoder->Decode(bytes);
    }
};

// The second archive object has a different id maker and a reopened database. It must still answer
// "device/id:1", which it can only have read from the stored preferences.
TEST_F(SaveModules, SaveIdIsMadeOnceAndKept) {
    const std::string id = archive->GetCurrentSaveId();
    EXPECT_EQ(id, "device/id:1");
    EXPECT_EQ(archive->GetCurrentSaveId(), id);
    CloseFrameworkDatabase();  // a restart of the frame
    auto another = kl::KLSaveArchiveFactory::Create(game, versions, {dbPath}, [] { return std::string("other"); });
    EXPECT_EQ(another->GetCurrentSaveId(), id);
    EXPECT_EQ(idsMade, 1);
}

TEST_F(SaveModules, DefaultSaveIdIsTheFrameworksUniqueString) {
    auto standard = kl::KLSaveArchiveFactory::Create(game, versions, {dbPath});
    const std::string id = standard->GetCurrentSaveId();
    EXPECT_GT(id.size(), 10u);
    EXPECT_EQ(standard->GetCurrentSaveId(), id);
    EXPECT_EQ(KLPlayerPrefs::Get(kl::KLDataKeys::CURRENT_SAVE_ID, ""), id);
}

// The trigger rejects the preference row, so the id cannot be stored. The second call must then
// answer from memory: a new id each time would give one player's saves different names.
TEST_F(SaveModules, SaveIdWhoseWriteFailedIsNotRemadeOnEveryCall) {
    kl::LibraryDatabase::Instance().Store().Connection().ExecuteScript(
        "CREATE TRIGGER refuse BEFORE INSERT ON \"KLUserPrefs\" BEGIN SELECT RAISE(ABORT, 'full'); END;");
    engine::LogCapture log;
    const std::string id = archive->GetCurrentSaveId();
    EXPECT_EQ(archive->GetCurrentSaveId(), id);
    EXPECT_EQ(idsMade, 1);
    EXPECT_TRUE(log.Contains("can't save"));
}

TEST_F(SaveModules, ArchiveHoldsTheDatabaseOnceAndWhatModulesPersistedFirst) {
    kl::SaveFile save = archive->CreateSave();
    EXPECT_EQ(events, std::vector<std::string>{"starting"});
    EXPECT_EQ(save.Header.FilesOrder, std::vector<std::string>{dbPath});
    EXPECT_EQ(save.Header.CloudSaveID, "device/id:1");
    EXPECT_EQ(save.Header.GameInformationText, "[ a, 1 ]\n");
    EXPECT_EQ(save.Header.LibraryFixtureVersion, 1);
    EXPECT_EQ(save.Header.UtcTimestamp.Kind(), kl::DateTimeKind::Utc);
    // The bytes are those of the database after the modules persisted.
    kl::SaveFile decoded = encoder->Decode(encoder->Encode(save));
    CloseFrameworkDatabase();
    const std::string copy = root + "/copy.db";
    // The archived bytes are opened as a separate database, where the key written by the
    // "starting" handler must be found. The first entry is the right one because this archive
    // holds a single file.
    data_test::WriteFile(copy,
                         std::string(decoded.FilesInSave.begin()->second.begin(), decoded.FilesInSave.begin()->second.end()));
    kl::KLSqliteDatabase db("KLDatabase", "Copy");
    ASSERT_TRUE(db.Open(copy));
    EXPECT_TRUE(db.HasKey<kl::KLUserPrefs>("persisted"));
}

// Counting the factory's own database path, four paths name two files. Comparison uses the normal
// form, but the first spelling is what stays: "/./KLDatabase.db" is kept as the game wrote it.
TEST_F(SaveModules, RepeatedPathsAreDroppedByTheirNormalForm) {
    game->paths = {root + "/./KLDatabase.db", root + "/notes.txt", root + "//notes.txt"};
    data_test::WriteFile(root + "/notes.txt", "n");
    EXPECT_EQ(archive->FilesToSave(), (std::vector<std::string>{root + "/./KLDatabase.db", root + "/notes.txt"}));
    EXPECT_EQ(archive->CreateSave().Header.FilesOrder.size(), 2u);
}

// While a transaction is open, the database file by itself need not hold a committed state, so
// making an archive is refused.
TEST_F(SaveModules, NoArchiveIsMadeInsideATransaction) {
    kl::LibraryDatabase::Instance().Store().InTransaction(
        [&](kl::SqliteConnection&) { EXPECT_THROW(archive->CreateSave(), kl::InvalidOperationException); });
}

// An archive may be older than this build but not newer, in each of three numbers. With targets of
// game 3 and framework 2, {4,2,2} fails on the game and {3,3,2} on the framework. Format 2 is
// accepted and 3 is not, while {3,2,0} passes with an older format. A null header counts as
// incompatible.
TEST_F(SaveModules, CompatibilityFollowsBothTargetsAndTheFormat) {
    struct Case {
        std::int32_t contents, kl, format;
        bool compatible;
    };
    versions->game = 3;
    versions->framework = 2;
    const Case cases[] = {{3, 2, 2, true},  {0, 0, 2, true},  {4, 2, 2, false},
                          {3, 3, 2, false}, {3, 2, 3, false}, {3, 2, 0, true}};
    for (const Case& c : cases) {
        kl::SaveFileHeader header;
        header.GameFixtureVersion = c.contents;
        header.LibraryFixtureVersion = c.kl;
        header.ArchiveFixtureVersion = c.format;
        EXPECT_EQ(archive->CheckCompatibility(&header), c.compatible) << c.contents << " " << c.kl << " " << c.format;
    }
    EXPECT_FALSE(archive->CheckCompatibility(nullptr));
}

TEST_F(SaveModules, IncompatibleArchiveIsRefusedBeforeAnythingHappens) {
    kl::SaveFile save = EncodedAndDecoded();
    events.clear();
    // One above the framework version 1 that the fixture provides.
    save.Header.LibraryFixtureVersion = 2;
    try {
        archive->RestoreSave(save);
        FAIL();
    } catch (const kl::InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "Save file not compatible.");
    }
    // No event means the refusal came before the shutdown, so the running game keeps its open
    // database.
    EXPECT_TRUE(events.empty());
}

TEST_F(SaveModules, RestoreBringsTheArchivedDataBackAndRelaunches) {
    KLPlayerPrefs::Set("coins", 10);
    kl::SaveFile save = EncodedAndDecoded();
    KLPlayerPrefs::Set("coins", 99);
    KLPlayerPrefs::Set("later", true);
    // SQLite could take a leftover journal for an interrupted transaction and roll it back into
    // the restored file, so a restore has to remove it.
    data_test::WriteFile(dbPath + "-journal", "stale");
    events.clear();
    archive->RestoreSave(save);
    EXPECT_EQ(events, (std::vector<std::string>{"restoring", "restored"}));
    EXPECT_FALSE(fs::exists(dbPath + "-journal"));
    // The file is replaced as a whole and not merged: coins goes back to 10, and a key first
    // written after the archive was made is gone.
    EXPECT_EQ(KLPlayerPrefs::Get("coins", 0), 10);
    EXPECT_FALSE(KLPlayerPrefs::HasKey("later"));
}

// Nothing destroys the database object here, so the restore itself must release the file. The same
// object survives and still reads 10 instead of 99.
TEST_F(SaveModules, RestoreClosesDatabasesThatTheFrameLeftOpen) {
    restoring.Unsubscribe();  // a shutdown that does not destroy the database object
    KLPlayerPrefs::Set("coins", 10);
    kl::SaveFile save = EncodedAndDecoded();
    KLPlayerPrefs::Set("coins", 99);
    kl::LibraryDatabase* before = &kl::LibraryDatabase::Instance();
    archive->RestoreSave(save);
    EXPECT_EQ(&kl::LibraryDatabase::Instance(), before);
    EXPECT_EQ(KLPlayerPrefs::Get("coins", 0), 10);  // reopened on use, on the restored file
}

TEST_F(SaveModules, RestoreWritesOnlyTheFilesThisBuildSaves) {
    kl::SaveFile save = EncodedAndDecoded();
    const std::string foreign = root + "/LocalSaves/planted.klsavearchive";
    // The extra path is entered in the order, the sizes and the contents, so the header and the
    // data agree and it is the path itself that gets it skipped.
    save.Header.FilesOrder.push_back(foreign);
    save.Header.FileSizes[foreign] = 3;
    save.FilesInSave[foreign] = {'b', 'a', 'd'};
    engine::LogCapture log;
    archive->RestoreSave(save);
    EXPECT_FALSE(fs::exists(foreign));
    EXPECT_TRUE(log.Contains("is not a file this build saves"));

    // With no file left that may be written, the restore throws before the shutdown event, instead
    // of relaunching the game for nothing.
    kl::SaveFile onlyForeign;
    onlyForeign.Header.FilesOrder = {foreign};
    onlyForeign.FilesInSave[foreign] = {'x'};
    events.clear();
    EXPECT_THROW(archive->RestoreSave(onlyForeign), kl::InvalidOperationException);
    EXPECT_TRUE(events.empty());
}

TEST_F(SaveModules, FailedRestoreKeepsTheOldFilesAndStillRelaunches) {
    const std::string notes = root + "/notes";
    // The database is listed ahead of the file that will fail, so a restore working in this order
    // has already dealt with it when the error comes.
    game->paths = {dbPath, notes + "/inner.txt"};
    data_test::WriteFile(notes + "/inner.txt", "old notes");
    KLPlayerPrefs::Set("coins", 10);
    kl::SaveFile save = EncodedAndDecoded();
    KLPlayerPrefs::Set("coins", 99);
    // The second file's folder has become a file: it cannot be written.
    fs::remove_all(notes);
    // A plain file now has the name of the needed folder, so neither the folder nor the file
    // inside it can be created.
    data_test::WriteFile(notes, "in the way");
    events.clear();
    engine::LogCapture log;
    EXPECT_THROW(archive->RestoreSave(save), fs::filesystem_error);
    // The game was already shut down when the write failed, so "restored" must still be raised to
    // bring it back. The error reaches the caller as well, and coins stays at 99.
    EXPECT_EQ(events, (std::vector<std::string>{"restoring", "restored"}));
    EXPECT_TRUE(log.Contains("Restoring the save failed; the earlier files are kept"));
    EXPECT_EQ(KLPlayerPrefs::Get("coins", 0), 99);
}

// --- local saves -------------------------------------------------------------------------------

class LocalSaves : public SaveModules {
protected:
    // Ends in a slash because the tests build paths by appending the file name directly.
    std::string folder = root + "/LocalSaves/";
    kl::KLLocalSave local{archive, encoder, folder};
};

// The file is named after the save id, which stays the same, so the second save replaces the
// first. "device/id:1" becomes "deviceid:1" in the name, while the header keeps the id unchanged.
// Counting the folder's entries also shows that no temporary file stays behind.
TEST_F(LocalSaves, SavingTwiceKeepsOneFileAndTheLatestText) {
    const kl::SaveFileInfo first = local.Save();
    EXPECT_EQ(first.ArchivePath, folder + "deviceid:1.klsavearchive");  // no separator in the name
    game->information = "second";
    const kl::SaveFileInfo second = local.Save();
    EXPECT_EQ(second.ArchivePath, first.ArchivePath);
    ASSERT_EQ(local.GetSaveFiles().size(), 1u);
    EXPECT_EQ(local.GetSaveFiles()[0].GameInformation, "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    const auto bytes = kl::SaveFileBuilder::ReadAllBytes(first.ArchivePath);
    EXPECT_EQ(encoder->Decode(bytes).Header.CloudSaveID, "device/id:1");
}

// A path that is not in the list of saves is rejected before anything is restored, so coins is
// still 6 after the exception. Loading the known entry then brings back 5.
TEST_F(LocalSaves, LoadRestoresAKnownArchiveOnly) {
    KLPlayerPrefs::Set("coins", 5);
    const kl::SaveFileInfo info = local.Save();
    KLPlayerPrefs::Set("coins", 6);
    try {
        local.Load({"", folder + "other.klsavearchive"});
        FAIL();
    } catch (const kl::ArgumentException& e) {
        EXPECT_EQ(e.Message(), "FileInfo corresponding file do not exist.");
    }
    EXPECT_EQ(KLPlayerPrefs::Get("coins", 0), 6);
    local.Load(info);
    EXPECT_EQ(KLPlayerPrefs::Get("coins", 0), 5);
}

TEST_F(LocalSaves, InitializeListsReadableArchivesAndSkipsTheRest) {
    kl::KLLocalSave none{archive, encoder, root + "/missing/"};
    none.Initialize();
    EXPECT_TRUE(none.GetSaveFiles().empty());

    game->information = "kept";
    local.Save();
    data_test::WriteFile(folder + "broken.klsavearchive", "not an archive");
    data_test::WriteFile(folder + "notes.txt", "ignored");
    // The third argument creates the folder through the comma operator. Arguments are evaluated
    // before the call, so the folder exists when the copy starts. The copy is a valid archive, and
    // its absence from the list shows that subfolders are not searched.
    fs::copy_file(local.GetSaveFiles()[0].ArchivePath, folder + "sub/x.klsavearchive",
                  (fs::create_directories(folder + "sub"), fs::copy_options::none));
    kl::KLLocalSave listed{archive, encoder, folder};
    engine::LogCapture log;
    listed.Initialize();
    ASSERT_EQ(listed.GetSaveFiles().size(), 1u);
    EXPECT_EQ(listed.GetSaveFiles()[0].GameInformation, "kept");
    EXPECT_TRUE(log.Contains("Skipping the local save " + folder + "broken.klsavearchive"));
    listed.Initialize();  // again after a reset: still one entry per path
    EXPECT_EQ(listed.GetSaveFiles().size(), 1u);
}

TEST_F(LocalSaves, RequiredArguments) {
    // Takes the construction as a function so that the exception is raised inside the try block.
    // The name check tells which argument was refused, and an empty folder path counts as a null
    // one.
    auto expectNull = [](auto&& make, const char* name) {
        try {
            make();
            ADD_FAILURE() << name;
        } catch (const kl::ArgumentNullException& e) {
            EXPECT_EQ(e.ParamName(), name);
        }
    };
    expectNull([&] { kl::KLLocalSave(nullptr, encoder, folder); }, "saveArchive");
    expectNull([&] { kl::KLLocalSave(archive, encoder, ""); }, "saveFilesPath");
    expectNull([&] { kl::KLLocalSave(archive, nullptr, folder); }, "fileEncoder");
    expectNull([&] { kl::KLSaveArchiveFactory::Create(nullptr, versions, {dbPath}, [] { return std::string("x"); }); },
               "gameSaveManager");
    expectNull([&] { kl::KLSaveArchiveFactory::Create(game, nullptr, {dbPath}, [] { return std::string("x"); }); },
               "fixtureVersionsProvider");
}

// --- a process killed in the middle ------------------------------------------------------------

// Runs a save or a restore in a child process on the data folder, killed at its n-th crash point.
// True when it was killed there.
bool KilledAt(int n, const fs::path& dataFolder, bool restore, int coinsToSave = 2) {
    // The child gets its own copy of the process, so killing it leaves the test runner unharmed,
    // and the files on disk are what the parent can examine afterwards.
    pid_t child = fork();
    if (child == 0) {
        int reached = 0;
        // SIGKILL cannot be caught, so no destructor or cleanup runs, as in a real sudden death.
        // An n that is never reached gives a plain, complete run; callers pass 1000 for that.
        kl::SaveFileRestorer::SetCrashPointForTests([&](std::string_view) {
            if (++reached == n) ::kill(::getpid(), SIGKILL);
        });
        // No exception may leave the child, or the copied test runner would carry on inside it.
        // For the same reason the child ends with _exit, which skips exit handlers and the cleanup
        // inherited from the parent.
        try {
            // The engine must not choose a temporary folder of its own: the child has to work on
            // the folder that the parent inspects and that the next child continues with.
            HeadlessEngine h(HeadlessEngine::Options{.temporaryDataFolder = false});
            engine::Application::SetPersistentDataPath(dataFolder.string());
            const std::string db = kl::LibraryDatabase::Instance().DBPath();
            auto game = std::make_shared<GameSaves>();
            game->paths = {db};
            // The fixed id gives the archive a known name, crash-test.klsavearchive, which the
            // parent opens directly.
            auto archive = kl::KLSaveArchiveFactory::Create(game, std::make_shared<Versions>(), {db},
                                                            [] { return std::string("crash-test"); });
            async::ScopedSubscription shutdown = archive->SaveRestoring().Subscribe(CloseFrameworkDatabase);
            auto encoder = std::make_shared<kl::SaveFileEncoder>(dataFolder.string());
            kl::KLLocalSave local(archive, encoder, dataFolder.string() + "/LocalSaves/");
            local.Initialize();
            if (restore) {
                local.Load(local.GetSaveFiles().at(0));
            } else {
                KLPlayerPrefs::Set("coins", coinsToSave);
                local.Save();
            }
            CloseFrameworkDatabase();
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    // Waiting also guarantees that the child has stopped touching the files before the parent
    // reads them.
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    // Death by a signal is taken as having reached point n. A normal exit means the run has fewer
    // than n points, and a non-zero code fails the test.
    if (WIFSIGNALED(status)) return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed";
    return false;
}

// The coins the framework database holds, read as the next launch reads it.
int CoinsAfterRelaunch(const fs::path& dataFolder) {
    // Starts a new engine on the same folder, so the value comes from the files and not from a
    // database object left in memory. A missing entry gives -1.
    HeadlessEngine h(HeadlessEngine::Options{.temporaryDataFolder = false});
    engine::Application::SetPersistentDataPath(dataFolder.string());
    engine::LogCapture log;
    const int coins = KLPlayerPrefs::Get("coins", -1);
    EXPECT_FALSE(log.HasErrors()) << "the database did not open cleanly";
    CloseFrameworkDatabase();
    return coins;
}

// Decodes the archive and opens its database as a temporary copy, leaving the framework database
// alone. A half-written archive that cannot be decoded throws here and fails the test. The number
// is stored as JSON text, so "2" converts directly.
int CoinsInArchive(const fs::path& dataFolder) {
    const auto bytes = kl::SaveFileBuilder::ReadAllBytes((dataFolder / "LocalSaves/crash-test.klsavearchive").string());
    kl::SaveFile save = kl::SaveFileEncoder(dataFolder.string()).Decode(bytes);
    const fs::path copy = dataFolder / "archived.db";
    data_test::WriteFile(copy, std::string(save.FilesInSave.begin()->second.begin(), save.FilesInSave.begin()->second.end()));
    kl::KLSqliteDatabase db("KLDatabase", "Archived");
    EXPECT_TRUE(db.Open(copy.string()));
    auto row = db.LoadById<kl::KLUserPrefs>("coins");
    db.Close();
    fs::remove(copy);
    return row ? std::stoi(row->data) : -1;
}

TEST(LocalSaveCrash, KilledSaveLeavesTheOldArchiveOrTheNewOne) {
    data_test::TempFolder folder;
    ASSERT_FALSE(KilledAt(1000, folder.Path(), false, 1));  // an earlier archive holding 1 coin
    const fs::path archivePath = folder.Path() / "LocalSaves/crash-test.klsavearchive";
    const std::string previous = data_test::ReadFile(archivePath);
    std::set<int> seen;
    // Each round puts back the archive with 1 coin and kills a save of 2 coins one point later
    // than before. The loop ends with the first run that finishes.
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed at step " + std::to_string(n));
        data_test::WriteFile(archivePath, previous);
        const bool killed = KilledAt(n, folder.Path(), false);
        seen.insert(CoinsInArchive(folder.Path()));
        if (!killed) break;
        // A limit, so that the test stops if runs keep being killed and never finish.
        ASSERT_LT(n, 20);
    }
    // The finished run yields 2 by itself. The 1 shows that at least one kill came before the new
    // archive took the old one's place, and no other value means no mixture was seen.
    EXPECT_EQ(seen, (std::set<int>{1, 2}));
}

TEST(LocalSaveCrash, KilledRestoreLeavesTheOldDataOrTheNewData) {
    data_test::TempFolder folder;
    {
        HeadlessEngine h(HeadlessEngine::Options{.temporaryDataFolder = false});
        engine::Application::SetPersistentDataPath(folder.Path().string());
        KLPlayerPrefs::Set("coins", 7);
        CloseFrameworkDatabase();
    }
    // The child's save also leaves 2 coins in the database, so every round below first sets it
    // back to 7. Otherwise old and new data could not be told apart.
    ASSERT_FALSE(KilledAt(1000, folder.Path(), false));  // an archive with 2 coins
    const std::string oldDatabase = data_test::ReadFile(folder.Path() / "KLDatabase.db");
    std::set<int> seen;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed at step " + std::to_string(n));
        {
            // The inner block ends this engine before the child and the relaunch check start their
            // own.
            HeadlessEngine h(HeadlessEngine::Options{.temporaryDataFolder = false});
            engine::Application::SetPersistentDataPath(folder.Path().string());
            KLPlayerPrefs::Set("coins", 7);
            CloseFrameworkDatabase();
        }
        const bool killed = KilledAt(n, folder.Path(), true);
        const int coins = CoinsAfterRelaunch(folder.Path());
        EXPECT_TRUE(coins == 7 || coins == 2) << coins;
        seen.insert(coins);
        if (!killed) break;
        ASSERT_LT(n, 20);
    }
    // Both outcomes must occur: 7 from a kill before the switch to the restored file, and 2 from
    // the run that finishes.
    EXPECT_EQ(seen, (std::set<int>{2, 7}));
}

}  // namespace
