/*
 * Maps sprite paths to the folder of the current resolution variant and loads them from there.
 * SetResolutionVariant, run by Start, writes the variant and both factors into one shared state,
 * and the static getters and VariantPath read it back. Until that has run, paths come out without
 * a variant folder.
 */
#include "presentation/SpriteManager.h"

#include <cstdint>
#include <vector>

#include "platform/base/StringUtils.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Resources.h"
#include "platform/engine/ui/Screen.h"

namespace kl {
namespace {

struct VariantState {
    std::uint64_t engineSerial = 0;
    SpriteManager::ApplicationResolution resolution = SpriteManager::ApplicationResolution::general;
    float scaleFactor = 1;
    float inverseScaleFactor = 1;
};

// Kept per engine, as the rest of the screen state is.
VariantState& State() {
    static VariantState state;
    engine::Engine* current = engine::Engine::Current();
    const std::uint64_t serial = current != nullptr ? current->serial() : 0;
    // Only the serial is given, so the other fields fall back to their defaults and nothing set
    // under a previous engine carries over. Without a current engine the serial counts as 0.
    if (state.engineSerial != serial) state = VariantState{serial};
    return state;
}

// Empty segments are kept ("a//b" gives "a", "" and "b"), so Join restores the path exactly. Even
// an empty path gives one part.
std::vector<std::string> Split(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = path.find('/', start);
        parts.emplace_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return out;
}

}  // namespace

const char* ToString(SpriteManager::ApplicationResolution value) {
    switch (value) {
        case SpriteManager::ApplicationResolution::hd:
            return "hd";
        case SpriteManager::ApplicationResolution::sd:
            return "sd";
        case SpriteManager::ApplicationResolution::ld:
            return "ld";
        case SpriteManager::ApplicationResolution::general:
            return "general";
    }
    return "general";
}

void SpriteManager::Start() { SetResolutionVariant(); }

void SpriteManager::SetResolutionVariant() {
    VariantState& state = State();
    const int height = engine::Screen::height();
    // Both limits are exclusive: heights 569 and 1136 themselves are sd.
    if (height > 1136) {
        state.resolution = ApplicationResolution::hd;
        state.scaleFactor = 1;
        state.inverseScaleFactor = 0.25f;
    } else if (height < 569) {
        state.resolution = ApplicationResolution::ld;
        state.scaleFactor = 0.25f;
        state.inverseScaleFactor = 1;
    } else {
        state.resolution = ApplicationResolution::sd;
        state.scaleFactor = 0.5f;
        state.inverseScaleFactor = 0.5f;
    }
}

std::string SpriteManager::VariantPath(std::string_view path, bool dirtyPath) {
    std::vector<std::string> parts = Split(path);
    if (dirtyPath) {
        // Dropping old variant segments first keeps them from piling up: in hd, "ui/SD/star"
        // becomes "ui/HD/star" instead of "ui/SD/HD/star".
        std::erase_if(parts, [](const std::string& part) {
            const std::string lower = base::ToLower(part);
            return lower == "hd" || lower == "sd" || lower == "ld";
        });
    }
    const ApplicationResolution resolution = State().resolution;
    // Split never returns an empty list, but the erase above can leave one, and end() - 1 would
    // then be invalid.
    if (resolution != ApplicationResolution::general && !parts.empty()) {
        parts.insert(parts.end() - 1, base::ToUpper(ToString(resolution)));
    }
    return Join(parts);
}

std::shared_ptr<engine::Sprite> SpriteManager::LoadSprite(std::string_view path, bool dirtyPath) {
    return engine::Resources::Load<engine::Sprite>(VariantPath(path, dirtyPath));
}

SpriteManager::ApplicationResolution SpriteManager::currentResolution() { return State().resolution; }
float SpriteManager::scaleFactor() { return State().scaleFactor; }
void SpriteManager::SetScaleFactor(float value) { State().scaleFactor = value; }
// Set only by SetResolutionVariant; SetScaleFactor leaves it as it was, so the two factors can
// drift apart.
float SpriteManager::inverseScaleFactor() { return State().inverseScaleFactor; }

}  // namespace kl
