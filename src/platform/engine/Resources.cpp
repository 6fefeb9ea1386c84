/*
 * Finds, loads and caches assets by type and by path under one root folder. The typed templates of
 * Resources pass a type_index to LoadErased or LoadAllErased, which pick the loader registered for
 * it; both end in LoadFile, where the cache is read and filled. One process-wide Registry holds
 * root, loaders and cache, and the functions that reach it from outside lock its mutex. A type
 * needs a registered loader before it can be loaded.
 */
#include "platform/engine/Resources.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/base/ResetRegistry.h"
#include "platform/engine/Log.h"
#include "platform/engine/SafeCall.h"

namespace engine {
namespace {

struct Loader {
    // Order matters: LoadErased takes the first extension that has a matching file.
    std::vector<std::string> extensions;
    detail::ErasedLoader load;
    std::string jsonTypeName;  // set for JSON data assets
};

struct Registry {
    // Recursive because loaders run with the lock held, and one that loads another asset comes
    // back here on the same thread.
    std::recursive_mutex mutex;
    std::filesystem::path root;
    std::map<std::type_index, Loader> loaders;
    // Keyed by type and by path below root with the extension, so one file loaded as two types
    // gives two entries. The shared_ptr keeps an asset alive until its entry is dropped.
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> cache;
};

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // During a load this exception ends in the SafeCall of LoadFile, so the caller of Load gets
    // nullptr.
    if (!in) throw std::runtime_error("cannot read " + file.filename().string());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void AddBuiltIns(Registry& r) {
    r.loaders[typeid(TextAsset)] =
        Loader{{".txt", ".json", ".bytes", ".xml", ".csv", ".html", ".htm", ".yaml"},
               [](const std::filesystem::path& file, const std::string& name) -> std::shared_ptr<void> {
                   return std::make_shared<TextAsset>(name, ReadFile(file));
               },
               {}};
}

Registry& TheRegistry() {
    static Registry* registry = [] {
        auto* r = new Registry();  // lives for the process: assets may be released at exit
        r->root = std::filesystem::path(PROJECT_ASSETS_DIR) / "Resources";
        AddBuiltIns(*r);
        return r;
    }();
    return *registry;
}

// Resource paths come from code and data; they must stay inside the folder.
bool SafeRelative(const std::string& path) {
    // Empty means the root itself, which LoadAllErased accepts; LoadErased refuses it separately.
    if (path.empty()) return true;
    std::filesystem::path p(path);
    if (p.is_absolute()) return false;
    for (const auto& part : p) {
        // Compares whole path components, so "a..b" passes while "a/../b" is refused.
        if (part == "..") return false;
    }
    return true;
}

// Whether a JSON data-asset file is one of this type ("$type" absent, or the type's name).
bool JsonTypeMatches(const std::filesystem::path& file, const std::string& typeName) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // With the last argument false, bad JSON comes back as a discarded value instead of an
    // exception.
    auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded()) return true;  // the loader reports it
    if (!json.is_object() || !json.contains("$type")) return true;
    // A "$type" that is not a string matches no type.
    return json["$type"].is_string() && json["$type"].get<std::string>() == typeName;
}

// The caller must hold r.mutex, as the cache is read and written here.
std::shared_ptr<void> LoadFile(Registry& r, std::type_index type, const Loader& loader, const std::filesystem::path& file,
                               const std::string& key) {
    auto cached = r.cache.find({type, key});
    if (cached != r.cache.end()) return cached->second;
    std::shared_ptr<void> asset;
    std::string name = file.stem().string();
    bool ok = SafeCall("Resources", "loading '" + key + "'", [&] { asset = loader.load(file, name); });
    // Only successes are cached, so a file that failed is tried again on the next load.
    if (ok && asset) r.cache[{type, key}] = asset;
    return ok ? asset : nullptr;
}

}  // namespace

