#pragma once
// Local saves: encoded archives kept as files in the local-save folder.

#include <vector>

#include "data/SaveFile.h"

namespace kl {

class IKLLocalSave {
public:
    virtual ~IKLLocalSave() = default;
    // The known archives, one per path; live.
    virtual const std::vector<SaveFileInfo>& GetSaveFiles() const = 0;
    // Archives the current files into "<save id>.klsavearchive", replacing an earlier one.
    virtual SaveFileInfo Save() = 0;
    // Restores a known archive. ArgumentException "FileInfo corresponding file do not exist."
    // for an unknown one.
    virtual void Load(const SaveFileInfo& info) = 0;
};

}  // namespace kl
