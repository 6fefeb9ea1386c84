/*
 * Keeps two process-wide tables of builder functions, one for scenes and one for templates, behind
 * one mutex. Names are separate per table, so a scene and a template may share one. Lookups return
 * copies, so builders run outside the lock and may themselves register or find builders.
 */
#include "platform/engine/bundles/BundleBuilders.h"

#include <map>
#include <mutex>

namespace engine {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, SceneBuilder, std::less<>> scenes;
    std::map<std::string, PrefabBuilder, std::less<>> templates;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Callers hold the registry's mutex. Erasing a name that is not there does nothing.
template <class Map, class F>
void Put(Map& map, std::string name, F builder) {
    if (builder) {
        map[std::move(name)] = std::move(builder);
    } else {
        map.erase(name);
    }
}

// Returns by value because a reference into the map could be replaced or erased once the caller's
// lock is gone.
template <class Map>
typename Map::mapped_type Get(const Map& map, std::string_view name) {
    auto it = map.find(name);
    return it == map.end() ? typename Map::mapped_type{} : it->second;
}

}  // namespace

void BundleBuilders::RegisterScene(std::string builderName, SceneBuilder builder) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    Put(r.scenes, std::move(builderName), std::move(builder));
}

void BundleBuilders::RegisterTemplate(std::string builderName, PrefabBuilder builder) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    Put(r.templates, std::move(builderName), std::move(builder));
}

SceneBuilder BundleBuilders::FindScene(std::string_view builderName) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return Get(r.scenes, builderName);
}

PrefabBuilder BundleBuilders::FindTemplate(std::string_view builderName) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return Get(r.templates, builderName);
}

}  // namespace engine
