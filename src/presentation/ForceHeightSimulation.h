#pragma once
// A screen height to size a pixel-perfect camera for, instead of the real one (to preview
// other devices).

#include <cstdint>

#include "platform/engine/Component.h"

namespace kl {

class ForceHeightSimulation : public engine::Behaviour {
public:
    std::int32_t height = 0;
};

}  // namespace kl
