#pragma once
// Folders and files that only their owner may read or write: player data, server state and
// secrets. Modes are set outright, so they hold whatever the process umask is.

#include <filesystem>

#include "platform/base/Result.h"

namespace base {

// Creates every missing folder of the path with mode 0700; folders already there keep theirs.
Status CreateOwnerOnlyFolders(const std::filesystem::path& folder);

// Makes a file owner-only before something else opens it: created empty with mode 0600 when
// missing, group and other access taken away when present. A link is left as it is.
Status MakeOwnerOnlyFile(const std::filesystem::path& file);

}  // namespace base
