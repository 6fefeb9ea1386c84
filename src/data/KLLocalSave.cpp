/*
 * Keeps save archives as files in one folder, with a list of the known ones. Initialize fills the
 * list from disk, Save creates, encodes and writes an archive and lists it, and Load decodes a
 * listed one and hands it on for restoring. Load refuses an entry that is not listed, so
 * Initialize or Save has to come first.
 */
#include "data/KLLocalSave.h"

#include <algorithm>
#include <filesystem>

#include "data/SaveFileBuilder.h"
#include "data/SaveFileRestorer.h"
#include "frame/Extensions.h"

namespace kl {
namespace {
namespace fs = std::filesystem;
}  // namespace

KLLocalSave::KLLocalSave(std::shared_ptr<ISaveArchive> archive, std::shared_ptr<ISaveFileEncoder> encoder, std::string folder)
    : saveArchive(Extensions::ThrowIfNull(std::move(archive), "saveArchive")), saveFilesPath(std::move(folder)) {
    if (saveFilesPath.empty()) throw ArgumentNullException("saveFilesPath");
    fileEncoder = Extensions::ThrowIfNull(std::move(encoder), "fileEncoder");
}

void KLLocalSave::Register(SaveFileInfo info) {
    auto known = std::find(saveFiles_.begin(), saveFiles_.end(), info);
    // The newer description wins, so the listed text is the archive's own.
    if (known != saveFiles_.end()) {
        *known = std::move(info);
    } else {
        saveFiles_.push_back(std::move(info));
    }
}

void KLLocalSave::Initialize() {
    std::error_code ec;
    // A folder that is missing or cannot be examined counts as holding no saves; Save creates it
    // when needed.
    if (!fs::is_directory(saveFilesPath, ec)) return;
    std::vector<fs::path> archives;
    for (const auto& entry : fs::directory_iterator(saveFilesPath, ec)) {
        if (entry.is_regular_file(ec) && entry.path().extension() == SAVE_FILE_EXTENSION) archives.push_back(entry.path());
    }
    // Directory order is unspecified; sorting by path makes the list order repeatable.
    std::sort(archives.begin(), archives.end());
    for (const fs::path& path : archives) {
        try {
            SaveFileBytes bytes = SaveFileBuilder::ReadAllBytes(path.string());
            // The whole archive is decoded to get its description; one that fails is skipped
            // without losing the rest.
            SaveFile save = fileEncoder->Decode(bytes);
            Register({save.Header.GameInformationText, path.string()});
        } catch (const std::exception& e) {
            Extensions::LogWarning(*this, "Skipping the local save {0}, which cannot be read: {1}", path.string(),
                                   std::string(e.what()));
        }
    }
}

SaveFileInfo KLLocalSave::Save() {
    SaveFile save = saveArchive->CreateSave();
    SaveFileBytes bytes = fileEncoder->Encode(save);
    // The name comes from CloudSaveID, so a later save with the same ID gets the same path and
    // takes the place of the earlier file.
    const std::string name = Extensions::RemoveInvalidFileNameCharacters(save.Header.CloudSaveID) + SAVE_FILE_EXTENSION;
    fs::create_directories(saveFilesPath);
    const std::string path = (fs::path(saveFilesPath) / name).string();
    WriteFileAtomically(path, bytes);
    SaveFileInfo info{save.Header.GameInformationText, path};
    // Listed only after the write has returned, so an exception before this leaves the list as it
    // was.
    Register(info);
    return info;
}

void KLLocalSave::Load(const SaveFileInfo& info) {
    if (std::find(saveFiles_.begin(), saveFiles_.end(), info) == saveFiles_.end()) {
        throw ArgumentException("FileInfo corresponding file do not exist.");
    }
    SaveFileBytes bytes = SaveFileBuilder::ReadAllBytes(info.ArchivePath);
    // Decoding ends before RestoreSave is called, so an archive that fails to decode replaces no
    // files.
    saveArchive->RestoreSave(fileEncoder->Decode(bytes));
}

}  // namespace kl
