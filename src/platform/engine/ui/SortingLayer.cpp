/*
 * Keeps layer names and their drawing order in the shared UI state. A layer's id is its index in
 * layerNames, while layerOrder lists the ids from bottom to top, so a layer's rank is its distance
 * from id 0 there and not its id.
 */
#include "platform/engine/ui/SortingLayer.h"

#include <algorithm>

#include "platform/engine/ui/UiState.h"

namespace engine {
namespace {

int Find(const detail::UiState& s, std::string_view name) {
    for (std::size_t i = 0; i < s.layerNames.size(); ++i) {
        if (s.layerNames[i] == name) return static_cast<int>(i);
    }
    return -1;
}

int Insert(std::string_view name, bool below) {
    auto& s = detail::Ui();
    int existing = Find(s, name);
    // A known name keeps its id and its place, even when the other kind of add is asked for.
    if (existing >= 0) return existing;
    int id = static_cast<int>(s.layerNames.size());
    s.layerNames.emplace_back(name);
    if (below) {
        // Goes directly under "Default", above layers put below it earlier: adding A, then B,
        // gives the order A, B, 0 and the values -2 and -1.
        auto it = std::find(s.layerOrder.begin(), s.layerOrder.end(), 0);
        s.layerOrder.insert(it, id);
    } else {
        s.layerOrder.push_back(id);
    }
    return id;
}

}  // namespace

int SortingLayer::Add(std::string_view name) { return Insert(name, false); }
int SortingLayer::AddBelowDefault(std::string_view name) { return Insert(name, true); }

int SortingLayer::NameToID(std::string_view name) {
    int id = Find(detail::Ui(), name);
    return id < 0 ? 0 : id;
}

std::string SortingLayer::IDToName(int id) {
    auto& s = detail::Ui();
    if (id < 0 || id >= static_cast<int>(s.layerNames.size())) return {};
    return s.layerNames[id];
}

int SortingLayer::GetLayerValueFromID(int id) {
    auto& s = detail::Ui();
    auto it = std::find(s.layerOrder.begin(), s.layerOrder.end(), id);
    // An id that is not in the order ranks as "Default", giving 0.
    if (it == s.layerOrder.end()) it = std::find(s.layerOrder.begin(), s.layerOrder.end(), 0);
    // "Default" counts as 0; layers put below it are negative.
    auto def = std::find(s.layerOrder.begin(), s.layerOrder.end(), 0);
    return static_cast<int>(it - def);
}

int SortingLayer::GetLayerValueFromName(std::string_view name) { return GetLayerValueFromID(NameToID(name)); }

std::vector<std::string> SortingLayer::layers() {
    auto& s = detail::Ui();
    std::vector<std::string> out;
    for (int id : s.layerOrder) out.push_back(s.layerNames[id]);
    return out;
}

}  // namespace engine
