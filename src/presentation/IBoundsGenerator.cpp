/*
 * Formats the centre first and the extents second, each as x, y, z, in one invariant-format
 * string; an extent of 1.5 prints as 1.50.
 */
#include "presentation/IBoundsGenerator.h"

#include "frame/Extensions.h"

namespace kl {

std::string BoundsText(const engine::Bounds& bounds) {
    const engine::Vector3 c = bounds.center;
    const engine::Vector3 e = bounds.extents;
    return Extensions::FormatInvariant("Center: ({0:F2}, {1:F2}, {2:F2}), Extents: ({3:F2}, {4:F2}, {5:F2})", c.x, c.y, c.z, e.x,
                                       e.y, e.z);
}

}  // namespace kl
