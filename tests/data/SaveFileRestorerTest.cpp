/*
 * Replaces files through SaveFileRestorer in a temporary folder and judges the result by what is
 * left on disk. The crash tests fork a child that kills itself at the n-th crash point; the parent
 * then reads the files, after running recovery in the restore case, and expects wholly old or
 * wholly new contents. They raise n until the child finishes unharmed. The other tests cover
 * refused paths, failed writes, leftover links and stale database journals.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "data/KLSqliteDatabase.h"
#include "data/SaveFileRestorer.h"
#include "frame/ArgumentException.h"

namespace {

using data_test::ReadFile;
using data_test::TempFolder;
using data_test::WriteFile;
using kl::SaveFileBytes;
using kl::SaveFileRestorer;
namespace fs = std::filesystem;

SaveFileBytes Bytes(const std::string& text) { return SaveFileBytes(text.begin(), text.end()); }

// Runs work in a child process that is killed at its n-th crash point (counted from 1). Answers
// whether the child was killed (false: the work finished before the n-th point).
bool RunKilledAt(int n, const std::function<void()>& work) {
    // The child works on a copy of memory, so the hook set there does not reach the parent, while
    // its file changes do.
    pid_t child = fork();
    if (child == 0) {
        int reached = 0;
        SaveFileRestorer::SetCrashPointForTests([&](std::string_view) {
            // With n = 3 the first two points return and the third kills. SIGKILL cannot be
            // caught, so no destructor or cleanup runs; data already handed to the kernel stays,
            // which models a dying process, not a power cut.
            if (++reached == n) ::kill(::getpid(), SIGKILL);
        });
        // The child must leave through _exit: returning from here would let it run on through the
        // rest of the test program and the fixture's destructors.
        try {
            work();
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the work failed in the child";
    return false;
}

class SaveFileReplacement : public ::testing::Test {
protected:
    TempFolder folder;
    std::string root = folder.Path().string();
    SaveFileRestorer restorer{root};
};

TEST_F(SaveFileReplacement, ReplacesEveryFileAndLeavesNothingBehind) {
    WriteFile(folder.Path() / "a.db", "old a");
    const SaveFileBytes a = Bytes("new a"), b = Bytes("new b");
    // The list holds pointers, so a and b must outlive the call. The folder sub does not exist yet
    // and has to be created on the way.
    restorer.ReplaceFiles({{folder / "a.db", &a}, {folder / "sub/b.txt", &b}});
    EXPECT_EQ(ReadFile(folder.Path() / "a.db"), "new a");
    EXPECT_EQ(ReadFile(folder.Path() / "sub/b.txt"), "new b");
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
        if (entry.is_regular_file()) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.db", "b.txt"}));
    EXPECT_FALSE(restorer.RecoverInterrupted());
}

TEST_F(SaveFileReplacement, ALinkLeftAtATemporaryNameIsNotFollowed) {
    TempFolder elsewhere;
    WriteFile(elsewhere.Path() / "victim", "untouched");
    // Writing through this link would overwrite victim, and renaming it into place would turn a.db
    // into a link to a file elsewhere.
    fs::create_symlink(elsewhere.Path() / "victim", folder.Path() / ("a.db" + std::string(SaveFileRestorer::TEMP_SUFFIX)));
    const SaveFileBytes bytes = Bytes("new a");
    restorer.ReplaceFiles({{folder / "a.db", &bytes}});
    EXPECT_EQ(ReadFile(elsewhere.Path() / "victim"), "untouched");
    EXPECT_FALSE(fs::is_symlink(folder.Path() / "a.db"));
    EXPECT_EQ(ReadFile(folder.Path() / "a.db"), "new a");
}

TEST_F(SaveFileReplacement, RefusesPathsOutsideTheDataFolderBeforeWritingAnything) {
    WriteFile(folder.Path() / "a.db", "old");
    const SaveFileBytes bytes = Bytes("new");
    // A sibling sharing the root's prefix, a climb through .., a foreign path, the root itself,
    // and the journal's own name, which lies inside the folder but is reserved.
    for (const std::string& outside :
         {root + "2/x", root + "/../x", std::string("/etc/x"), root, root + "/" + SaveFileRestorer::JOURNAL_NAME}) {
        SCOPED_TRACE(outside);
        // The valid file comes first, so checking paths one by one while writing would already
        // have changed it.
        EXPECT_THROW(restorer.ReplaceFiles({{folder / "a.db", &bytes}, {outside, &bytes}}), kl::ArgumentException);
        EXPECT_EQ(ReadFile(folder.Path() / "a.db"), "old");
    }
    EXPECT_FALSE(fs::exists(root + "2"));
}

TEST_F(SaveFileReplacement, FailureBeforeEveryFileIsWrittenKeepsTheOldOnes) {
    WriteFile(folder.Path() / "a.db", "old a");
    fs::create_directories(folder.Path() / "b.db");  // cannot be replaced by a file
    const SaveFileBytes bytes = Bytes("new");
    EXPECT_THROW(restorer.ReplaceFiles({{folder / "a.db", &bytes}, {folder / "b.db", &bytes}}), fs::filesystem_error);
    EXPECT_EQ(ReadFile(folder.Path() / "a.db"), "old a");
    EXPECT_FALSE(fs::exists(folder / "a.db.klrestore"));
    EXPECT_FALSE(fs::exists(folder / SaveFileRestorer::JOURNAL_NAME));
    // A folder the temporary file cannot be written into.
    fs::remove_all(folder.Path() / "b.db");
    // A regular file cannot contain c.db, so this failure has another cause than the one above,
    // where the target itself was a folder.
    WriteFile(folder.Path() / "blocker", "a file where a folder should be");
    EXPECT_THROW(restorer.ReplaceFiles({{folder / "a.db", &bytes}, {folder / "blocker/c.db", &bytes}}), fs::filesystem_error);
    EXPECT_EQ(ReadFile(folder.Path() / "a.db"), "old a");
    EXPECT_FALSE(fs::exists(folder / "a.db.klrestore"));
}

TEST_F(SaveFileReplacement, StaleDatabaseJournalIsRemovedWithTheOldDatabase) {
    WriteFile(folder.Path() / "KLDatabase.db", "old");
    // SQLite would take a journal left beside the new database for an interrupted transaction and
    // could roll old pages back into it.
    WriteFile(folder.Path() / "KLDatabase.db-journal", "hot journal of the old file");
    // 15 characters, a NUL and the word rest make 20 bytes; the explicit length keeps the NUL, and
    // the first 16 bytes are the header string of a SQLite file.
    const SaveFileBytes database = Bytes(std::string("SQLite format 3\0rest", 20));
    restorer.ReplaceFiles({{folder / "KLDatabase.db", &database}});
    EXPECT_FALSE(fs::exists(folder / "KLDatabase.db-journal"));
    // Not a database: a neighbour with a similar name is left alone.
    WriteFile(folder.Path() / "notes-journal", "keep");
    const SaveFileBytes notes = Bytes("plain");
    restorer.ReplaceFiles({{folder / "notes", &notes}});
    EXPECT_EQ(ReadFile(folder.Path() / "notes-journal"), "keep");
}

// Kills a restore at each of its steps in turn: afterwards (and after the recovery that the next
// start-up runs) every file is old, or every file is new.
TEST_F(SaveFileReplacement, KilledAtAnyStepLeavesAllOldOrAllNew) {
    const std::vector<std::string> names = {"KLDatabase.db", "sub/GameDB.db", "notes.txt"};
    int sawOld = 0, sawNew = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed at step " + std::to_string(n));
        fs::remove_all(folder.Path());
        fs::create_directories(folder.Path());
        for (const auto& name : names) WriteFile(folder.Path() / name, "old " + name);
        const bool killed = RunKilledAt(n, [&] {
            std::vector<SaveFileBytes> contents;
            // New contents differ from old in text and length, so a partly written file matches
            // neither form and adds to neither count.
            for (const auto& name : names) contents.push_back(Bytes("new " + name + std::string(1000, '!')));
            std::vector<std::pair<std::string, const SaveFileBytes*>> files;
            // Pointers are taken after contents is filled, since growth of the vector would move
            // its elements.
            for (std::size_t i = 0; i < names.size(); ++i) files.emplace_back(folder / names[i], &contents[i]);
            SaveFileRestorer(root).ReplaceFiles(files);
        });
        // A fresh object stands for the next start. The result is ignored because a completed
        // round has nothing to recover.
        SaveFileRestorer(root).RecoverInterrupted();
        int old = 0, fresh = 0;
        for (const auto& name : names) {
            const std::string content = ReadFile(folder.Path() / name);
            if (content == "old " + name)
                ++old;
            else if (content == "new " + name + std::string(1000, '!'))
                ++fresh;
        }
        EXPECT_TRUE(old == 3 || fresh == 3) << old << " old, " << fresh << " new";
        EXPECT_FALSE(fs::exists(folder / SaveFileRestorer::JOURNAL_NAME));
        sawOld += old == 3;
        sawNew += fresh == 3;
        if (!killed) break;
        ASSERT_LT(n, 100);
    }
    EXPECT_GT(sawOld, 0);
    // The completed run adds one by itself, so more than one means that some killed run also ended
    // all new.
    EXPECT_GT(sawNew, 1);
}

TEST_F(SaveFileReplacement, AtomicWriteKilledAtAnyStepLeavesOldOrNew) {
    const std::string path = folder / "LocalSaves/id.klsavearchive";
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed at step " + std::to_string(n));
        WriteFile(path, "old archive");
        const bool killed = RunKilledAt(n, [&] { kl::WriteFileAtomically(path, Bytes(std::string(100000, 'n'))); });
        // Read without a recovery step: the write by itself has to leave one whole version.
        const std::string content = ReadFile(path);
        EXPECT_TRUE(content == "old archive" || content == std::string(100000, 'n'));
        if (!killed) break;
        ASSERT_LT(n, 10);
    }
}

TEST_F(SaveFileReplacement, RestoredDatabaseOpensWithTheNewRows) {
    // The new database, made elsewhere.
    TempFolder other;
    {
        kl::KLSqliteDatabase source("GameDB", "GameDatabase",
                                    [](kl::KLSqliteDatabase& d) { d.CreateTable<data_test::Sticker>(); });
        ASSERT_TRUE(source.Open(other / "GameDB.db"));
        ASSERT_TRUE(source.InsertData(data_test::Sticker{7, 2, true}));
    }
    const std::string file = ReadFile(other.Path() / "GameDB.db");
    const SaveFileBytes bytes(file.begin(), file.end());
    kl::KLSqliteDatabase target("GameDB", "GameDatabase", [](kl::KLSqliteDatabase& d) { d.CreateTable<data_test::Sticker>(); });
    ASSERT_TRUE(target.Open(folder / "GameDB.db"));
    ASSERT_TRUE(target.InsertData(data_test::Sticker{1, 1, false}));
    // A handle kept open would go on using the old file after its name is given to the new one.
    target.Close();
    restorer.ReplaceFiles({{folder / "GameDB.db", &bytes}});
    ASSERT_TRUE(target.Open(folder / "GameDB.db"));
    EXPECT_EQ(target.GetTable<data_test::Sticker>(), (std::vector<data_test::Sticker>{{7, 2, true}}));
}

}  // namespace
