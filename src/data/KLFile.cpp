/*
 * Builds the path of a cached file below the data folder and the store folder, after refusing file
 * names that are not plain.
 */
#include "data/KLFile.h"

#include <filesystem>

#include "frame/ArgumentException.h"
#include "frame/BuildConfig.h"
#include "platform/engine/Application.h"

namespace kl {

bool KLFile::IsPlainFileName(std::string_view fileName) {
    // The length 3 makes the NUL part of the searched set; without it the set would end after the
    // backslash. "a/b" and ".." fail, while "a..b" passes.
    return !fileName.empty() && fileName != "." && fileName != ".." &&
           fileName.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string KLFile::GetPersistentFilePath(const std::string& fileName) {
    return GetPersistentFilePath(fileName, engine::Application::persistentDataPath(), BuildConfig::Get()->StoreString());
}

std::string KLFile::GetPersistentFilePath(const std::string& fileName, const std::string& persistentDataPath,
                                          const std::string& storeFolder) {
    // Checked before the folder is created, so a refused name leaves nothing on disk.
    if (!IsPlainFileName(fileName)) {
        throw ArgumentException("The file name must be a plain name inside the store folder", "fileName");
    }
    const std::filesystem::path folder = std::filesystem::path(persistentDataPath) / storeFolder;
    std::filesystem::create_directories(folder);
    return (folder / fileName).string();
}

}  // namespace kl
