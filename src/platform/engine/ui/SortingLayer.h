#pragma once
// Sorting layers of renderers, bottom to top. "Default" (id 0) always exists. The project's
// layers are added at start-up; each engine starts with "Default" only.

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SortingLayer {
public:
    static constexpr const char* DEFAULT_NAME = "Default";

    // Adds a layer above the others (or returns the id of the one with that name).
    static int Add(std::string_view name);
    // 0 ("Default") for unknown names.
    static int NameToID(std::string_view name);
    // "" for unknown ids.
    static std::string IDToName(int id);
    // The layer's place counted from "Default" (0): above it positive, below it negative.
    static int GetLayerValueFromID(int id);
    static int GetLayerValueFromName(std::string_view name);
    static std::vector<std::string> layers();
    // Puts a new layer below "Default".
    static int AddBelowDefault(std::string_view name);
};

}  // namespace engine
