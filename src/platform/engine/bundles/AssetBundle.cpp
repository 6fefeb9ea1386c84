/*
 * Loads asset bundles and hands out their contents on the main thread, with file reads pushed to
 * worker threads. Sync and async loads both end in Adopt, which checks the name against the loaded
 * bundles and registers the new one. Workers only fill a load's record under its mutex; Process,
 * run by a frame hook, later turns finished reads and queued asset loads into completed requests.
 * Each bundle shares a loaded flag with its scene definitions and asset loaders, so they can tell
 * that it is gone without keeping it alive.
 */
#include "platform/engine/bundles/AssetBundle.h"

#include <algorithm>
#include <fstream>
#include <set>

#include "platform/async/WorkerPool.h"
#include "platform/engine/Application.h"
#include "platform/engine/FrameHooks.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SafeCall.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "platform/engine/bundles/AssetBundleRegistry.h"
#include "platform/engine/bundles/BundleAssetLoaders.h"
#include "platform/engine/bundles/BundleBuilders.h"

namespace engine {

// --- background work ------------------------------------------------------------------------

namespace detail {
namespace {

// Counts the background jobs posted and not yet ended. The main thread and the workers share it,
// so running is read and written only under the mutex.
struct Background {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};

// Never freed: a worker may finish while the process exits.
Background& TheBackground() {
    static Background* background = new Background();
    return *background;
}

Ref<AssetBundleRegistry> g_registry;
bool g_hookAdded = false;

// Names a file in log messages by its last path part: "/data/Bundles/hud" becomes "file 'hud'".
std::string FileSource(const std::string& path) { return "file '" + std::filesystem::path(path).filename().string() + "'"; }

// Runs on a worker and publishes its progress through the two atomics. The size limit is checked
// before the buffer is allocated, so an oversized file costs no memory. An empty file skips the
// loop and is left to the archive reader to judge.
base::Result<BundleContents> ReadWithProgress(const std::string& path, std::uint32_t crc, std::atomic<std::uint64_t>& read,
                                              std::atomic<std::uint64_t>& total) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return base::Fail("the file cannot be read");
    if (size > BundleArchive::MAX_FILE_BYTES) return base::Fail("the file is larger than a bundle may be");
    // Set before the first chunk, because Process takes a total of 0 to mean that the size is not
    // known yet.
    total = size;
    std::ifstream in(path, std::ios::binary);
    if (!in) return base::Fail("the file cannot be read");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // One MiB a step, so progress moves during the read: a file of 2.5 MiB is read as 1, 1 and 0.5
    // MiB.
    constexpr std::size_t CHUNK = 1 << 20;
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t part = std::min(CHUNK, bytes.size() - done);
        in.read(reinterpret_cast<char*>(bytes.data() + done), static_cast<std::streamsize>(part));
        // A short read also catches a file that shrank after its size was taken.
        if (in.gcount() != static_cast<std::streamsize>(part)) return base::Fail("the file cannot be read");
        done += part;
        read = done;
    }
    return BundleArchive::Read(bytes, crc);
}

}  // namespace

// Posts work to the shared pool and keeps the count that WaitForBackground watches.
void RunInBackground(std::function<void()> work) {
    Background& b = TheBackground();
    {
        std::lock_guard lock(b.mutex);
        // Counted before posting: if the worker did this itself, a wait begun right after the call
        // could see 0 and return too early.
        ++b.running;
    }
    async::WorkerPool::Shared().Post([work = std::move(work)] {
        // The destructor lowers the count when the job's scope ends, whichever way the work ends,
        // so a failing job cannot leave waiters stuck until their timeout.
        struct Done {
            ~Done() {
                Background& b = TheBackground();
                {
                    std::lock_guard lock(b.mutex);
                    --b.running;
                }
                b.idle.notify_all();
            }
        } done;
        SafeCall("AssetBundle", "background work", work);
    });
}

bool WaitForBackground(std::chrono::milliseconds maxWait) {
    Background& b = TheBackground();
    std::unique_lock lock(b.mutex);
    // The condition is tested before sleeping and after each wake-up, so an idle pool returns true
    // at once and a spurious wake-up does no harm. On timeout the result is the condition's value
    // at that moment.
    return b.idle.wait_for(lock, maxWait, [&] { return b.running == 0; });
}

// --- the registry ---------------------------------------------------------------------------

AssetBundleRegistry* AssetBundleRegistry::Current() { return g_registry.get(); }