namespace detail {

void RegisterLoader(std::type_index type, std::vector<std::string> extensions, ErasedLoader loader, std::string jsonTypeName) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.loaders[type] = Loader{std::move(extensions), std::move(loader), std::move(jsonTypeName)};
    // Assets already cached for this type came from the previous loader; dropping them makes the
    // next load use the new one.
    for (auto it = r.cache.begin(); it != r.cache.end();) {
        it = it->first.first == type ? r.cache.erase(it) : std::next(it);
    }
}

nlohmann::json ReadJsonFile(const std::filesystem::path& file) { return nlohmann::json::parse(ReadFile(file)); }

std::shared_ptr<void> LoadErased(std::type_index type, const std::string& path) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto loader = r.loaders.find(type);
    if (loader == r.loaders.end()) {
        Log::Error("[Resources] no loader is registered for the type of '" + path + "'");
        return nullptr;
    }
    if (!SafeRelative(path) || path.empty()) {
        Log::Warning("[Resources] refused resource path '" + path + "'");
        return nullptr;
    }
    for (const auto& ext : loader->second.extensions) {
        // The extension is appended, not substituted, so "v1.2" becomes "v1.2.json".
        std::filesystem::path file = r.root / (path + ext);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        // A file whose "$type" names another type counts as not found, and the search moves on to
        // the next extension.
        if (!loader->second.jsonTypeName.empty() && !JsonTypeMatches(file, loader->second.jsonTypeName)) continue;
        // The first match decides: if its loader fails, the result is nullptr and later extensions
        // are not tried. With both a.txt and a.json present, "a" as a TextAsset gives a.txt.
        return LoadFile(r, type, loader->second, file, path + ext);
    }
    return nullptr;
}

std::vector<std::shared_ptr<void>> LoadAllErased(std::type_index type, const std::string& folder) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    std::vector<std::shared_ptr<void>> out;
    auto loader = r.loaders.find(type);
    if (loader == r.loaders.end()) {
        Log::Error("[Resources] no loader is registered for the type of folder '" + folder + "'");
        return out;
    }
    if (!SafeRelative(folder)) {
        Log::Warning("[Resources] refused resource folder '" + folder + "'");
        return out;
    }
    std::filesystem::path base = folder.empty() ? r.root : r.root / folder;
    std::error_code ec;
    if (!std::filesystem::is_directory(base, ec)) return out;
    std::vector<std::filesystem::path> files;
    // The error_code forms keep the walk from throwing; an error while advancing ends it, and the
    // files gathered so far are still loaded.
    for (auto it = std::filesystem::recursive_directory_iterator(base, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const auto& exts = loader->second.extensions;
        if (std::find(exts.begin(), exts.end(), it->path().extension().string()) == exts.end()) continue;
        files.push_back(it->path());
    }
    // Directory iteration has no specified order, so sorting is what makes the result repeatable.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        if (!loader->second.jsonTypeName.empty() && !JsonTypeMatches(file, loader->second.jsonTypeName)) continue;
        // Gives the form LoadErased uses, such as "Sub/a.json", so Load and LoadAll share one
        // cache entry and return the same object.
        std::string key = std::filesystem::relative(file, r.root, ec).generic_string();
        // A file that fails to load is left out, so the result holds no null entries.
        if (auto asset = LoadFile(r, type, loader->second, file, key)) out.push_back(std::move(asset));
    }
    return out;
}

}  // namespace detail

std::filesystem::path Resources::RootFolder() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.root;
}

void Resources::SetRootFolder(std::filesystem::path folder) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.root = std::move(folder);
    // Cache keys are relative to root, so an old entry would otherwise answer for a file of the
    // same name in the new folder.
    r.cache.clear();
}

void Resources::UnloadAll() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // An asset with no other owner is destroyed here. One still held elsewhere survives, but the
    // next Load builds a separate object.
    r.cache.clear();
}

void Resources::ResetForTests() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.root = std::filesystem::path(PROJECT_ASSETS_DIR) / "Resources";
    r.cache.clear();
}

}  // namespace engine

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_RESOURCES{"Resources", [] { engine::Resources::ResetForTests(); }};
}  // namespace
