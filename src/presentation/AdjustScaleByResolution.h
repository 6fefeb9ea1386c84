#pragma once
// Scales its object for the screen height when it starts: linearly (height / targetResolution),
// or in steps of 0.25 (above half the target), 0.5 (above a quarter) and 1.

#include <cstdint>

#include "platform/engine/Component.h"

namespace kl {

class AdjustScaleByResolution : public engine::Behaviour {
public:
    std::int32_t targetResolution = 2272;
    bool linear = false;

    // The factor for a screen height.
    float ScaleFor(int screenHeight) const;

    void Start() override;
};

}  // namespace kl