// Gives the live registry or builds one. Code that only asks about loaded bundles uses Current
// instead, so that a question does not create the registry.
AssetBundleRegistry* AssetBundleRegistry::Instance() {
    if (auto* live = g_registry.get()) return live;
    // The hook is added once per process and looks the registry up on each run, so a registry made
    // after an earlier one was destroyed is served by the same hook.
    if (!g_hookAdded) {
        g_hookAdded = true;
        AddFrameHook(FramePhase::AsyncCompletions, [] {
            if (auto* registry = Current()) registry->Process();
        });
    }
    GameObject* go = GameObject::Create("AssetBundles");
    auto* registry = go->AddComponent<AssetBundleRegistry>();
    // Set up here rather than in Awake, which a scene builder would hold back.
    g_registry = registry;
    DontDestroyOnLoad(go);
    registry->resolverToken_ = SceneManager::AddResolver([](std::string_view nameOrPath) -> std::optional<SceneDefinition> {
        auto* self = Current();
        if (self == nullptr) return std::nullopt;
        // Bundles are searched in load order, and the first one holding the scene decides. If its
        // builder is not registered the search ends there; later bundles are not tried.
        for (const auto& bundle : self->order_) {
            const BundleEntry* scene = bundle->FindScene(nameOrPath);
            if (scene == nullptr) continue;
            if (!BundleBuilders::FindScene(scene->builder)) {
                Log::Error("[AssetBundle] scene '" + scene->name + "' of bundle '" + bundle->name() +
                           "': no scene builder named '" + scene->builder + "' is registered");
                return std::nullopt;
            }
            SceneDefinition definition;
            definition.name = scene->name;
            definition.path = bundle->ScenePath(*scene);
            definition.params = scene->params;
            // Captures the shared flag and copies of the names, not the bundle: the definition may
            // outlive the bundle, and the flag still tells the builder that it was unloaded.
            definition.builder = [loaded = bundle->loadedFlag(), builderName = scene->builder, sceneName = scene->name,
                                  bundleName = bundle->name()](const SceneContext& context) {
                if (!*loaded) {
                    Log::Error("[AssetBundle] scene '" + sceneName + "' cannot be built: bundle '" + bundleName +
                               "' has been unloaded");
                    return;
                }
                // Looked up again at build time, since the registration seen while resolving may
                // have changed by then.
                SceneBuilder builder = BundleBuilders::FindScene(builderName);
                if (!builder) {
                    Log::Error("[AssetBundle] scene '" + sceneName + "': no scene builder named '" + builderName +
                               "' is registered");
                    return;
                }
                builder(context);
            };
            return definition;
        }
        return std::nullopt;
    });
    return registry;
}

// Takes down the resolver first, then releases each bundle with its assets. The list is moved to a
// local and the containers emptied beforehand, so the registry no longer lists a bundle while it
// is being released. Release is used rather than Unload because there is nothing left to forget.
void AssetBundleRegistry::OnDestroy() {
    if (resolverToken_ != 0) SceneManager::RemoveResolver(resolverToken_);
    resolverToken_ = 0;
    auto bundles = std::move(order_);
    order_.clear();
    byName_.clear();
    fileLoads_.clear();
    assetLoads_.clear();
    for (auto& bundle : bundles) bundle->Release(true);
    if (g_registry.get() == this) g_registry.Reset();
}

// Identifies a running read. The path is normalised, so "a/../hud" and "hud" share a read, while
// the same file with crc 0 and crc 5 gets two keys and two reads. If normalising fails, the path
// is used as given.
std::string AssetBundleRegistry::KeyOf(const std::string& path, std::uint32_t crc) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::weakly_canonical(path, ec);
    return (ec ? path : full.string()) + "#" + std::to_string(crc);
}

// The single way into the registry for every load. A failed read is logged and passed on. A name
// already loaded with the same CRC gives the loaded bundle and drops the new contents; with
// another CRC it is an error.
base::Result<std::shared_ptr<AssetBundle>> AssetBundleRegistry::Adopt(base::Result<BundleContents> result,
                                                                      const std::string& source) {
    if (!result) {
        Log::Error("[AssetBundle] cannot load the bundle of " + source + ": " + result.Error());
        return base::Fail(result.Error());
    }
    BundleContents& contents = *result;
    if (auto it = byName_.find(contents.name); it != byName_.end()) {
        if (it->second->crc() == contents.crc) return it->second;
        std::string error = "another bundle named '" + contents.name + "' is already loaded";
        Log::Error("[AssetBundle] cannot load the bundle of " + source + ": " + error);
        return base::Fail(std::move(error));
    }
    // Copied first, because contents is moved into the bundle before the name is used as the map
    // key.
    std::string name = contents.name;
    auto bundle = std::make_shared<AssetBundle>(AssetBundle::Key{}, std::move(contents));
    byName_.emplace(std::move(name), bundle);
    order_.push_back(bundle);
    return bundle;
}

