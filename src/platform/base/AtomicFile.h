#pragma once
// Writing a file so that a reader, or the next launch after a crash, sees either the old
// contents or the new ones, never a mix: a temporary file created exclusively (no links followed)
// beside the target, written, flushed and fsynced, renamed over the target, then the folder
// fsynced so the rename itself is durable.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

#include "platform/base/Result.h"

namespace base {

struct AtomicWriteOptions {
    // 0600 whatever the umask (secrets, player data); otherwise 0644 under the umask.
    bool ownerOnly = false;
    // Creates missing parent folders (0700 when ownerOnly).
    bool createFolders = false;
};

// For content that arrives in pieces (downloads). Nothing is visible at the target until Commit;
// a writer dropped without Commit removes its temporary file.
class AtomicFileWriter {
public:
    static Result<AtomicFileWriter> Create(const std::filesystem::path& target, AtomicWriteOptions options = {});

    AtomicFileWriter(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter& operator=(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    Status Write(std::span<const std::byte> bytes);
    Status Write(std::string_view bytes);
    std::size_t BytesWritten() const { return written_; }
    // Flushes, renames over the target and syncs the folder. The writer is spent afterwards.
    Status Commit();
    // Drops the temporary file; the target is untouched.
    void Abandon();

    const std::filesystem::path& TemporaryPath() const { return temp_; }

private:
    AtomicFileWriter() = default;

    int fd_ = -1;
    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::size_t written_ = 0;
};

Status WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, AtomicWriteOptions options = {});
Status WriteFileAtomically(const std::filesystem::path& target, std::span<const std::byte> bytes,
                           AtomicWriteOptions options = {});

// Makes the folder's entries (a rename, a removal) durable.
Status SyncFolder(const std::filesystem::path& folder);

// Renames a finished file over the target and syncs the folder (for files this writer did not
// make, such as a file moved in from elsewhere in the same folder).
Status RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace base
