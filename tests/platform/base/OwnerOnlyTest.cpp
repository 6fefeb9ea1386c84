/*
 * Checks that new folders get mode 0700 and new files 0600 under different umasks, and what
 * happens to things that exist already. Existing folders keep their mode, existing files are
 * narrowed with their contents kept, and links are left alone. The fixture gives each test an
 * empty folder, and ModeOf reads the permission bits back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/OwnerOnly.h"

namespace {

namespace fs = std::filesystem;

// Uses lstat, so a link would report its own mode and not its target's. A failed call gives 0,
// which matches none of the expected modes.
mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class OwnerOnly : public ::testing::Test {
protected:
    OwnerOnly() : folder_(fs::temp_directory_path() / ("owner-only-" + std::to_string(::getpid()))) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    ~OwnerOnly() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(OwnerOnly, NewFoldersAndFilesHoldTheirModeWhateverTheUmask) {
    // 0277 would leave the owner unable to write; 0 would open everything to everyone.
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        // The name is the mask in decimal, "0", "18" and "191", so each round starts with a root
        // that does not exist.
        const fs::path root = folder_ / std::to_string(mask);
        // Under 0277 a plain mkdir with 0700 would end at 0500, and a file asked for with 0600 at
        // 0400. The mask is restored before the ASSERTs, which may leave the test early.
        const mode_t old = ::umask(mask);
        const auto folders = base::CreateOwnerOnlyFolders(root / "a" / "b");
        const auto file = base::MakeOwnerOnlyFile(root / "a" / "b" / "data.db");
        ::umask(old);
        ASSERT_TRUE(folders.Ok()) << folders.Error();
        ASSERT_TRUE(file.Ok()) << file.Error();
        for (const fs::path& made : {root, root / "a", root / "a" / "b"}) EXPECT_EQ(ModeOf(made), 0700u) << made << " " << mask;
        EXPECT_EQ(ModeOf(root / "a" / "b" / "data.db"), 0600u) << mask;
        EXPECT_EQ(fs::file_size(root / "a" / "b" / "data.db"), 0u);
    }
}

TEST_F(OwnerOnly, WhatIsThereKeepsItsContentsAndOnlyFilesAreNarrowed) {
    fs::create_directories(folder_ / "shared");
    fs::permissions(folder_ / "shared", fs::perms(0755));
    ASSERT_TRUE(base::CreateOwnerOnlyFolders(folder_ / "shared").Ok());
    EXPECT_EQ(ModeOf(folder_ / "shared"), 0755u);

    const fs::path old = folder_ / "shared" / "old.db";
    // The temporary stream closes at the end of the statement, so the rows are in the file before
    // its mode is changed.
    std::ofstream(old) << "rows";
    fs::permissions(old, fs::perms(0644));
    ASSERT_TRUE(base::MakeOwnerOnlyFile(old).Ok());
    EXPECT_EQ(ModeOf(old), 0600u);
    std::ifstream in(old);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "rows");

    // A link is neither followed nor changed, and its target keeps its mode.
    const fs::path target = folder_ / "target";
    std::ofstream(target) << "x";
    fs::permissions(target, fs::perms(0644));
    fs::create_symlink(target, folder_ / "link");
    ASSERT_TRUE(base::MakeOwnerOnlyFile(folder_ / "link").Ok());
    EXPECT_EQ(ModeOf(target), 0644u);

    // A folder in a file's place is an error, and so is a regular file where a parent folder is
    // needed.
    EXPECT_FALSE(base::MakeOwnerOnlyFile(folder_ / "shared").Ok());
    EXPECT_FALSE(base::CreateOwnerOnlyFolders(old / "below").Ok());
}

}  // namespace