// Settles a finished read once, whether LoadFile or Process gets here first; the later caller
// finds the bundle or the error already in the record. Call it only after finished was seen true,
// since the result is moved out.
void AssetBundleRegistry::AdoptFileLoad(FileLoad& load) {
    if (load.adopted) return;
    load.adopted = true;
    base::Result<BundleContents> result = base::Fail("");
    {
        // The lock covers just the move; adopting and logging happen outside it.
        std::lock_guard lock(load.mutex);
        result = std::move(load.result);
    }
    auto adopted = Adopt(std::move(result), load.source);
    if (adopted) {
        load.bundle = std::move(adopted).Value();
    } else {
        load.error = adopted.Error();
    }
}

// Joins a read of the same key that is still listed, blocking until the worker is done; otherwise
// it reads the file on the calling thread. The joined load stays in the list, so Process still
// completes its async requests.
std::shared_ptr<AssetBundle> AssetBundleRegistry::LoadFile(const std::string& path, std::uint32_t crc) {
    const std::string key = KeyOf(path, crc);
    for (auto& load : fileLoads_) {
        if (load->key != key) continue;
        {
            std::unique_lock lock(load->mutex);
            load->finishedChanged.wait(lock, [&] { return load->finished; });
        }
        AdoptFileLoad(*load);
        return load->bundle;
    }
    return Adopt(BundleArchive::ReadFile(path, crc), FileSource(path)).ValueOr(nullptr);
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundleRegistry::LoadFileAsync(const std::string& path, std::uint32_t crc) {
    auto request = std::make_shared<AssetBundleCreateRequest>();
    const std::string key = KeyOf(path, crc);
    for (auto& load : fileLoads_) {
        if (load->key == key) {
            // A second request for the same key joins the listed read instead of starting another.
            load->requests.push_back(request);
            return request;
        }
    }
    auto load = std::make_shared<FileLoad>();
    load->key = key;
    load->source = FileSource(path);
    load->startFrame = Time::frameCount();
    load->requests.push_back(request);
    fileLoads_.push_back(load);
    // The job holds its own reference to the record, so OnDestroy may clear fileLoads_ while the
    // read is still running.
    RunInBackground([load, path, crc] {
        auto result = ReadWithProgress(path, crc, load->bytesRead, load->bytesTotal);
        {
            std::lock_guard lock(load->mutex);
            // Stored before finished is set and under the same lock, so whoever sees finished also
            // sees the whole result.
            load->result = std::move(result);
            load->finished = true;
        }
        load->finishedChanged.notify_all();
    });
    return request;
}

// The queued entry keeps the bundle object alive until its turn. If the bundle is unloaded in
// between, the load finds nothing and the request completes empty.
void AssetBundleRegistry::QueueAssetLoad(std::shared_ptr<AssetBundleRequest> request, std::shared_ptr<AssetBundle> bundle,
                                         std::string name, bool all, AssetBundle::TypeTest test) {
    assetLoads_.push_back(AssetLoad{std::move(request), std::move(bundle), std::move(name), all, test, Time::frameCount()});
}

std::shared_ptr<AssetBundle> AssetBundleRegistry::Find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

// Compares addresses only. The list still holds the bundle after the map entry is erased, so the
// second erase may be the one that destroys it.
void AssetBundleRegistry::Forget(const AssetBundle* bundle) {
    for (auto it = byName_.begin(); it != byName_.end(); ++it) {
        if (it->second.get() == bundle) {
            byName_.erase(it);
            break;
        }
    }
    std::erase_if(order_, [&](const auto& b) { return b.get() == bundle; });
}

// Runs once per frame from the hook. Requests complete only for loads started in an earlier frame:
// one started in frame 10 completes in frame 11 at the soonest, even if its read ended at once.
void AssetBundleRegistry::Process() {
    const int frame = Time::frameCount();
    // Handlers may start or finish loads: work on snapshots.
    auto loads = fileLoads_;
    for (auto& load : loads) {
        bool finished = false;
        {
            std::lock_guard lock(load->mutex);
            finished = load->finished;
        }
        if (!finished || load->startFrame >= frame) {
            std::uint64_t total = load->bytesTotal;
            // Reading fills the first 0.9 and completion the rest: 1 MiB of 4 gives 0.9 * 0.25 =
            // 0.225.
            float progress = total == 0 ? 0.f : 0.9f * static_cast<float>(load->bytesRead) / static_cast<float>(total);
            for (auto& request : load->requests) request->SetProgress(progress);
            continue;
        }
        AdoptFileLoad(*load);
        // Removed before the handlers run, so a handler that loads the same file starts a fresh
        // read, and nothing is added to the request list while it is being walked.
        std::erase(fileLoads_, load);
        for (auto& request : load->requests) {
            request->bundle_ = load->bundle;
            request->error_ = load->error;
            request->Complete();
        }
    }

    // Due loads are moved out before any completes, because a handler may queue more and that
    // would upset a walk over assetLoads_. Those new ones carry this frame's number and wait for
    // the next.
    std::vector<AssetLoad> due;
    for (auto it = assetLoads_.begin(); it != assetLoads_.end();) {
        if (it->startFrame < frame) {
            due.push_back(std::move(*it));
            it = assetLoads_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& load : due) {
        if (load.all) {
            load.request->assets_ = load.bundle->LoadAllMatching(load.test);
        } else if (auto asset = load.bundle->LoadMatching(load.name, load.test)) {
            load.request->assets_.push_back(std::move(asset));
        }
        load.request->Complete();
    }
}

}  // namespace detail

// --- AssetBundle ----------------------------------------------------------------------------

using detail::AssetBundleRegistry;

AssetBundle::AssetBundle(Key, BundleContents contents)
    : Object(contents.name), entries_(std::move(contents.entries)), files_(std::move(contents.files)), crc_(contents.crc) {}

// Covers a bundle that dies without Unload: holders of the flag still learn that it is gone.
AssetBundle::~AssetBundle() { *loaded_ = false; }

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, std::uint32_t crc) {
    return AssetBundleRegistry::Instance()->LoadFile(path, crc);
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path, std::uint32_t crc) {
    return AssetBundleRegistry::Instance()->LoadFileAsync(path, crc);
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    return AssetBundleRegistry::Instance()->Adopt(BundleArchive::Read(bytes, crc), "memory").ValueOr(nullptr);
}

