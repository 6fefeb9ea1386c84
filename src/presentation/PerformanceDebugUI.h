#pragma once
// The debug overlay's performance meter: the smoothed frame rate and frame time every frame,
// and the heap in use about every RefreshRateInSeconds. Both labels are required (checked when
// it starts). Unscaled time, so a paused game still shows its real frame rate.

#include "platform/engine/GameObject.h"
#include "platform/engine/Ref.h"

namespace engine {
class Text;
}

namespace kl {

class PerformanceDebugUI : public engine::Behaviour {
public:
    static constexpr const char* FPS_FORMAT = "{0:0.} fps ({1:0.0} ms)";
    static constexpr const char* MEMORY_FORMAT = "{0:0.0} Mb";
    static constexpr double MEMORY_TO_MB = 1e-6;
    static constexpr float SEC_TO_MSEC = 1000.f;

    engine::Ref<engine::Text> FpsText;
    engine::Ref<engine::Text> MemoryText;
    float RefreshRateInSeconds = 2.f;
    float SmoothFactor = 0.1f;

    float smoothDeltaTime() const { return smoothDeltaTime_; }
    float msec() const { return msec_; }
    float fps() const { return fps_; }

    void Start() override;
    void Update() override;

private:
    void WriteFps();
    void WriteMemory(double bytes);

    float smoothDeltaTime_ = 0;
    float msec_ = 0;
    float fps_ = 0;
    float accumulatedTime_ = 0;
};

}  // namespace kl
