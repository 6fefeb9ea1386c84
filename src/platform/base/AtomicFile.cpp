/*
 * Replaces a file as a whole: the bytes go to a temporary file beside the target, which is flushed
 * and then renamed over it, so a reader opening the target finds the old content or the new, not a
 * mix. Create opens the temporary file, Write appends to it, and Commit publishes it. Until then
 * the writer owns the descriptor and the temporary name, and its destruction gives up both.
 */
#include "platform/base/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace base {
namespace {

namespace fs = std::filesystem;

std::string ErrnoText(std::string_view what, const fs::path& path, int error) {
    std::string text(what);
    text += " ";
    text += path.filename().string();
    text += ": ";
    text += std::strerror(error);
    return text;
}

std::string RandomSuffix() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(8, 'x');
    for (char& c : suffix) c = ALPHABET[generator() % (sizeof(ALPHABET) - 1)];
    return suffix;
}

}  // namespace

Result<AtomicFileWriter> AtomicFileWriter::Create(const fs::path& target, AtomicWriteOptions options) {
    if (target.empty() || !target.has_filename()) return Fail("no file name to write");
    const fs::path folder = target.parent_path();
    if (options.createFolders && !folder.empty()) {
        // Only the folders made here become owner-only; an existing one keeps its mode.
        std::vector<fs::path> missing;
        std::error_code ec;
        // Noted before create_directories, since afterwards new and old folders look alike. With
        // /data present and a target of /data/a/b/f, the list holds /data/a/b and /data/a.
        for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
            missing.push_back(p);
            if (p == p.parent_path()) break;
        }
        fs::create_directories(folder, ec);
        if (ec) return Fail("cannot create the folder of " + target.filename().string() + ": " + ec.message());
        if (options.ownerOnly) {
            for (const fs::path& made : missing) ::chmod(made.c_str(), S_IRWXU);
        }
    }
    const mode_t mode = options.ownerOnly ? (S_IRUSR | S_IWUSR) : (S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    AtomicFileWriter writer;
    writer.target_ = target;
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path temp = target;
        temp += ".tmp-" + RandomSuffix();
        // O_EXCL refuses a name that already exists, links included, so only a file made here is
        // written. Just that clash earns another random name; other errors end the call.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return Fail(ErrnoText("cannot create a temporary file for", target, errno));
        }
        // The mode given to open is masked by the umask; owner-only must hold whatever it is.
        if (options.ownerOnly && ::fchmod(fd, mode) != 0) {
            // Saved before close and unlink can overwrite errno. The writer does not own the file
            // yet, so both are undone by hand.
            const int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return Fail(ErrnoText("cannot restrict", target, error));
        }
        writer.fd_ = fd;
        writer.temp_ = std::move(temp);
        return writer;
    }
    return Fail("cannot find a free temporary name for " + target.filename().string());
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : fd_(other.fd_), target_(std::move(other.target_)), temp_(std::move(other.temp_)), written_(other.written_) {
    other.fd_ = -1;
    // A moved-from path has no promised value; left filled, it would make the old writer's
    // destructor unlink the file the new one is writing.
    other.temp_.clear();
}

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
    if (this != &other) {
        Abandon();
        fd_ = other.fd_;
        target_ = std::move(other.target_);
        temp_ = std::move(other.temp_);
        written_ = other.written_;
        other.fd_ = -1;
        other.temp_.clear();
    }
    return *this;
}

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

Status AtomicFileWriter::Write(std::span<const std::byte> bytes) {
    if (fd_ < 0) return Fail("the file is already closed");
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(ErrnoText("cannot write", target_, errno));
        }
        // write may take less than asked: of 10000 bytes, a first call taking 4096 leaves 5904 for
        // the next round.
        data += n;
        left -= static_cast<std::size_t>(n);
        written_ += static_cast<std::size_t>(n);
    }
    return {};
}

Status AtomicFileWriter::Write(std::string_view bytes) {
    return Write(std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
}

Status AtomicFileWriter::Commit() {
    if (fd_ < 0) return Fail("the file is already closed");
    const int fd = fd_;
    // Given up first so that Abandon, on the failure paths below, removes the temporary file
    // without closing the descriptor a second time.
    fd_ = -1;
    // The data must reach the disk before the name does, or a crash after the rename could leave
    // the target with missing content.
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        Abandon();
        return Fail(ErrnoText("cannot flush", target_, error));
    }
    if (::close(fd) != 0) {
        const int error = errno;
        Abandon();
        return Fail(ErrnoText("cannot close", target_, error));
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        Abandon();
        return Fail(ErrnoText("cannot replace", target_, error));
    }
    // The temporary name is gone, so the destructor must not unlink it. A failure from SyncFolder
    // is still returned, though the target already has the new content.
    temp_.clear();
    return SyncFolder(target_.parent_path());
}

void AtomicFileWriter::Abandon() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

Status WriteFileAtomically(const fs::path& target, std::span<const std::byte> bytes, AtomicWriteOptions options) {
    auto writer = AtomicFileWriter::Create(target, options);
    if (!writer) return Fail(writer.Error());
    // The early return destroys the writer, whose Abandon removes the partial file.
    if (auto written = writer->Write(bytes); !written) return written;
    return writer->Commit();
}

Status WriteFileAtomically(const fs::path& target, std::string_view bytes, AtomicWriteOptions options) {
    return WriteFileAtomically(target, std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()),
                               options);
}

Status SyncFolder(const fs::path& folder) {
    const fs::path dir = folder.empty() ? fs::path(".") : folder;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(ErrnoText("cannot open the folder of", dir, errno));
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // EINVAL means that this folder's file system does not support the sync, which counts as
    // success here.
    if (rc != 0 && error != EINVAL) return Fail(ErrnoText("cannot sync the folder of", dir, error));
    return {};
}

// Unlike Commit, this does not flush the file's own data; the caller must have done so for the
// content to survive a crash.
Status RenameDurably(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return Fail(ErrnoText("cannot replace", to, errno));
    return SyncFolder(to.parent_path());
}

}  // namespace base
