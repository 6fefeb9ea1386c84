/*
 * Gives a test a folder of its own, helpers that read and write whole files, and a small row type
 * with its table mapping. TempFolder creates the folder when built and deletes it when destroyed,
 * so it must outlive the use of files in it. The mapping ties column names to the row's fields
 * through member pointers.
 */
#pragma once
// Shared bits of the data tests: a fresh folder per test, file helpers, a sample row type.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "data/KLRecord.h"

namespace data_test {

namespace fs = std::filesystem;

// A new empty folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "kl-data-";
        if (info != nullptr) name += std::string(info->test_suite_name()) + "-" + info->name();
        name += "-" + std::to_string(::getpid());
        // Parameterised tests have slashes in their names, which would otherwise make nested
        // folders: A/B-C/0 becomes A_B-C_0.
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = fs::temp_directory_path() / name;
        // A crashed run can leave a folder behind, and its process id may come round again, so the
        // name alone does not guarantee an empty folder.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() {
        // With an error_code a failed removal does not throw, which matters inside a destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

inline void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A row shaped like the game's sticker row.
struct Sticker {
    std::int32_t Id = 0;
    std::int32_t AvailableQuantity = 0;
    bool Glued = false;
    bool operator==(const Sticker&) const = default;
};

}  // namespace data_test

template <>
struct kl::KLRecord<data_test::Sticker> {
    static constexpr std::string_view TABLE = "Sticker";
    static constexpr auto COLUMNS = std::make_tuple(kl::KLPrimaryKey("Id", &data_test::Sticker::Id),
                                                    kl::KLColumn("AvailableQuantity", &data_test::Sticker::AvailableQuantity),
                                                    kl::KLColumn("Glued", &data_test::Sticker::Glued));
};
