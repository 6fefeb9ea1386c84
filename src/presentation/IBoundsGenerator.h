#pragma once
// Something that can tell the world-space box of what it draws.

#include <string>

#include "platform/engine/ui/Bounds.h"

namespace kl {

class IBoundsGenerator {
public:
    virtual ~IBoundsGenerator() = default;
    // The box, also written to the platform log.
    virtual engine::Bounds GetBoundBox() = 0;
};

// "Center: (x, y, z), Extents: (x, y, z)" with two decimals.
std::string BoundsText(const engine::Bounds& bounds);

}  // namespace kl
