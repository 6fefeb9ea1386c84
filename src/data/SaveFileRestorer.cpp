/*
 * Swaps a set of files under one root folder in two phases, so that a restart finds either the
 * whole old set or the means to finish the new one. A journal in the root, listing the targets, is
 * the only state carried between runs: its first line tells whether the temporary files beside the
 * targets are to be dropped or moved in. ReplaceFiles first settles any earlier journal, then
 * prepares, commits and hands over to RollForward, which recovery also uses for a committed
 * journal. Named crash points between the steps let a test stop at each stage.
 */
#include "data/SaveFileRestorer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "data/DataLog.h"
#include "data/SaveFileEncoder.h"
#include "frame/ArgumentException.h"
#include "platform/base/AtomicFile.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view PREPARE = "prepare";
constexpr std::string_view COMMIT = "commit";
// The length is given because the 16-byte header ends in a NUL, which a view built from the bare
// literal would drop.
constexpr std::string_view SQLITE_HEADER{"SQLite format 3\0", 16};
constexpr std::string_view SIDE_FILE_SUFFIXES[] = {"-journal", "-wal", "-shm"};

// Empty until a test sets it, so CrashPoint normally does nothing.
std::function<void(std::string_view)>& CrashHook() {
    static std::function<void(std::string_view)> hook;
    return hook;
}

void CrashPoint(std::string_view stage) {
    if (CrashHook()) CrashHook()(stage);
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Best effort: a folder that cannot be synced still holds the renamed files.
void SyncFolder(const fs::path& folder) { static_cast<void>(base::SyncFolder(folder)); }

// Writes and flushes a whole file at the fixed temporary name the journal's recovery looks for.
// A stale one is removed first, so the file is always created new and a link there is never
// followed.
void WriteFlushed(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) Fail("cannot replace file", path, errno);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) Fail("cannot write file", path, errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the data: if 4096 of 10000 bytes go out, the next round
        // starts at offset 4096 with 5904 left.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, since close may overwrite errno.
            int error = errno;
            ::close(fd);
            Fail("cannot write file", path, error);
        }
        done += static_cast<std::size_t>(n);
    }
    // The contents must be on disk before the journal says "commit", or recovery could move an
    // incomplete file over a good one.
    if (::fsync(fd) != 0) {
        int error = errno;
        ::close(fd);
        Fail("cannot flush file", path, error);
    }
    if (::close(fd) != 0) Fail("cannot write file", path, errno);
}

void RenameOver(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) Fail("cannot move file into place", to, errno);
}

// A file that is missing or shorter than 16 bytes counts as no database.
bool StartsWithSqliteHeader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char header[16] = {};
    in.read(header, sizeof header);
    return in.gcount() == 16 && std::string_view(header, 16) == SQLITE_HEADER;
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// The writer reports failures as values; they are turned into exceptions here, with its text as
// the message and a general I/O error as the code.
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    auto failed = [&](const std::string& error) {
        throw fs::filesystem_error(error, path, std::make_error_code(std::errc::io_error));
    };
    auto writer = base::AtomicFileWriter::Create(path, {.ownerOnly = true});
    if (!writer) failed(writer.Error());
    if (auto written = writer->Write(std::as_bytes(bytes)); !written) failed(written.Error());
    CrashPoint("atomic-temp-written");
    if (auto committed = writer->Commit(); !committed) failed(committed.Error());
    CrashPoint("atomic-renamed");
}

// "/data/" becomes "/data", while "/" alone is kept.
SaveFileRestorer::SaveFileRestorer(std::string root) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

void SaveFileRestorer::SetCrashPointForTests(std::function<void(std::string_view)> hook) { CrashHook() = std::move(hook); }

std::string SaveFileRestorer::JournalPath() const { return root_ + "/" + JOURNAL_NAME; }

