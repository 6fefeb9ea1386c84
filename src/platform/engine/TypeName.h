#pragma once
// Simple type names for logs and object names: the class name without namespaces or template
// arguments ("engine::testing::Foo<int>" reads "Foo").

#include <string>
#include <typeinfo>

namespace engine {

// Cached per type; safe from any thread.
const std::string& SimpleTypeName(const std::type_info& type);

// Demangled, namespaces and template arguments kept ("engine::testing::Foo<int>").
std::string FullTypeName(const std::type_info& type);

template <class T>
const std::string& TypeNameOf() {
    return SimpleTypeName(typeid(T));
}

// The run-time type's simple name of any object (polymorphic types give the dynamic type).
template <class T>
const std::string& RuntimeTypeName(const T& object) {
    return SimpleTypeName(typeid(object));
}

}  // namespace engine
