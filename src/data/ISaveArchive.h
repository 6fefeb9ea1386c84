#pragma once
// Turns the player's data files into an archive and puts an archive's files back in place,
// telling the frame when to persist, stop and relaunch around these steps.

#include <string>

#include "data/SaveFile.h"
#include "platform/async/Event.h"

namespace kl {

class ISaveArchive {
public:
    virtual ~ISaveArchive() = default;
    // Handlers may be added and removed from any thread.
    // Raised before an archive's files are read: every module writes its state now.
    virtual async::Event<>& ArchiveStarting() = 0;
    // Raised before files are replaced: the frame shuts down and closes its databases.
    virtual async::Event<>& SaveRestoring() = 0;
    // Raised when the restore has ended, also when it failed: the frame relaunches.
    virtual async::Event<>& SaveRestored() = 0;

    // This installation's save identifier, made and stored on first use.
    virtual std::string GetCurrentSaveId() = 0;
    // Whether this build can take the archive: neither data version is above this build's
    // targets and its format is one this build reads. False for no header.
    virtual bool CheckCompatibility(const SaveFileHeader* header) = 0;
    // Restores the files of a decoded archive (absolute paths) that this build saves.
    virtual void RestoreSave(const SaveFile& saveFile) = 0;
    // A new archive of the current files, not yet encoded.
    virtual SaveFile CreateSave() = 0;
};

}  // namespace kl
