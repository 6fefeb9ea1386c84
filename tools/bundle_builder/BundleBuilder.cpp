/*
 * Packs source folders into bundle archives and brings an output folder in step with them. Build
 * groups the sub-folders of the source roots by name, BuildBundle turns each group into archive
 * bytes in memory, and the checksum and hash of those bytes go into the manifest. Writing starts
 * after that, so a fault found in a bundle source or in the manifest's data leaves the output
 * untouched. Packaged files are written first, then the bundles, then the manifest, and leftovers
 * are found by comparing the folder with what this run produced.
 */
#include "BundleBuilder.h"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/base/AtomicFile.h"
#include "platform/base/StringUtils.h"
#include "platform/engine/bundles/AssetBundleManifest.h"
#include "platform/engine/bundles/BundleArchive.h"
#include "platform/engine/bundles/Crc32.h"

namespace bundlebuilder {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* CONFIG_FILE = "bundle.json";
// The copies made from the packaged-files source, so that the next run can remove stale ones.
constexpr const char* COPIES_FILE = ".packaged-copies.json";

// Being noreturn, it can end a function that must return a value, as TypesOf does.
[[noreturn]] void Fault(const fs::path& where, const std::string& what) {
    throw std::runtime_error(where.generic_string() + ": " + what);
}

Bytes ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) Fault(file, "cannot be read");
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each byte gives its high half first, so 0x3a becomes "3a", and the 16 bytes of an MD5 digest
// give 32 digits. Build parses the text into the manifest's Hash128.
std::string Md5Hex(const Bytes& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += DIGITS[digest[i] >> 4];
        out += DIGITS[digest[i] & 0xF];
    }
    return out;
}

// One dotted part anywhere hides the path: "art/.cache/a.png" is hidden as well as ".a.png". The
// path must be relative to the scanned folder, or a dotted folder above the root would hide
// everything.
bool Hidden(const fs::path& relative) {
    for (const auto& part : relative) {
        if (!part.empty() && part.string().front() == '.') return true;
    }
    return false;
}

// Regular files under folder, as sorted relative paths, hidden ones left out.
std::vector<fs::path> FilesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file()) continue;
        fs::path relative = fs::relative(item.path(), folder);
        if (!Hidden(relative)) files.push_back(relative);
    }
    // Directory iteration has no set order; sorting makes the result the same on every machine.
    std::sort(files.begin(), files.end());
    return files;
}

// The order of the result matters: BuildBundle stores the bytes under the first type and adds the
// others as aliases. The extension decides, except for JSON, whose content can name its own type.
std::vector<std::string> TypesOf(const fs::path& file, const Bytes& bytes) {
    const std::string ext = base::ToLower(file.extension().string());
    if (ext == ".png") return {"Sprite", "Texture2D"};
    if (ext == ".wav" || ext == ".ogg") return {"AudioClip"};
    if (ext == ".json") {
        // With exceptions switched off, a parse error comes back as a discarded value, so the
        // fault can name the file.
        auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (json.is_discarded()) Fault(file, "is not valid JSON");
        // An object with "$type" becomes an entry of that type; other JSON, lists included, is
        // plain text.
        if (json.is_object() && json.contains("$type")) {
            if (!json["$type"].is_string()) Fault(file, "\"$type\" is not a text");
            return {json["$type"].get<std::string>()};
        }
        return {"TextAsset"};
    }
    static const std::set<std::string> TEXT = {".txt", ".bytes", ".csv", ".xml", ".yaml", ".html", ".htm"};
    if (TEXT.count(ext) != 0) return {"TextAsset"};
    Fault(file, "has an extension that no bundle entry type takes");
}

// Absent and explicitly null members look alike to callers. The result is a reference into the
// object, or to a static null that outlives the call, so the object must stay alive and unchanged
// while it is used.
const nlohmann::json& MemberOrNull(const nlohmann::json& object, const char* key) {
    static const nlohmann::json NONE;
    auto it = object.find(key);
    return it == object.end() ? NONE : *it;
}

// What the manifest needs to know of a bundle, next to its finished archive. The bytes must be
// final before Build hashes them.
struct BuiltBundle {
    std::string name;
    std::vector<std::string> dependencies;
    Bytes bytes;
};

