/*
 * Writes a smoothed frame rate to one text every frame and the allocated memory to another at
 * intervals. Start insists on both texts and fills them with initial values; later writes skip a
 * text that is gone.
 */
#include "presentation/PerformanceDebugUI.h"

#include "frame/ArgumentException.h"
#include "frame/Extensions.h"
#include "platform/engine/SystemInfo.h"
#include "platform/engine/Time.h"
#include "platform/engine/ui/Text.h"

namespace kl {

void PerformanceDebugUI::Start() {
    if (!MemoryText) throw ArgumentNullException("MemoryText");
    if (!FpsText) throw ArgumentNullException("FpsText");
    WriteFps();
    WriteMemory(0);
}

void PerformanceDebugUI::Update() {
    // Unscaled, so slowing or pausing game time does not distort the rate.
    const float dt = static_cast<float>(engine::Time::unscaledDeltaTime());
    // Moves a fixed fraction of the way to the new frame time, which damps the jump from a single
    // long frame.
    smoothDeltaTime_ += (dt - smoothDeltaTime_) * SmoothFactor;
    msec_ = smoothDeltaTime_ * SEC_TO_MSEC;
    // The first frames have no elapsed time yet: show 0 rather than an infinite rate.
    fps_ = smoothDeltaTime_ > 0 ? 1.f / smoothDeltaTime_ : 0.f;
    WriteFps();
    accumulatedTime_ += dt;
    if (accumulatedTime_ > RefreshRateInSeconds) {
        WriteMemory(static_cast<double>(engine::SystemInfo::TotalAllocatedBytes()));
        accumulatedTime_ = 0;
    }
}

void PerformanceDebugUI::WriteFps() {
    if (FpsText) FpsText->SetText(Extensions::FormatInvariant(FPS_FORMAT, fps_, msec_));
}

void PerformanceDebugUI::WriteMemory(double bytes) {
    if (MemoryText) MemoryText->SetText(Extensions::FormatInvariant(MEMORY_FORMAT, bytes * MEMORY_TO_MB));
}

}  // namespace kl
