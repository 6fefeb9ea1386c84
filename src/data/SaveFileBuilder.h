#pragma once
// Builds a save archive in memory from files on disk.

#include <cstdint>
#include <string>
#include <vector>

#include "data/SaveFile.h"
#include "frame/DateTime.h"

namespace kl {

class SaveFileBuilder {
public:
    static constexpr const char* DEFAULT_ENGINE_NAME = "moxel";

    // Reads every file whole, in the given order, stamped with the system clock's UTC now.
    // Failures: ArgumentException "The list of paths is empty." or for a path listed twice; the
    // file system's failure (std::filesystem::filesystem_error) for a file that cannot be read.
    static SaveFile CreateSaveFile(const std::vector<std::string>& filesPaths, std::int32_t gameFixture, std::int32_t klFixture,
                                   const std::string& gameInformation, const std::string& saveId);
    // The same, stamped with the given UTC time (the frame's clock).
    static SaveFile CreateSaveFile(const std::vector<std::string>& filesPaths, std::int32_t gameFixture, std::int32_t klFixture,
                                   const std::string& gameInformation, const std::string& saveId, const DateTime& utcNow);

    // A whole file's bytes; throws std::filesystem::filesystem_error when it cannot be read.
    static SaveFileBytes ReadAllBytes(const std::string& path);
};

}  // namespace kl