// The flag picks both the member name used in messages and the writer call. A null list means the
// member is absent and adds nothing.
void AddBuiltInCode(engine::BundleWriter& writer, const fs::path& config, const nlohmann::json& list, bool scenes) {
    if (list.is_null()) return;
    const char* key = scenes ? "scenes" : "templates";
    if (!list.is_array()) Fault(config, std::string("\"") + key + "\" is not a list");
    for (const auto& item : list) {
        // The contains tests must come before the lookups: indexing a const JSON object with a
        // missing key is undefined behaviour.
        if (!item.is_object() || !item.contains("name") || !item["name"].is_string() || !item.contains("builder") ||
            !item["builder"].is_string()) {
            Fault(config, std::string("each of \"") + key + "\" needs a \"name\" and a \"builder\"");
        }
        const nlohmann::json& params = MemberOrNull(item, "params");
        if (scenes) {
            writer.AddScene(item["name"].get<std::string>(), item["builder"].get<std::string>(), params);
        } else {
            writer.AddTemplate(item["name"].get<std::string>(), item["builder"].get<std::string>(), params);
        }
    }
}

// folders: the bundle's folder in each root that has it, earlier roots first.
BuiltBundle BuildBundle(const std::vector<fs::path>& folders, const std::string& name) {
    BuiltBundle built{name, {}, {}};
    // One bundle.json serves the whole bundle; those of later folders are not merged in. If no
    // folder has one, this path does not exist and the configuration stays an empty object.
    fs::path configPath = folders.front() / CONFIG_FILE;
    for (const auto& folder : folders) {
        if (fs::exists(folder / CONFIG_FILE)) {
            configPath = folder / CONFIG_FILE;
            break;
        }
    }
    nlohmann::json config = nlohmann::json::object();
    if (fs::exists(configPath)) {
        Bytes text = ReadBytes(configPath);
        config = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        if (config.is_discarded() || !config.is_object()) Fault(configPath, "is not a JSON object");
        // Unknown members are refused so that a misspelt one, such as "asset" for "assets", stops
        // the build instead of being silently ignored.
        for (const auto& [key, value] : config.items()) {
            if (key != "dependencies" && key != "scenes" && key != "templates" && key != "assets") {
                Fault(configPath, "unknown member \"" + key + "\"");
            }
        }
    }
    // This reference and the one for "assets" point into config, which must not be changed from
    // here on. Dependency names are only collected; whether they fit together can be judged when
    // the manifest receives all bundles.
    const nlohmann::json& dependencies = MemberOrNull(config, "dependencies");
    if (!dependencies.is_null()) {
        if (!dependencies.is_array()) Fault(configPath, "\"dependencies\" is not a list");
        for (const auto& dep : dependencies) {
            if (!dep.is_string()) Fault(configPath, "\"dependencies\" holds something other than names");
            built.dependencies.push_back(dep.get<std::string>());
        }
    }
    const nlohmann::json& overrides = MemberOrNull(config, "assets");
    if (!overrides.is_null() && !overrides.is_object()) Fault(configPath, "\"assets\" is not an object");

    engine::BundleWriter writer(name);
    std::set<std::string> used;
    // emplace leaves an existing key alone, which is what lets the earlier root win. With
    // "icons/cat.png" in two roots, the second file is not read at all. The map also hands the
    // files to the writer in path order.
    std::map<std::string, fs::path> sources;  // path in the bundle -> file; earlier roots win
    for (const auto& folder : folders) {
        for (const fs::path& relative : FilesUnder(folder)) {
            // Only a bundle.json at the top of the folder is configuration; "sub/bundle.json" is
            // packed like other JSON.
            if (relative.generic_string() != CONFIG_FILE) sources.emplace(relative.generic_string(), folder / relative);
        }
    }
    for (const auto& [path, file] : sources) {
        const fs::path relative(path);
        Bytes bytes = ReadBytes(file);
        static const nlohmann::json NO_SETTINGS;
        // Both branches are lvalues of the same type, so this binds without copying. A null result
        // means the file has no settings of its own.
        const nlohmann::json& custom = overrides.is_object() ? MemberOrNull(overrides, path.c_str()) : NO_SETTINGS;
        if (!custom.is_null()) used.insert(path);
        if (!custom.is_null() && !custom.is_object()) Fault(configPath, "the settings of \"" + path + "\" are not an object");
        // By default the entry is named after the file without folder or last extension:
        // "icons/cat.png" becomes "cat". Files in different folders can therefore ask for the same
        // name, which "name" in the settings can resolve.
        std::string entryName = relative.stem().string();
        std::vector<std::string> types;
        nlohmann::json params;
        if (custom.is_object()) {
            if (custom.contains("name")) {
                if (!custom["name"].is_string()) Fault(configPath, "the name of \"" + path + "\" is not a text");
                entryName = custom["name"].get<std::string>();
            }
            if (custom.contains("types")) {
                if (!custom["types"].is_array() || custom["types"].empty())
                    Fault(configPath, "the types of \"" + path + "\" are not a list");
                for (const auto& t : custom["types"]) {
                    if (!t.is_string()) Fault(configPath, "the types of \"" + path + "\" are not texts");
                    types.push_back(t.get<std::string>());
                }
            }
            params = MemberOrNull(custom, "params");
        }
        // Must run before the bytes are moved into the writer, since a JSON file is typed by its
        // content. Types given in the settings replace the derived ones entirely, and the
        // extension is then not checked.
        if (types.empty()) types = TypesOf(file, bytes);
        try {
            // The file is stored once. A PNG without settings is added as "Sprite", then the loop
            // adds the alias "Texture2D" with the same name, path and params.
            writer.AddAsset(entryName, types.front(), path, std::move(bytes), params);
            for (std::size_t i = 1; i < types.size(); ++i) writer.AddAlias(entryName, types[i], path, params);
        } catch (const std::invalid_argument& e) {
            Fault(file, e.what());
        }
    }
    // Settings for a path that matched no packed file are an error, so a renamed or deleted asset
    // cannot leave its settings behind unnoticed.
    if (overrides.is_object()) {
        for (const auto& [path, value] : overrides.items()) {
            if (used.count(path) == 0) Fault(configPath, "\"assets\" names \"" + path + "\", which is not in the bundle");
        }
    }
    // The writer's exceptions do not say which source is to blame, so they are rethrown with the
    // configuration's path.
    try {
        AddBuiltInCode(writer, configPath, MemberOrNull(config, "scenes"), true);
        AddBuiltInCode(writer, configPath, MemberOrNull(config, "templates"), false);
    } catch (const std::invalid_argument& e) {
        Fault(configPath, e.what());
    }
    built.bytes = writer.Finish();
    return built;
}

