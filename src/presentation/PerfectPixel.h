#pragma once
// Sizes an orthographic camera so that sprites made for a reference size and pixel density
// land on whole screen pixels: the size for the screen height is divided by the nearest whole
// multiple of the reference size. Acts once, when it starts.
//
// With overrideOrthoSize, the first override whose height range holds the screen height gives
// the pixels per unit instead, interpolated between its minPPU and maxPPU.

#include <cstdint>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "presentation/ForceHeightSimulation.h"

namespace kl {

struct PerfectOverride {
    std::int32_t maxReferenceOrthographicSize = 0;
    std::int32_t minReferenceOrthographicSize = 0;
    float minPPU = 100;
    float maxPPU = 200;

    // Pixels per unit at that height: minPPU at the minimum, maxPPU at the maximum; minPPU when
    // the range is a single height.
    float GetReferenceOrthographicSize(float height) const;
};

class PerfectPixel : public engine::Behaviour {
public:
    std::int32_t referenceOrthographicSize = 0;
    float referencePixelsPerUnit = 0;
    bool overrideOrthoSize = false;
    std::vector<PerfectOverride> overrides;
    engine::Ref<ForceHeightSimulation> forceHeight;

    // The forced height when a simulation is linked, else the screen's.
    float GetCurrentHeight() const;
    // The height used when it started.
    float lastSize() const { return lastSize_; }

    void Start() override;

private:
    float lastSize_ = 0;
};

}  // namespace kl
