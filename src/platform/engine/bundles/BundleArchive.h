#pragma once
// The bundle file format, and the reader and writer of it.
//
// A bundle file is a POSIX tar archive (pax), gzip-compressed, read and written with libarchive.
// Its members are the index "bundle.json" (first) and the entries' bytes under "files/":
//
//   bundle.json
//     {"format": 1,
//      "name": "page-1",
//      "entries": [
//        {"name": "sticker_12", "type": "Sprite",  "file": "sprites/sticker_12.png", "params": {"pivot": [0.5, 0.5]}},
//        {"name": "sticker_12", "type": "Texture2D", "file": "sprites/sticker_12.png"},
//        {"name": "Page",       "type": "Prefab",  "builder": "AlbumPage", "params": {"page": 3}},
//        {"name": "HomeScene",  "type": "Scene",   "builder": "HomeScene"}],
//      "files": {"sprites/sticker_12.png": {"size": 5120, "crc": 3735928559}}}
//   files/sprites/sticker_12.png
//
// - An entry is a name and a type. Assets (data, sprites, sounds, texts) name a file; scenes
//   ("Scene") and templates ("Prefab") name a builder registered in code and may carry JSON
//   parameters. Several entries may share a file, and a name may be used once per type.
// - "files" lists every member under "files/" with its size and CRC-32; a member the index does
//   not list, or a listed one that is missing or differs, makes the bundle unreadable.
// - The gzip layer's own CRC-32 and length are checked on every read, so a damaged file is
//   refused even when no check value is given.
// - The whole file's CRC-32 is the bundle's check value (the "integrity" of downloads).
//
// Bundle files come from outside (downloads, packaged files): Read checks every part of them and
// refuses the file with a clear error before anything else sees its contents. Nothing is ever
// extracted to the file system.

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/Result.h"

namespace engine {

struct BundleEntry {
    std::string name;
    std::string type;
    // Path under "files/"; empty for scenes and templates without one.
    std::string file;
    // Scenes and templates: the registered builder that makes them.
    std::string builder;
    // null when none.
    nlohmann::json params;
};

// A bundle file's checked contents; plain data, safe to hand between threads.
struct BundleContents {
    std::string name;
    std::vector<BundleEntry> entries;
    std::map<std::string, std::vector<std::uint8_t>> files;
    // CRC-32 and size of the whole bundle file.
    std::uint32_t crc = 0;
    std::uint64_t fileSize = 0;
};

class BundleArchive {
public:
    static constexpr int FORMAT_VERSION = 1;
    static constexpr const char* INDEX_FILE = "bundle.json";
    static constexpr const char* FILES_FOLDER = "files/";
    static constexpr const char* SCENE_TYPE = "Scene";
    static constexpr const char* TEMPLATE_TYPE = "Prefab";

    // Bounds on what a bundle may hold, against damaged or hostile files.
    static constexpr std::uint64_t MAX_FILE_BYTES = 512ull << 20;
    static constexpr std::uint64_t MAX_CONTENT_BYTES = 512ull << 20;
    static constexpr std::uint64_t MAX_INDEX_BYTES = 8ull << 20;
    static constexpr std::size_t MAX_MEMBERS = 100000;

    // The checked contents, or why the file was refused. expectedCrc 0: no check of the whole
    // file (its members are still checked).
    static base::Result<BundleContents> Read(std::span<const std::uint8_t> bytes, std::uint32_t expectedCrc = 0);
    static base::Result<BundleContents> ReadFile(const std::filesystem::path& file, std::uint32_t expectedCrc = 0);

    // 1 to 128 characters from A-Z a-z 0-9 _ . -, not starting with '.'.
    static bool IsValidBundleName(std::string_view name);
    // Relative '/'-separated path without empty, "." or ".." parts, printable ASCII, no '\'.
    static bool IsValidFilePath(std::string_view path);
    // The checks Read makes of an index.
    static base::Status CheckIndex(const nlohmann::json& index);
};

// Builds a bundle file. The result always passes BundleArchive::Read; misuse (bad names,
// duplicates, a file added twice with other bytes) throws std::invalid_argument.
//
//   BundleWriter writer("page-1");
//   writer.AddAsset("sticker_12", "Sprite", "sprites/sticker_12.png", pngBytes);
//   writer.AddTemplate("Page", "AlbumPage", {{"page", 3}});
//   writer.WriteFile(folder / "page-1");
class BundleWriter {
public:
    explicit BundleWriter(std::string bundleName);

    // An entry with its own file (a path under "files/").
    void AddAsset(std::string name, std::string type, std::string file, std::vector<std::uint8_t> bytes,
                  nlohmann::json params = nullptr);
    // Another entry over a file already added (a sprite and a texture of one image).
    void AddAlias(std::string name, std::string type, std::string file, nlohmann::json params = nullptr);
    void AddScene(std::string name, std::string builder, nlohmann::json params = nullptr);
    void AddTemplate(std::string name, std::string builder, nlohmann::json params = nullptr);

    const std::string& name() const { return name_; }
    nlohmann::json Index() const;
    // The file's bytes; the same input always gives the same bytes.
    std::vector<std::uint8_t> Finish() const;
    // Through a temporary file in the same folder and a rename (base::WriteFileAtomically).
    base::Status WriteFile(const std::filesystem::path& path) const;

private:
    void AddEntry(BundleEntry entry);

    std::string name_;
    std::vector<BundleEntry> entries_;
    std::map<std::string, std::vector<std::uint8_t>> files_;
};

}  // namespace engine
