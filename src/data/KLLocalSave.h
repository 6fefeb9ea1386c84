#pragma once
// The local-save module. At its initialisation it lists the archives of the local-save folder
// (an unreadable or undecodable file is logged and skipped); each Save writes the archive through
// a temporary file and a rename and records it, replacing an earlier entry with the same path.

#include <memory>
#include <string>
#include <vector>

#include "data/IKLLocalSave.h"
#include "data/ISaveArchive.h"
#include "data/SaveFileEncoder.h"
#include "frame/IKLAppComponent.h"

namespace kl {

class KLLocalSave : public IKLLocalSave, public IKLAppComponent {
public:
    static constexpr const char* SAVE_FILE_EXTENSION = ".klsavearchive";
    static constexpr const char* SAVE_FILE_NAME_PATTERN = "*.klsavearchive";

    // All three are required (ArgumentNullException "saveArchive", "saveFilesPath", "fileEncoder").
    KLLocalSave(std::shared_ptr<ISaveArchive> saveArchive, std::shared_ptr<ISaveFileEncoder> fileEncoder,
                std::string saveFilesPath);

    const std::vector<SaveFileInfo>& GetSaveFiles() const override { return saveFiles_; }
    SaveFileInfo Save() override;
    void Load(const SaveFileInfo& info) override;

    // Lists the folder's archives (not its sub-folders), by name.
    void Initialize() override;
    bool Initialized() const override { return true; }

    const std::string& SaveFilesPath() const { return saveFilesPath; }

private:
    void Register(SaveFileInfo info);

    std::shared_ptr<ISaveArchive> saveArchive;
    std::shared_ptr<ISaveFileEncoder> fileEncoder;
    std::string saveFilesPath;
    std::vector<SaveFileInfo> saveFiles_;
};

}  // namespace kl
