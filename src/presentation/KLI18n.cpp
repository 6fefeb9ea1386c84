/*
 * Loads one locale's strings into a map and answers lookups through a static reference to the
 * current component. Awake sets that reference and Start fills the map, so lookups made between
 * the two return their keys.
 */
#include "presentation/KLI18n.h"

#include <nlohmann/json.hpp>

#include "frame/KLDebug.h"
#include "frame/Utils.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Resources.h"

namespace kl {
namespace {

engine::Ref<KLI18n>& Current() {
    static engine::Ref<KLI18n> current;
    return current;
}

}  // namespace

KLI18n* KLI18n::instance() { return Current().get(); }

std::string KLI18n::GetText(std::string_view key) {
    if (KLI18n* table = instance()) {
        // The map's transparent comparator lets a string_view be looked up without building a
        // string.
        auto it = table->strings.find(key);
        if (it != table->strings.end()) return it->second;
    }
    return std::string(key);
}

void KLI18n::Awake() { Current() = this; }

void KLI18n::Start() { LoadStrings(); }

void KLI18n::OnDestroy() {
    // Another component may have woken since; its registration must survive this one's
    // destruction.
    if (Current().get() == this) Current().Reset();
}

std::optional<std::string> KLI18n::ReadTextFromStreamingAssets(std::string_view folder, std::string_view fileName) {
    const std::string relative = std::string(folder) + std::string(fileName);
    if (std::optional<std::string> text = Utils::ReadTextFile(relative, Utils::BaseFolder::StreamingAssets)) return text;
    // An empty result means the combined path was refused, and nothing is read.
    std::optional<std::string> path = Utils::CombineSafePath(engine::Resources::RootFolder().string(), {relative});
    if (!path) return std::nullopt;
    return Utils::ReadTextFile(*path);
}

void KLI18n::LoadStrings() {
    std::map<std::string, std::string, std::less<>> table;
    const std::string folder = std::string(STRINGS_FOLDER) + locale + "/";
    std::optional<std::string> text = ReadTextFromStreamingAssets(folder, STRINGS_FILE);
    if (!text) {
        KLDebug::LogWarning("[KLI18n] Could not read " + folder + STRINGS_FILE + "; texts keep their keys");
    } else {
        // Exceptions are switched off, so malformed text yields a discarded value that is tested
        // below.
        nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
        if (document.is_discarded()) {
            KLDebug::LogWarning("[KLI18n] " + folder + STRINGS_FILE + " is not valid JSON; texts keep their keys");
        } else if (document.is_object()) {
            // Values that are not strings are kept as their JSON text, so the number 5 becomes
            // "5".
            for (const auto& [key, value] : document.items())
                table[key] = value.is_string() ? value.get<std::string>() : value.dump();
        }
    }
    // Replaces the whole table even after a failure, so strings from an earlier load or another
    // locale do not linger.
    strings = std::move(table);
}

}  // namespace kl
