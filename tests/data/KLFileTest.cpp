/*
 * Checks how a file name becomes a path inside the per-store data folder, and which names are
 * refused because they would lead out of it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "data/KLFile.h"
#include "frame/ArgumentException.h"
#include "frame/BuildConfig.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"

namespace {

namespace fs = std::filesystem;

TEST(KLFile, PathLiesInTheStoreFolderWhichIsCreated) {
    engine::testing::HeadlessEngine h;
    // The store name is lowered for the folder: "Google" gives "google". Only the folder is
    // created; the file itself is left to the caller.
    kl::BuildConfig::SetCurrent(std::make_shared<kl::BuildConfig>(kl::BuildConfig::FromJson({{"store", "Google"}})));
    const std::string path = kl::KLFile::GetPersistentFilePath("adconfig.json");
    kl::BuildConfig::SetCurrent(nullptr);
    EXPECT_EQ(path, (h.dataFolder() / "google" / "adconfig.json").string());
    EXPECT_TRUE(fs::is_directory(h.dataFolder() / "google"));
    EXPECT_FALSE(fs::exists(path));
}

TEST(KLFile, NamesThatLeaveTheStoreFolderAreRefused) {
    engine::testing::HeadlessEngine h;
    const std::string root = h.dataFolder().string();
    // Covers empty and dot names, both kinds of separator and an absolute path. The last name
    // needs its explicit length of 3, as a plain literal would end at the zero byte and become
    // "a".
    const std::string names[] = {"",         ".",           "..",         "../escape.json",
                                 "a/b.json", "/etc/passwd", "..\\x.json", std::string("a\0b", 3)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        try {
            kl::KLFile::GetPersistentFilePath(name, root, "google");
            ADD_FAILURE() << "accepted";
        } catch (const kl::ArgumentException& e) {
            EXPECT_EQ(e.ParamName(), "fileName");
        }
    }
    // Refused names must be rejected before the store folder is made.
    EXPECT_FALSE(fs::exists(h.dataFolder() / "google"));
    // Dots inside a plain name are fine.
    EXPECT_EQ(kl::KLFile::GetPersistentFilePath("pack..v2.json", root, "apple"), root + "/apple/pack..v2.json");
}

}  // namespace
