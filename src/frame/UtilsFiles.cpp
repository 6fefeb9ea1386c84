// The parts of Utils that reach the application's folders and command line.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "frame/Extensions.h"
#include "frame/KLDebug.h"
#include "frame/Utils.h"
#include "platform/base/AtomicFile.h"
#include "platform/engine/Application.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

// Works on the text of the path alone: "/x/y/Raw" gives "/x/y", whether or not the folder exists.
std::string DataPath() {
    // The packaged files sit in a folder of the data folder, as on a device.
    return fs::path(engine::Application::streamingAssetsPath()).parent_path().string();
}

// The file of a relative path under a base folder; nothing (and a warning) for a path that could
// leave the folder.
std::optional<std::string> Resolve(std::string_view relativePath, Utils::BaseFolder folder) {
    // The test comes before the join, so a refused path never reaches a file call.
    if (!Extensions::IsSafeRelativePath(relativePath)) {
        KLDebug::LogWarning("[Utils] refused path: " + std::string(relativePath));
        return std::nullopt;
    }
    std::string root = Utils::TranslateBaseFolder(folder);
    // An empty root would make MergePath return "/file", a path at the top of the file system, so
    // it ends here.
    if (root.empty()) return std::nullopt;
    return Utils::MergePath(root, relativePath);
}

// A reader never sees half a file.
constexpr base::AtomicWriteOptions WRITE_OPTIONS{.createFolders = true};

// Unlike ReadTextFile, this keeps a byte-order mark and converts nothing, so copies made from it
// match the source byte for byte.
std::optional<std::string> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

std::string Utils::TranslateBaseFolder(BaseFolder folder) {
    switch (folder) {
        case BaseFolder::StreamingAssets:
            return engine::Application::streamingAssetsPath();
        case BaseFolder::PersistentDataPath:
            return engine::Application::persistentDataPath();
        case BaseFolder::DataPath:
            return DataPath();
    }
    // Reached when the argument holds a value outside the three enumerators, which a cast can
    // produce.
    return {};
}

// A jar address in text form: the part before '!' names the archive and the part after it the
// folder inside. File system calls cannot open it as a path.
std::string Utils::androidStreamingAssets() { return "jar:file://" + DataPath() + "!/assets/"; }
std::string Utils::iosStreamingAssets() { return DataPath() + "/Raw/"; }
std::string Utils::defaultStreamingAssets() { return DataPath() + "/StreamingAssets/"; }

void Utils::isFileInStreamingAssets(std::string_view relativePath, const std::function<void(bool)>& callback) {
    std::optional<std::string> path = Resolve(relativePath, BaseFolder::StreamingAssets);
    std::error_code ec;
    // The test of path comes first, so a refused path is never dereferenced. A folder, a missing
    // file or a lookup error gives false without throwing.
    bool exists = path && fs::is_regular_file(*path, ec);
    if (callback) callback(exists);
}

void Utils::ReadFileInStreamingAssets(std::string_view relativePath, const std::function<void(const std::string&)>& callback) {
    std::optional<std::string> text = ReadTextFile(relativePath, BaseFolder::StreamingAssets);
    // The callback gets the same empty text for a file that is empty and for one that could not be
    // read.
    if (callback) callback(text.value_or(std::string()));
}

std::optional<std::string> Utils::ReadTextFile(std::string_view relativePath, BaseFolder folder) {
    std::optional<std::string> path = Resolve(relativePath, folder);
    if (!path) return std::nullopt;
    return ReadTextFile(*path);
}

bool Utils::RestoreFileFromDefault(std::string_view sourceFile, std::string_view targetFile, BaseFolder sourceFolder,
                                   BaseFolder targetFolder, int, const std::function<void()>& finished) {
    bool restored = false;
    std::optional<std::string> source = Resolve(sourceFile, sourceFolder);
    std::optional<std::string> target = Resolve(targetFile, targetFolder);
    // Both paths are resolved before anything is read, so a refusal of either leaves the target
    // untouched.
    if (source && target) {
        std::optional<std::string> bytes = ReadBytes(*source);
        if (!bytes) {
            KLDebug::LogError("[Utils] default file could not be read: " + std::string(sourceFile));
        } else if (!base::WriteFileAtomically(*target, *bytes, WRITE_OPTIONS)) {
            KLDebug::LogError("[Utils] file could not be restored: " + std::string(targetFile));
        } else {
            restored = true;
        }
    }
    // Runs inside this call, after failures too, and before the caller has the result in hand.
    if (finished) finished();
    return restored;
}

std::optional<std::string> Utils::ReadCachedTextFile(std::string_view relativePath, BaseFolder fallbackFolder,
                                                     BaseFolder cacheFolder) {
    // The same relative path serves both folders. If it cannot be resolved in the cache folder,
    // the fallback is not tried.
    std::optional<std::string> cached = Resolve(relativePath, cacheFolder);
    if (!cached) return std::nullopt;
    std::error_code ec;
    // An existing cached file wins without being compared with the default, so a changed default
    // has no effect until the cached copy is gone.
    if (!fs::is_regular_file(*cached, ec)) {
        std::optional<std::string> fallback = Resolve(relativePath, fallbackFolder);
        std::optional<std::string> bytes = fallback ? ReadBytes(*fallback) : std::nullopt;
        if (!bytes) {
            KLDebug::LogError("[Utils] default file could not be read: " + std::string(relativePath));
            return std::nullopt;
        }
        // A failed write does not lose the text: it is read from the default instead, and the next
        // call tries to cache it again. The fallback path is known to be set here, because bytes
        // were read from it.
        if (!base::WriteFileAtomically(*cached, *bytes, WRITE_OPTIONS)) {
            KLDebug::LogWarning("[Utils] default file could not be cached: " + std::string(relativePath));
            return ReadTextFile(*fallback);
        }
    }
    // Old and freshly written copies are both read here, so byte-order marks are handled alike.
    return ReadTextFile(*cached);
}

std::string Utils::GetCmdArg(std::string_view name, std::string_view defaultValue) {
    std::vector<std::string> args = engine::Application::GetCommandLineArgs();
    for (size_t i = 0; i < args.size(); ++i) {
        // A name in last place has no value behind it and ends in the default. With "-x", "1" the
        // name "-x" gives "1"; the next argument is returned even if it looks like another name.
        if (args[i] == name && i + 1 < args.size()) return args[i + 1];
    }
    KLDebug::LogError(Extensions::FormatInvariant("Error getting cmd arg {0}", name));
    return std::string(defaultValue);
}

bool Utils::GetCmdFlag(std::string_view name) {
    for (const std::string& arg : engine::Application::GetCommandLineArgs()) {
        // The whole argument must match: "-log=1" does not set the flag "-log".
        if (arg == name) return true;
    }
    return false;
}

}  // namespace kl
