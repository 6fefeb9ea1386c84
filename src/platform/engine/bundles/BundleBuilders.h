#pragma once
// The code that makes a bundle's scenes and templates. A bundle's "Scene" and "Prefab" entries
// name a builder registered here and may carry JSON parameters, which the builder receives
// (SceneContext::params, PrefabContext::params): a page bundle's page template is the page
// builder with that page's data. Registration is process-wide and may come before or after a
// bundle is loaded; a builder is looked up when the scene or template is built.
//
//   BundleBuilders::RegisterScene("HomeScene", [](const SceneContext& context) { ... });
//   BundleBuilders::RegisterTemplate("AlbumPage", [](const PrefabContext& context) { ...; return root; });

#include <string>
#include <string_view>

#include "platform/engine/Prefab.h"
#include "platform/engine/SceneManager.h"

namespace engine {

class BundleBuilders {
public:
    // Registers or replaces; an empty function removes.
    static void RegisterScene(std::string builderName, SceneBuilder builder);
    static void RegisterTemplate(std::string builderName, PrefabBuilder builder);

    // Empty functions when none is registered.
    static SceneBuilder FindScene(std::string_view builderName);
    static PrefabBuilder FindTemplate(std::string_view builderName);
};

}  // namespace engine
