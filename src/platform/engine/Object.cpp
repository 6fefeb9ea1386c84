/*
 * Numbers objects from 1 with an atomic counter and clears the life token on destruction.
 */
#include "platform/engine/Object.h"

#include <atomic>

#include "platform/engine/TypeName.h"

namespace engine {
namespace {
std::atomic<int> g_nextInstanceId{1};
}

Object::Object() : life_(std::make_shared<detail::LifeToken>()), id_(g_nextInstanceId.fetch_add(1)) {}

Object::Object(std::string name) : Object() { name_ = std::move(name); }

// The token is shared and may outlive the object.
Object::~Object() { life_->alive = false; }

const std::string& Object::TypeName() const { return SimpleTypeName(typeid(*this)); }

}  // namespace engine
