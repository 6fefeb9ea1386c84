/*
 * Checks atomic file writes against a real folder: whole-content replacement, owner-only modes,
 * abandoned writers, links at the target and reported failures. Each test starts from an empty
 * folder made by the fixture, writes through the one-call function or through a writer object,
 * then reads the bytes back and counts the folder's entries. The count matters as much as the
 * contents, since a temporary file left behind would raise it. The folder is removed again when
 * the test ends.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/AtomicFile.h"

namespace {

namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
protected:
    // The process id keeps test processes running at the same time out of each other's folder.
    // Removing the folder first clears what an earlier run with the same id may have left, which
    // would upset the entry counts.
    AtomicFile() {
        folder_ = fs::temp_directory_path() / ("atomic-file-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    ~AtomicFile() override { fs::remove_all(folder_); }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Counts direct children only, and a subfolder counts as one entry.
    std::size_t EntriesInFolder() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {})); }

    fs::path folder_;
};

TEST_F(AtomicFile, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    const fs::path target = folder_ / "prefs.json";
    ASSERT_TRUE(base::WriteFileAtomically(target, "old").Ok());
    // The length is given because a plain literal would end at the zero byte: 3 + 1 + 5 = 9 bytes,
    // where "new" alone would be 3.
    ASSERT_TRUE(base::WriteFileAtomically(target, std::string("new\0bytes", 9)).Ok());
    EXPECT_EQ(Read(target), std::string("new\0bytes", 9));
    EXPECT_EQ(EntriesInFolder(), 1u);
}

TEST_F(AtomicFile, OwnerOnlyHoldsWhateverTheUmask) {
    // With a umask of 0 nothing is masked off, so tight modes must come from the writer itself.
    // The old mask goes back before the first ASSERT, which would leave the test early and keep 0
    // for the whole process.
    const mode_t old = ::umask(0);
    ::chmod(folder_.c_str(), 0755);
    const fs::path target = folder_ / "nested" / "deeper" / "session";
    const auto written = base::WriteFileAtomically(target, "secret", {.ownerOnly = true, .createFolders = true});
    ::umask(old);
    ASSERT_TRUE(written.Ok()) << written.Error();
    auto mode = [](const fs::path& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 0777;
    };
    EXPECT_EQ(mode(target), 0600u);
    EXPECT_EQ(mode(folder_ / "nested" / "deeper"), 0700u);
    EXPECT_EQ(mode(folder_ / "nested"), 0700u);
    EXPECT_EQ(mode(folder_), 0755u) << "a folder that was there already keeps its mode";
}

TEST_F(AtomicFile, AnAbandonedWriterKeepsTheOldContents) {
    const fs::path target = folder_ / "bundle";
    ASSERT_TRUE(base::WriteFileAtomically(target, "complete").Ok());
    {
        // The writer goes out of scope at the closing brace without a Commit, and that must drop
        // its temporary file and leave the target alone.
        auto writer = base::AtomicFileWriter::Create(target);
        ASSERT_TRUE(writer.Ok());
        ASSERT_TRUE(writer->Write("half of a dow").Ok());
        EXPECT_EQ(writer->BytesWritten(), 13u);
        EXPECT_TRUE(fs::exists(writer->TemporaryPath()));
    }
    EXPECT_EQ(Read(target), "complete");
    EXPECT_EQ(EntriesInFolder(), 1u);
}

TEST_F(AtomicFile, ALinkAtTheTargetIsReplacedNotFollowed) {
    const fs::path elsewhere = folder_ / "elsewhere";
    ASSERT_TRUE(base::WriteFileAtomically(elsewhere, "untouched").Ok());
    const fs::path target = folder_ / "target";
    fs::create_symlink(elsewhere, target);
    ASSERT_TRUE(base::WriteFileAtomically(target, "written").Ok());
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(Read(target), "written");
    EXPECT_EQ(Read(elsewhere), "untouched");
}

TEST_F(AtomicFile, FailuresAreReportedNotSwallowed) {
    EXPECT_FALSE(base::WriteFileAtomically(folder_ / "missing" / "file", "x").Ok());
    EXPECT_FALSE(base::WriteFileAtomically("", "x").Ok());
    // A folder standing where the file should go cannot be replaced.
    fs::create_directories(folder_ / "dir");
    const auto result = base::WriteFileAtomically(folder_ / "dir", "x");
    EXPECT_FALSE(result.Ok());
    EXPECT_NE(result.Error().find("dir"), std::string::npos);
    // The one entry is "dir" itself: "missing" was not created, and the failed replacement left no
    // temporary file.
    EXPECT_EQ(EntriesInFolder(), 1u);
    auto writer = base::AtomicFileWriter::Create(folder_ / "twice");
    ASSERT_TRUE(writer.Ok());
    // Committing an empty writer works, and it ends the writer: a second Commit and a late Write
    // both report failure.
    ASSERT_TRUE(writer->Commit().Ok());
    EXPECT_FALSE(writer->Commit().Ok());
    EXPECT_FALSE(writer->Write("late").Ok());
}

}  // namespace
