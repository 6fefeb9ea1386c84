#pragma once
// Cached files of a store: persistent data folder / store folder ("google", "apple", "amazon") /
// file name. File names may come from the server, so only a plain name is taken.

#include <string>
#include <string_view>

namespace kl {

class KLFile {
public:
    // Creates the store folder (with any missing parent) and answers the file's path; the file
    // itself is not touched. A name that is empty, ".", "..", or holds a separator or NUL throws
    // ArgumentException naming "fileName".
    static std::string GetPersistentFilePath(const std::string& fileName);
    // The same under an explicit data folder and store folder.
    static std::string GetPersistentFilePath(const std::string& fileName, const std::string& persistentDataPath,
                                             const std::string& storeFolder);

    static bool IsPlainFileName(std::string_view fileName);
};

}  // namespace kl
