/*
 * Builds one map of default texts from JSON assets and shares it read-only. The first
 * GetDefaultValues call runs Load, which parses, filters and rewrites the values; later calls
 * return the pointer that Cached holds, until ResetForTests clears it. No lock guards that
 * pointer.
 */
#include "engagement/RemoteConfigSystem.h"

#include <memory>

#include "data/KLJson.h"
#include "engagement/RemoteConfigFallbackStrategy.h"
#include "frame/Extensions.h"
#include "frame/KLDebug.h"
#include "platform/base/ResetRegistry.h"
#include "platform/engine/Resources.h"

namespace kl {
namespace {

std::shared_ptr<const RemoteConfigSystem::DefaultValues>& Cached() {
    static std::shared_ptr<const RemoteConfigSystem::DefaultValues> values;
    return values;
}

std::map<std::string, std::string> Load() {
    std::map<std::string, std::string> values;
    for (const auto& asset : engine::Resources::LoadAll<engine::TextAsset>(RemoteConfigSystem::RESOURCES_FOLDER)) {
        KLJson document = KLJson::parse(asset->text(), nullptr, false);
        // The false passed to parse turns its exceptions off, so malformed text also ends up here
        // and costs only its own asset.
        if (!document.is_object()) {
            KLDebug::LogError("Remote config: default values asset [" + asset->name() + "] is not a JSON object; skipped.");
            continue;
        }
        for (const auto& [key, value] : document.items()) {
            if (values.contains(key)) {
                KLDebug::LogError(Extensions::FormatInvariant("Remote config: key [{0}] is duplicated in default values!", key));
                continue;
            }
            std::string text = RemoteConfigFallbackStrategy::Write(value);
            // Logged before text is moved into the map.
            KLDebug::Log({text});
            values.emplace(key, std::move(text));
        }
    }
    return values;
}

}  // namespace

std::shared_ptr<const RemoteConfigSystem::DefaultValues> RemoteConfigSystem::GetDefaultValues() {
    auto& cached = Cached();
    // The pointer is tested, not the map, so an empty result is kept too and Load does not run
    // again.
    if (!cached) cached = std::make_shared<const DefaultValues>(Load());
    return cached;
}

void RemoteConfigSystem::ResetForTests() { Cached().reset(); }

}  // namespace kl

namespace {
// Tests forget this between cases (base::ResetProcessState).
const base::ResetRegistration RESET_REMOTECONFIGSYSTEM{"RemoteConfigSystem", [] { kl::RemoteConfigSystem::ResetForTests(); }};
}  // namespace
