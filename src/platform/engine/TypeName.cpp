/*
 * Turns run-time type information into readable names, either in full or cut to the bare class
 * name. Short names are computed once per type and kept for the whole process in a table behind a
 * mutex.
 */
#include "platform/engine/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace engine {
namespace {

// "engine::Box<game::Item>*" loses its arguments, then its namespace, then the star, and ends as
// "Box".
std::string Simplify(std::string full) {
    // Template arguments go first, so that namespaces inside them do not confuse the cut.
    int depth = 0;
    std::string outer;
    for (char c : full) {
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            --depth;
        } else if (depth == 0) {
            outer.push_back(c);
        }
    }
    auto colon = outer.rfind("::");
    if (colon != std::string::npos) outer = outer.substr(colon + 2);
    while (!outer.empty() && (outer.back() == ' ' || outer.back() == '*' || outer.back() == '&')) outer.pop_back();
    return outer;
}

}  // namespace

std::string FullTypeName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, hence the free; on failure the mangled name
    // is returned.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

const std::string& SimpleTypeName(const std::type_info& type) {
    static std::mutex mutex;
    static std::unordered_map<std::type_index, std::string> names;
    std::lock_guard lock(mutex);
    auto it = names.find(type);
    if (it != names.end()) return it->second;
    // The map's elements stay put when it grows, so the returned reference remains valid after the
    // lock is released.
    return names.emplace(type, Simplify(FullTypeName(type))).first->second;
}

}  // namespace engine
