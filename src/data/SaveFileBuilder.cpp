/*
 * Reads the listed files whole into memory and fills a header that describes them. The path list
 * drives everything: its order becomes FilesOrder, and each path keys both the size and the bytes,
 * so the two always agree. The paths are stored as given; the encoder makes them relative later.
 */
#include "data/SaveFileBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <system_error>

#include "frame/ArgumentException.h"

namespace kl {

namespace {

[[noreturn]] void Fail(const std::string& path, int error) {
    throw std::filesystem::filesystem_error("cannot read file", path, std::error_code(error, std::generic_category()));
}

}  // namespace

SaveFileBytes SaveFileBuilder::ReadAllBytes(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved first, because close may overwrite errno.
        int error = errno;
        ::close(fd);
        Fail(path, error);
    }
    // A directory opens without error for reading, so it has to be turned away here. Other
    // non-regular files, such as pipes, get the same EISDIR error.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        Fail(path, EISDIR);
    }
    SaveFileBytes bytes;
    // The size is only a hint that spares reallocations. The loop reads until end of file, so a
    // file that grows or shrinks meanwhile still yields the bytes really read.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before any data came; try again.
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            Fail(path, error);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

SaveFile SaveFileBuilder::CreateSaveFile(const std::vector<std::string>& filesPaths, std::int32_t gameFixture,
                                         std::int32_t klFixture, const std::string& gameInformation, const std::string& saveId) {
    return CreateSaveFile(filesPaths, gameFixture, klFixture, gameInformation, saveId,
                          DateTime::FromUtc(std::chrono::system_clock::now()));
}

SaveFile SaveFileBuilder::CreateSaveFile(const std::vector<std::string>& filesPaths, std::int32_t gameFixture,
                                         std::int32_t klFixture, const std::string& gameInformation, const std::string& saveId,
                                         const DateTime& utcNow) {
    if (filesPaths.empty()) throw ArgumentException("The list of paths is empty.");
    SaveFile save;
    SaveFileHeader& header = save.Header;
    header.FilesOrder = filesPaths;
    header.GameFixtureVersion = gameFixture;
    header.LibraryFixtureVersion = klFixture;
    header.GameInformationText = gameInformation;
    header.CloudSaveID = saveId;
    header.UtcTimestamp = utcNow;
    for (const std::string& path : filesPaths) {
        // Checked before reading, since a second entry would stay in FilesOrder while the maps
        // hold the path once.
        if (save.FilesInSave.contains(path)) {
            throw ArgumentException("An item with the same key has already been added. Key: " + path, "filePaths");
        }
        SaveFileBytes bytes = ReadAllBytes(path);
        // The header keeps sizes as int32, so the cast below is exact only up to 2147483647 bytes.
        if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
            throw ArgumentException("File too large for a save archive: " + path, "filePaths");
        }
        header.FileSizes[path] = static_cast<std::int32_t>(bytes.size());
        save.FilesInSave.emplace(path, std::move(bytes));
    }
    // The encoder refuses a header without an engine name.
    if (header.GameEngine.empty()) header.GameEngine = DEFAULT_ENGINE_NAME;
    return save;
}

}  // namespace kl
