#pragma once
// Replacing saved files without ever leaving a mix of old and new ones, even when the process
// dies half-way.
//
// ReplaceFiles writes every new file to a temporary file beside its target and flushes it, then
// records the list in a journal in the data folder ("commit"), then moves each temporary file over
// its target (removing a database's stale journal files first) and removes the journal. A crash
// before the commit leaves the old files (RecoverInterrupted removes the temporary files); a crash
// after it is finished by RecoverInterrupted, which every database open runs first.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/SaveFile.h"

namespace kl {

// Writes the whole file, owner-only, through base::AtomicFileWriter: a reader finds the old
// content or the new one. Throws std::filesystem::filesystem_error. Its two steps are crash points
// ("atomic-temp-written", "atomic-renamed").
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

class SaveFileRestorer {
public:
    static constexpr const char* JOURNAL_NAME = ".klrestore-journal";
    static constexpr const char* TEMP_SUFFIX = ".klrestore";

    // root: the data folder; every file replaced lies under it.
    explicit SaveFileRestorer(std::string root);

    // Files by absolute path. Throws (std::filesystem::filesystem_error, ArgumentException for a
    // path outside the root) with the old files in place when the new ones cannot all be written.
    void ReplaceFiles(const std::vector<std::pair<std::string, const SaveFileBytes*>>& files);

    // Completes a committed replacement that was cut short, or removes what an uncommitted one
    // left. True when there was one.
    bool RecoverInterrupted();

    const std::string& Root() const { return root_; }

    // Called with the name of each step as it is reached ("temp-written", "committed",
    // "replaced", "done", "atomic-temp-written", ...); a test may end the process there.
    static void SetCrashPointForTests(std::function<void(std::string_view stage)> hook);

private:
    std::string JournalPath() const;
    void RollForward(const std::vector<std::string>& relativePaths);

    std::string root_;
};

}  // namespace kl