// True when it wrote (the file was missing or held other bytes).
bool WriteIfChanged(const fs::path& file, const Bytes& bytes) {
    std::error_code ec;
    // The size is compared first, so contents are read only when the lengths agree. The error_code
    // overloads let a missing file count as changed instead of throwing.
    if (fs::is_regular_file(file, ec) && fs::file_size(file, ec) == bytes.size() && ReadBytes(file) == bytes) return false;
    if (auto written = base::WriteFileAtomically(file, std::as_bytes(std::span(bytes)), {.createFolders = true}); !written) {
        Fault(file, written.Error());
    }
    return true;
}

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

BuildReport Build(const BuildOptions& options) {
    BuildReport report;
    std::vector<BuiltBundle> bundles;
    // Each vector keeps the order of the roots, which BuildBundle relies on for precedence.
    std::map<std::string, std::vector<fs::path>> folders;  // by bundle name, sorted
    for (const auto& root : options.bundleSources) {
        if (root.empty() || !fs::is_directory(root)) continue;
        for (const auto& item : fs::directory_iterator(root)) {
            const std::string name = item.path().filename().string();
            if (!item.is_directory() || name.front() == '.') continue;
            if (!engine::BundleArchive::IsValidBundleName(name)) Fault(item.path(), "is not a valid bundle name");
            if (name == engine::AssetBundleManifest::BUNDLE_NAME) Fault(item.path(), "is the name of the manifest bundle");
            folders[name].push_back(item.path());
        }
    }
    for (const auto& [name, bundleFolders] : folders) bundles.push_back(BuildBundle(bundleFolders, name));

    std::vector<engine::AssetBundleManifest::BundleInfo> infos;
    for (const auto& b : bundles) {
        // Checksum and hash cover the complete archive, exactly as it is written later.
        infos.push_back({b.name, b.dependencies, engine::Crc32::Of(b.bytes), engine::Hash128::Parse(Md5Hex(b.bytes))});
    }
    std::shared_ptr<engine::AssetBundleManifest> manifest;
    try {
        manifest = engine::AssetBundleManifest::Create(std::move(infos));
    } catch (const std::invalid_argument& e) {
        // A manifest fault concerns the bundles together, so the first root stands in as the
        // place, or the word "bundles" when there are no roots.
        Fault(options.bundleSources.empty() ? fs::path("bundles") : options.bundleSources.front(), e.what());
    }
    engine::BundleWriter manifestWriter(engine::AssetBundleManifest::BUNDLE_NAME);
    manifestWriter.AddAsset(engine::AssetBundleManifest::ASSET_NAME, engine::AssetBundleManifest::TYPE_NAME, "manifest.json",
                            ToBytes(manifest->ToJson().dump(1)));

    // Packaged files first, so that a stray "Bundles" file among them cannot hide ours.
    const fs::path copiesFile = options.output / COPIES_FILE;
    std::set<std::string> previousCopies;
    if (fs::exists(copiesFile)) {
        Bytes text = ReadBytes(copiesFile);
        auto list = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        if (list.is_array()) {
            for (const auto& item : list) {
                if (item.is_string()) previousCopies.insert(item.get<std::string>());
            }
        }
    }
    std::vector<std::string> copies;
    if (!options.packagedSource.empty() && fs::is_directory(options.packagedSource)) {
        for (const fs::path& relative : FilesUnder(options.packagedSource)) {
            // Only the first part of the path counts: "Bundles/x" is skipped, "art/Bundles/x" is
            // copied.
            if (*relative.begin() == "Bundles") continue;
            if (WriteIfChanged(options.output / relative, ReadBytes(options.packagedSource / relative))) ++report.filesWritten;
            // Recorded even when the bytes were unchanged, because the list must name every
            // current copy or the next run would lose track of it.
            copies.push_back(relative.generic_string());
        }
    }
    // If the last run copied a.txt and b.txt and this one only a.txt, b.txt is removed and
    // counted. Absolute entries and those with a ".." part are passed over, since joined to the
    // output they could point outside it.
    for (const auto& old : previousCopies) {
        fs::path relative(old);
        bool safe = !relative.is_absolute() &&
                    std::none_of(relative.begin(), relative.end(), [](const fs::path& p) { return p == ".."; });
        if (safe && std::find(copies.begin(), copies.end(), old) == copies.end() && fs::remove(options.output / relative)) {
            ++report.filesRemoved;
        }
    }
    fs::create_directories(options.output);
    // Saved after the removals: if one of them throws, the old list remains and the next run tries
    // again. This file is not counted in the report.
    WriteIfChanged(copiesFile, ToBytes(nlohmann::json(copies).dump(1)));

    const fs::path bundlesOut = options.output / "Bundles";
    std::set<std::string> produced;
    for (const auto& b : bundles) {
        if (WriteIfChanged(bundlesOut / b.name, b.bytes)) ++report.filesWritten;
        produced.insert(b.name);
        report.bundles.push_back(b.name);
    }
    if (WriteIfChanged(bundlesOut / engine::AssetBundleManifest::BUNDLE_NAME, manifestWriter.Finish())) ++report.filesWritten;
    produced.insert(engine::AssetBundleManifest::BUNDLE_NAME);
    // The folder exists by now because the manifest is written even without bundles. Sub-folders
    // are left alone.
    for (const auto& item : fs::directory_iterator(bundlesOut)) {
        if (item.is_regular_file() && produced.count(item.path().filename().string()) == 0) {
            fs::remove(item.path());
            ++report.filesRemoved;
        }
    }
    return report;
}

}  // namespace bundlebuilder