void SaveFileRestorer::ReplaceFiles(const std::vector<std::pair<std::string, const SaveFileBytes*>>& files) {
    // Must come first: the new journal takes the old one's place, and its list of files to finish
    // or remove would be lost.
    RecoverInterrupted();
    std::vector<std::string> relative;
    std::set<std::string> seen;
    // The whole list is checked before anything is written, so a refused call leaves no journal
    // and no temporary files of its own.
    for (const auto& [path, bytes] : files) {
        std::string below = SaveFileEncoder::RelativeUnder(path, root_);
        // A newline separates journal entries, so a path containing one would be read back as two.
        if (below.empty() || below.find('\n') != std::string::npos || below == JOURNAL_NAME || bytes == nullptr) {
            throw ArgumentException("Cannot restore a file outside the data folder: " + path, "files");
        }
        // Two entries for one target would share a temporary name, and the second would replace
        // the first.
        if (!seen.insert(below).second) throw ArgumentException("A file is listed twice: " + path, "files");
        std::error_code ec;
        const fs::path target = fs::path(root_) / below;
        // A folder at the target would make the rename fail after the commit, when the old files
        // can no longer be kept.
        if (fs::exists(target, ec) && !fs::is_regular_file(target, ec)) {
            Fail("cannot replace what is not a file", target.string(), EISDIR);
        }
        relative.push_back(std::move(below));
    }

    // One line for the state, then one per file: "prepare\na/b\nc.db". It is written before the
    // first temporary file, so recovery knows which ones to remove.
    std::string journal(PREPARE);
    for (const std::string& below : relative) journal += "\n" + below;
    std::vector<std::string> temps;
    try {
        WriteFileAtomically(JournalPath(), AsBytes(journal));
        CrashPoint("prepared");
        for (std::size_t i = 0; i < files.size(); ++i) {
            const fs::path target = fs::path(root_) / relative[i];
            fs::create_directories(target.parent_path());
            const std::string temp = target.string() + TEMP_SUFFIX;
            // Noted before the write, so that a half-written file is removed too.
            temps.push_back(temp);
            WriteFlushed(temp, *files[i].second);
            CrashPoint("temp-written");
        }
        // The folder entries of the temporary files should be durable before the commit relies on
        // them.
        for (const std::string& temp : temps) SyncFolder(fs::path(temp).parent_path());
        // Only the first word changes: "prepare\na/b" becomes "commit\na/b".
        journal.replace(0, PREPARE.size(), COMMIT);
        WriteFileAtomically(JournalPath(), AsBytes(journal));
    } catch (...) {
        // Cleanup uses the non-throwing overloads, so the original error is the one that reaches
        // the caller. Folders created above stay.
        std::error_code ignored;
        for (const std::string& temp : temps) fs::remove(temp, ignored);
        // Removed after the temporary files, so that a crash during cleanup still leaves the list
        // for recovery.
        fs::remove(JournalPath(), ignored);
        throw;
    }
    CrashPoint("committed");
    // From here on the new files win: a failure is finished by the next recovery.
    RollForward(relative);
}

// Can be repeated after a crash at any step: a file still waiting has its temporary file, and one
// already moved is skipped.
void SaveFileRestorer::RollForward(const std::vector<std::string>& relativePaths) {
    std::set<fs::path> folders;
    for (const std::string& below : relativePaths) {
        const fs::path target = fs::path(root_) / below;
        const std::string temp = target.string() + TEMP_SUFFIX;
        std::error_code ec;
        if (!fs::exists(temp, ec)) continue;  // already moved in
        if (StartsWithSqliteHeader(temp)) {
            // A stale journal beside a replaced database would be played back into it.
            for (std::string_view suffix : SIDE_FILE_SUFFIXES) fs::remove(target.string() + std::string(suffix), ec);
        }
        // The side files go before the rename. In the other order, a crash in between would leave
        // no temporary file, the next run would skip this target, and the stale side files would
        // remain.
        RenameOver(temp, target.string());
        folders.insert(target.parent_path());
        CrashPoint("replaced");
    }
    // The renames are flushed before the journal goes, because without it nothing would finish
    // those that did not reach the disk.
    for (const fs::path& folder : folders) SyncFolder(folder);
    std::error_code ec;
    fs::remove(JournalPath(), ec);
    SyncFolder(root_);
    CrashPoint("done");
}

bool SaveFileRestorer::RecoverInterrupted() {
    std::error_code ec;
    if (!fs::exists(JournalPath(), ec)) return false;
    std::ifstream in(JournalPath(), std::ios::binary);
    std::string state;
    std::getline(in, state);
    std::vector<std::string> relative;
    for (std::string line; std::getline(in, line);) {
        // Lines such as "../x" or an empty one are dropped, so a damaged journal does not name
        // files above the root.
        if (SaveFileEncoder::IsPlainRelativePath(line)) relative.push_back(line);
    }
    in.close();
    // Any other first line, even an empty one, is treated as not committed, and the targets are
    // left alone.
    if (state == COMMIT) {
        data_log::Warning("SaveFileRestorer", "Finishing a restore of saved files that was cut short");
        RollForward(relative);
        return true;
    }
    data_log::Warning("SaveFileRestorer", "Removing what a restore of saved files that was cut short had written");
    for (const std::string& below : relative) fs::remove(root_ + "/" + below + TEMP_SUFFIX, ec);
    fs::remove(JournalPath(), ec);
    return true;
}

}  // namespace kl