std::string AssetBundle::PackagedPath(std::string_view bundleName) {
    if (!BundleArchive::IsValidBundleName(bundleName)) return "";
    return (std::filesystem::path(Application::streamingAssetsPath()) / "Bundles" / std::string(bundleName)).string();
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
    auto* registry = AssetBundleRegistry::Current();
    return registry != nullptr ? registry->Loaded() : std::vector<std::shared_ptr<AssetBundle>>{};
}

std::shared_ptr<AssetBundle> AssetBundle::FindLoaded(std::string_view name) {
    auto* registry = AssetBundleRegistry::Current();
    return registry != nullptr ? registry->Find(name) : nullptr;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
    // The list is returned by value, so Unload may take bundles out of the registry during the
    // loop, and each stays alive until the loop ends.
    for (auto& bundle : GetAllLoadedAssetBundles()) bundle->Unload(unloadAllObjects);
}

bool AssetBundle::WaitForBackgroundWork(std::chrono::milliseconds maxWait) { return detail::WaitForBackground(maxWait); }

// One entry of another type is enough for false, and so is having no entries at all.
bool AssetBundle::isStreamedSceneAssetBundle() const {
    bool anyScene = false;
    for (const auto& e : entries_) {
        if (e.type != BundleArchive::SCENE_TYPE) return false;
        anyScene = true;
    }
    return anyScene;
}

// Counts scene entries too, so true does not promise that LoadAsset finds something. Entries
// without a file are not compared by file, or an empty name would match them.
bool AssetBundle::Contains(std::string_view name) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const BundleEntry& e) { return e.name == name || (!e.file.empty() && e.file == name); });
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    // Holds views into the entries' own names, which stay put while this runs. An entry name used
    // for two types is listed once.
    std::set<std::string_view> seen;
    for (const auto& e : entries_) {
        if (e.type == BundleArchive::SCENE_TYPE || !seen.insert(e.name).second) continue;
        names.push_back(e.name);
    }
    return names;
}

std::string AssetBundle::ScenePath(const BundleEntry& scene) const {
    return "Assets/Bundles/" + name() + "/" + scene.name + ".moxel";
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    std::vector<std::string> paths;
    for (const auto& e : entries_) {
        if (e.type == BundleArchive::SCENE_TYPE) paths.push_back(ScenePath(e));
    }
    return paths;
}

