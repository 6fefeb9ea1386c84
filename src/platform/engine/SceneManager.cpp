/*
 * Loads, builds and unloads scenes that are defined in code. QueueLoad turns a name, path or build
 * index into a definition and queues it, for LoadScene among the direct loads and for
 * LoadSceneAsync among the scene operations, where unloads wait too. ApplyDirectLoads and
 * RunSceneOps work off these queues from the next frame on, call Activate or UnloadNow, and then
 * complete the AsyncOperation the caller may hold. A Scene is only a handle, whose record is
 * looked up in the current engine on each query.
 */
#include "platform/engine/SceneManager.h"

#include <algorithm>
#include <filesystem>

#include "platform/engine/EngineState.h"
#include "platform/engine/Log.h"

namespace engine {

// --- AsyncOperation ---------------------------------------------------------------------------

void AsyncOperation::AddCompletedHandler(std::function<void(AsyncOperation&)> handler) {
    if (!handler) return;
    // Too late for the list, so the handler runs at once, before this call returns.
    if (done_) {
        SafeCall("AsyncOperation", "completion handler", [&] { handler(*this); });
        return;
    }
    handlers_.push_back(std::move(handler));
}

void AsyncOperation::Complete() {
    if (done_) return;
    progress_ = 1.0f;
    // Set before the handlers run, so one that adds another handler has it called directly, and a
    // nested Complete does nothing. Moving the list out keeps the loop free of changes to it.
    done_ = true;
    auto handlers = std::move(handlers_);
    handlers_.clear();
    for (auto& h : handlers) SafeCall("AsyncOperation", "completion handler", [&] { h(*this); });
}

// --- Scene ------------------------------------------------------------------------------------

namespace {

// Null when there is no engine or the handle is unknown; the Scene getters turn that into empty or
// default answers. UnloadNow leaves the record in place, so it does not by itself make a handle
// invalid.
const detail::SceneRecord* Record(int handle) {
    auto* e = detail::EngineInternals::Current();
    if (e == nullptr) return nullptr;
    auto it = e->scenes.find(handle);
    return it == e->scenes.end() ? nullptr : &it->second;
}

const std::string& Empty() {
    // Static because name() and path() return references, which must outlive the call.
    static const std::string empty;
    return empty;
}

// Drops folders and the last extension: "Levels/Intro.scene" gives "Intro".
std::string NameOfPath(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace

bool Scene::IsValid() const { return Record(handle_) != nullptr; }
const std::string& Scene::name() const {
    auto* r = Record(handle_);
    return r ? r->name : Empty();
}
const std::string& Scene::path() const {
    auto* r = Record(handle_);
    return r ? r->path : Empty();
}
int Scene::buildIndex() const {
    auto* r = Record(handle_);
    return r ? r->buildIndex : -1;
}
bool Scene::isLoaded() const {
    auto* r = Record(handle_);
    return r && r->loaded;
}
int Scene::rootCount() const {
    auto* r = Record(handle_);
    return r ? static_cast<int>(r->roots.size()) : 0;
}
std::vector<GameObject*> Scene::GetRootGameObjects() const {
    auto* r = Record(handle_);
    return r ? r->roots : std::vector<GameObject*>{};
}

// --- engine side ------------------------------------------------------------------------------

namespace detail {

// Only makes the record; the caller has to add the handle to loadedScenes.
int EngineInternals::NewScene(std::string name, std::string path, int buildIndex) {
    Engine::Impl& e = Require();
    int handle = e.nextSceneHandle++;
    SceneRecord record;
    record.handle = handle;
    record.name = std::move(name);
    record.path = std::move(path);
    record.buildIndex = buildIndex;
    e.scenes.emplace(handle, std::move(record));
    return handle;
}

// Build settings come before resolvers, and the first match wins. A scene from a resolver leaves
// buildIndex at -1.
std::optional<SceneDefinition> EngineInternals::FindScene(std::string_view nameOrPath, int& buildIndex) {
    Engine::Impl& e = Require();
    buildIndex = -1;
    for (std::size_t i = 0; i < e.buildSettings.size(); ++i) {
        const auto& d = e.buildSettings[i];
        if (d.path == nameOrPath || d.name == nameOrPath) {
            buildIndex = static_cast<int>(i);
            return d;
        }
    }
    for (auto& entry : e.resolvers) {
        auto& resolver = entry.second;
        std::optional<SceneDefinition> found;
        // A resolver that throws is logged and counts as not knowing the scene, so the next one is
        // asked.
        SafeCall("SceneManager", "scene resolver", [&] { found = resolver(nameOrPath); });
        if (found) {
            if (found->name.empty()) found->name = NameOfPath(found->path);
            return found;
        }
    }
    return std::nullopt;
}

std::shared_ptr<AsyncOperation> EngineInternals::QueueLoad(std::string_view nameOrPath, int buildIndex, LoadSceneMode mode,
                                                           bool direct) {
    Engine::Impl& e = Require();
    PendingSceneOp op;
    // An index of zero or more decides alone and the name is ignored; a negative one means lookup
    // by name or path. Either way a failure is logged and gives null.
    if (buildIndex >= 0) {
        if (buildIndex >= static_cast<int>(e.buildSettings.size())) {
            Log::Error("Scene with build index " + std::to_string(buildIndex) +
                       " couldn't be loaded because it is not in the build settings");
            return nullptr;
        }
        // A copy, so later changes to the build settings do not reach a load already queued.
        op.definition = e.buildSettings[buildIndex];
        op.buildIndex = buildIndex;
    } else {
        auto found = FindScene(nameOrPath, op.buildIndex);
        if (!found) {
            Log::Error(
                "Scene '" + std::string(nameOrPath) +
                "' couldn't be loaded because it has not been added to the build settings or its bundle has not been loaded");
            return nullptr;
        }
        op.definition = std::move(*found);
    }
    // A duration set for the path wins over one set for the name, and either replaces the
    // definition's own.
    auto duration = e.loadDurations.find(op.definition.path);
    if (duration == e.loadDurations.end()) duration = e.loadDurations.find(op.definition.name);
    if (duration != e.loadDurations.end()) op.definition.loadSeconds = duration->second;
    op.mode = mode;
    op.op = std::make_shared<SceneOperation>();
    // A load asked for in frame 10 can activate in frame 11 at the earliest, while its loading
    // time already counts from the moment of the request.
    op.startFrame = e.frameCount + 1;  // never inside the frame that asked
    op.startNs = e.unscaledTimeNs;
    auto result = op.op;
    (direct ? e.directLoads : e.sceneOps).push_back(std::move(op));
    return result;
}

void EngineInternals::Activate(const SceneDefinition& definition, int buildIndex, LoadSceneMode mode) {
    Engine::Impl& e = Require();
    int handle = NewScene(definition.name, definition.path, buildIndex);
    if (mode == LoadSceneMode::Single) {
        // Copied because UnloadNow erases from loadedScenes. The new scene is made active and
        // listed first, so unloading the old ones neither empties the list nor picks another
        // active scene.
        auto old = e.loadedScenes;
        e.activeScene = handle;
        e.loadedScenes.push_back(handle);
        for (int h : old) UnloadNow(h);
    } else {
        e.loadedScenes.push_back(handle);
    }
    // By now a Single load has unloaded the old scenes, so the builder runs after them. The handle
    // is listed here only while the builder runs.
    e.buildingScenes.push_back(handle);
    {
        BuildScope scope;
        SceneContext context{Scene(handle), definition.params};
        if (definition.builder) {
            // If the builder throws, the failure is logged and the scene stays loaded with what
            // was built so far.
            SafeCall("SceneManager", "the builder of scene '" + definition.name + "'", [&] { definition.builder(context); });
        }
    }
    std::erase(e.buildingScenes, handle);
}

void EngineInternals::UnloadNow(int handle) {
    Engine::Impl& e = Require();
    auto it = e.scenes.find(handle);
    if (it == e.scenes.end() || !it->second.loaded || handle == e.keepScene) return;
    // Cleared before objects are destroyed, so a nested unload of the same scene returns at the
    // check above.
    it->second.loaded = false;
    std::erase(e.loadedScenes, handle);
    // The active scene must be a loaded one, so the oldest remaining entry takes over.
    if (e.activeScene == handle && !e.loadedScenes.empty()) e.activeScene = e.loadedScenes.front();
    // Destroying objects can leave or add roots, hence the repeated passes; the limit of 8 keeps
    // objects that keep creating new roots from looping forever. Each pass walks a copy, as the
    // list may change under it.
    for (int pass = 0; pass < 8 && !it->second.roots.empty(); ++pass) {
        auto roots = it->second.roots;
        for (GameObject* root : roots) DestroyObjectNow(root);
    }
}

void EngineInternals::ApplyDirectLoads() {
    Engine::Impl& e = Require();
    // Taken out of the engine first, because a builder or completion handler may queue further
    // loads, which then wait for the next frame. Loading time and allowSceneActivation play no
    // part for direct loads.
    auto loads = std::move(e.directLoads);
    e.directLoads.clear();
    for (auto& load : loads) {
        if (e.frameCount < load.startFrame) {
            e.directLoads.push_back(std::move(load));
            continue;
        }
        Activate(load.definition, load.buildIndex, load.mode);
        load.op->Complete();
    }
}

void EngineInternals::RunSceneOps() {
    Engine::Impl& e = Require();
    auto ops = std::move(e.sceneOps);
    e.sceneOps.clear();
    std::vector<PendingSceneOp> remaining;
    bool blocked = false;  // operations activate in the order asked
    for (auto& op : ops) {
        if (e.frameCount < op.startFrame) {
            // Once one operation has to wait, those behind it may still gain progress but neither
            // activate nor unload.
            blocked = true;
            remaining.push_back(std::move(op));
            continue;
        }
        if (op.unload) {
            if (blocked) {
                remaining.push_back(std::move(op));
                continue;
            }
            UnloadNow(op.unloadHandle);
            op.op->Complete();
            continue;
        }
        double seconds = op.definition.loadSeconds;
        double elapsed = static_cast<double>(e.unscaledTimeNs - op.startNs) / 1e9;
        // Loading time fills the range up to 0.9 and Complete sets 1. With a loading time of 2 s,
        // 0.5 s gives 0.9 * 0.25 = 0.225, and from 2 s on it stays at 0.9; a time of zero or less
        // gives 0.9 at once.
        float progress = seconds <= 0 ? 0.9f : static_cast<float>(0.9 * std::min(1.0, elapsed / seconds));
        op.op->SetProgress(std::max(op.op->progress(), progress));
        // With allowSceneActivation off the operation stays at 0.9 and holds back everything asked
        // for after it, unloads included.
        if (progress >= 0.9f && op.op->allowSceneActivation && !blocked) {
            Activate(op.definition, op.buildIndex, op.mode);
            op.op->Complete();
            continue;
        }
        blocked = true;
        remaining.push_back(std::move(op));
    }
    // Operations queued by builders or handlers during the loop go behind the ones still waiting,
    // which keeps the order of requests.
    remaining.insert(remaining.end(), std::make_move_iterator(e.sceneOps.begin()), std::make_move_iterator(e.sceneOps.end()));
    e.sceneOps = std::move(remaining);
}

}  // namespace detail

// --- SceneManager -----------------------------------------------------------------------------

using detail::EngineInternals;

int SceneManager::AddToBuild(std::string path, SceneBuilder builder) {
    Engine::Impl& e = EngineInternals::Require();
    SceneDefinition d;
    // Must come before the path is moved away on the next line.
    d.name = NameOfPath(path);
    d.path = std::move(path);
    d.builder = std::move(builder);
    e.buildSettings.push_back(std::move(d));
    return static_cast<int>(e.buildSettings.size()) - 1;
}

int SceneManager::AddToBuild(std::string path, std::function<void()> builder) {
    return AddToBuild(std::move(path), SceneBuilder([b = std::move(builder)](const SceneContext&) {
                          // The wrapper itself is never empty, so Activate would call it even
                          // without a builder; the test keeps an empty function from throwing.
                          if (b) b();
                      }));
}

int SceneManager::sceneCountInBuildSettings() { return static_cast<int>(EngineInternals::Require().buildSettings.size()); }

std::string SceneManager::GetScenePathByBuildIndex(int buildIndex) {
    auto& settings = EngineInternals::Require().buildSettings;
    if (buildIndex < 0 || buildIndex >= static_cast<int>(settings.size())) return "";
    return settings[buildIndex].path;
}

int SceneManager::GetBuildIndexByNameOrPath(std::string_view nameOrPath) {
    auto& settings = EngineInternals::Require().buildSettings;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        if (settings[i].path == nameOrPath || settings[i].name == nameOrPath) return static_cast<int>(i);
    }
    return -1;
}

void SceneManager::SetLoadDuration(std::string_view nameOrPath, double seconds) {
    // Read when a load is queued, so a load already waiting keeps its duration. The key must equal
    // the definition's path or name exactly.
    EngineInternals::Require().loadDurations[std::string(nameOrPath)] = seconds;
}

int SceneManager::AddResolver(SceneResolver resolver) {
    Engine::Impl& e = EngineInternals::Require();
    int token = e.nextResolverToken++;
    e.resolvers.emplace(token, std::move(resolver));
    return token;
}

void SceneManager::RemoveResolver(int token) { EngineInternals::Require().resolvers.erase(token); }

void SceneManager::LoadScene(std::string_view nameOrPath, LoadSceneMode mode) {
    EngineInternals::QueueLoad(nameOrPath, -1, mode, true);
}

void SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
    // Refused here because QueueLoad would take a negative index as a request to search by name.
    if (buildIndex < 0) {
        Log::Error("Scene with build index " + std::to_string(buildIndex) + " couldn't be loaded");
        return;
    }
    EngineInternals::QueueLoad({}, buildIndex, mode, true);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view nameOrPath, LoadSceneMode mode) {
    return EngineInternals::QueueLoad(nameOrPath, -1, mode, false);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex, LoadSceneMode mode) {
    if (buildIndex < 0) {
        Log::Error("Scene with build index " + std::to_string(buildIndex) + " couldn't be loaded");
        return nullptr;
    }
    return EngineInternals::QueueLoad({}, buildIndex, mode, false);
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(Scene scene) {
    Engine::Impl& e = EngineInternals::Require();
    auto op = std::make_shared<detail::SceneOperation>();
    // Nothing to unload, or the scene that UnloadNow refuses: the caller gets an operation already
    // done, not null, and can wait on it as usual.
    if (!scene.isLoaded() || scene.handle() == e.keepScene) {
        op->Complete();
        return op;
    }
    if (e.loadedScenes.size() <= 1) {
        Log::Warning("Unloading the last loaded scene '" + scene.name() + "' is not supported");
        op->Complete();
        return op;
    }
    detail::PendingSceneOp pending;
    pending.unload = true;
    pending.op = op;
    pending.unloadHandle = scene.handle();
    pending.startFrame = e.frameCount + 1;
    pending.startNs = e.unscaledTimeNs;
    // Shares the queue with asynchronous loads, so an unload asked for after a load does not
    // overtake it.
    e.sceneOps.push_back(std::move(pending));
    return op;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(std::string_view nameOrPath) {
    Scene s = GetSceneByName(nameOrPath);
    // The name is tried before the path. If neither matches, the default handle goes on and yields
    // a completed operation.
    if (!s.IsValid()) s = GetSceneByPath(nameOrPath);
    return UnloadSceneAsync(s);
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(int buildIndex) {
    return UnloadSceneAsync(GetSceneByBuildIndex(buildIndex));
}

Scene SceneManager::GetActiveScene() {
    auto* e = EngineInternals::Current();
    // Uses Current, not Require, so it can be asked without an engine and then gives the default
    // handle.
    return e ? Scene(e->activeScene) : Scene();
}

bool SceneManager::SetActiveScene(Scene scene) {
    Engine::Impl& e = EngineInternals::Require();
    if (!scene.isLoaded() || scene.handle() == e.keepScene) return false;
    e.activeScene = scene.handle();
    return true;
}

int SceneManager::sceneCount() { return static_cast<int>(EngineInternals::Require().loadedScenes.size()); }

Scene SceneManager::GetSceneAt(int index) {
    auto& loaded = EngineInternals::Require().loadedScenes;
    if (index < 0 || index >= static_cast<int>(loaded.size())) return Scene();
    return Scene(loaded[index]);
}

Scene SceneManager::GetSceneByName(std::string_view name) {
    // Searches loaded scenes only, in loading order, so of two with the same name the one loaded
    // earlier is found.
    for (int h : EngineInternals::Require().loadedScenes) {
        if (Scene(h).name() == name) return Scene(h);
    }
    return Scene();
}

Scene SceneManager::GetSceneByPath(std::string_view path) {
    for (int h : EngineInternals::Require().loadedScenes) {
        if (Scene(h).path() == path) return Scene(h);
    }
    return Scene();
}

Scene SceneManager::GetSceneByBuildIndex(int buildIndex) {
    // Scenes outside the build settings carry -1, so without this check a search for -1 would find
    // one of them.
    if (buildIndex < 0) return Scene();
    for (int h : EngineInternals::Require().loadedScenes) {
        if (Scene(h).buildIndex() == buildIndex) return Scene(h);
    }
    return Scene();
}

}  // namespace engine
