/*
 * Creates folders and files that only their owner can use, reporting failure as a Status instead
 * of throwing. Folders are built from the outermost missing parent inwards by recursion, each
 * getting its mode at once. Files are checked and restricted through one open descriptor, so the
 * file examined is the file changed.
 */
#include "platform/base/OwnerOnly.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace base {
namespace {

namespace fs = std::filesystem;

Failure ErrnoFailure(std::string_view what, const fs::path& path, int error) {
    return Fail(std::string(what) + " " + path.string() + ": " + std::strerror(error));
}

}  // namespace

Status CreateOwnerOnlyFolders(const fs::path& folder) {
    if (folder.empty()) return {};
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return Fail(folder.string() + " is not a folder");
    }
    if (errno != ENOENT) return ErrnoFailure("cannot look at", folder, errno);
    // An empty parent ends the recursion for a relative path, and the root is its own parent. A
    // trailing slash also works: "a/b/" has parent "a/b", so the later mkdir reports EEXIST and
    // succeeds.
    if (fs::path parent = folder.parent_path(); parent != folder) {
        if (Status made = CreateOwnerOnlyFolders(parent); !made) return made;
    }
    if (::mkdir(folder.c_str(), S_IRWXU) != 0) {
        // Made at the same moment by someone else: fine when it is a folder.
        if (errno == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
        return ErrnoFailure("cannot create", folder, errno);
    }
    // The umask may have taken bits the owner needs.
    if (::chmod(folder.c_str(), S_IRWXU) != 0) return ErrnoFailure("cannot restrict", folder, errno);
    return {};
}

Status MakeOwnerOnlyFile(const fs::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return {};
    // O_NOFOLLOW refuses a link put there after the lstat, and O_NONBLOCK keeps a FIFO from
    // blocking the open.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return ErrnoFailure("cannot open", file, errno);
    Status result;
    if (::fstat(fd, &info) != 0) {
        result = ErrnoFailure("cannot look at", file, errno);
    } else if (!S_ISREG(info.st_mode)) {
        result = Fail(file.string() + " is not a file");
    } else if ((info.st_mode & 0777) != (S_IRUSR | S_IWUSR) && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        result = ErrnoFailure("cannot restrict", file, errno);
    }
    ::close(fd);
    return result;
}

}  // namespace base