// Accepts the plain scene name or the exact text ScenePath builds, so the paths listed by
// GetAllScenePaths can be passed back here. The pointer refers into entries_ and is good only
// while the bundle object lives.
const BundleEntry* AssetBundle::FindScene(std::string_view nameOrPath) const {
    if (!isLoaded()) return nullptr;
    for (const auto& e : entries_) {
        if (e.type == BundleArchive::SCENE_TYPE && (e.name == nameOrPath || ScenePath(e) == nameOrPath)) return &e;
    }
    return nullptr;
}

// Cached by index rather than by name, since several entries may share a name. The index must be
// within entries_.
std::shared_ptr<Object> AssetBundle::LoadEntry(std::size_t index) {
    if (auto cached = assets_.find(index); cached != assets_.end()) return cached->second;
    const BundleEntry& entry = entries_[index];
    std::span<const std::uint8_t> bytes;
    // An entry whose file is not in the bundle goes to its loader with an empty span. The span is
    // a view into files_, which Release clears.
    if (auto file = files_.find(entry.file); file != files_.end()) bytes = file->second;
    auto asset = BundleAssetLoaders::Load(BundleAssetSource{name(), entry, bytes, loaded_});
    // Failures are not kept, so the next request runs the loader again.
    if (asset) assets_.emplace(index, asset);
    return asset;
}

// Tries matching entries in index order until one passes the type test. If "icon" is held first as
// one type and then as another, asking for the second loads the first too, which stays cached
// although the test turns it down.
std::shared_ptr<Object> AssetBundle::LoadMatching(std::string_view name, TypeTest test) {
    if (!isLoaded()) {
        Log::Error("[AssetBundle] cannot load '" + std::string(name) + "': its bundle has been unloaded");
        return nullptr;
    }
    std::string noLoader;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const BundleEntry& e = entries_[i];
        if (e.type == BundleArchive::SCENE_TYPE || (e.name != name && (e.file.empty() || e.file != name))) continue;
        if (!BundleAssetLoaders::IsRegistered(e.type)) {
            // Only remembered here, because a later entry of the same name may still fit; the
            // warning is given when none did.
            noLoader = e.type;
            continue;
        }
        auto asset = LoadEntry(i);
        if (asset && (test == nullptr || test(*asset))) return asset;
    }
    if (!noLoader.empty()) {
        Log::Warning("[AssetBundle] '" + std::string(name) + "' of bundle '" + this->name() + "' is of type " + noLoader +
                     ", which has no registered loader");
    }
    return nullptr;
}

// Keeps index order. Entries without a registered loader are passed over without a warning, and
// those that fail to load are left out.
std::vector<std::shared_ptr<Object>> AssetBundle::LoadAllMatching(TypeTest test) {
    std::vector<std::shared_ptr<Object>> out;
    if (!isLoaded()) {
        Log::Error("[AssetBundle] cannot load assets of bundle '" + name() + "': it has been unloaded");
        return out;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const BundleEntry& e = entries_[i];
        if (e.type == BundleArchive::SCENE_TYPE || !BundleAssetLoaders::IsRegistered(e.type)) continue;
        auto asset = LoadEntry(i);
        if (asset && (test == nullptr || test(*asset))) out.push_back(std::move(asset));
    }
    return out;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::StartLoad(std::string_view name, bool all, TypeTest test) {
    auto request = std::make_shared<AssetBundleRequest>();
    // shared_from_this needs an existing shared owner, which Adopt provides by making bundles with
    // make_shared.
    AssetBundleRegistry::Instance()->QueueAssetLoad(request, shared_from_this(), std::string(name), all, test);
    return request;
}

// Marks assets destroyed before dropping the bundle's references, since clearing the map first
// would lose track of those held elsewhere. The entry list stays, so names and scene paths can
// still be listed after unloading.
void AssetBundle::Release(bool unloadAllLoadedObjects) {
    if (!*loaded_) return;
    *loaded_ = false;
    if (unloadAllLoadedObjects) {
        for (auto& [index, asset] : assets_) asset->MarkDestroyed();
    }
    assets_.clear();
    files_.clear();
    MarkDestroyed();
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (!*loaded_) return;
    Release(unloadAllLoadedObjects);
    // Images of its sprites lose their size: the layout takes another look at everything.
    if (unloadAllLoadedObjects) detail::MarkAllLayoutChanged();
    // Kept last: the registry may hold the final references, so this object may be gone when the
    // call returns and no member may be used after it.
    if (auto* registry = AssetBundleRegistry::Current()) registry->Forget(this);
}

}  // namespace engine
