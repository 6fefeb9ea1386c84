#pragma once
// Frame time, read from the current engine. Values are sampled once at the start of each frame
// (phase 1) and stay the same for the whole frame; with no engine they read 0.
//
//   deltaTime          scaled seconds of the last frame (0 on the first frame)
//   unscaledDeltaTime  the same without the time scale
//   time               scaled seconds since the first frame (sum of deltaTime)
//   unscaledTime       the same without the time scale
//   realtimeSinceStartup  monotonic seconds since the engine was made, read live
//   frameCount         1 in the first frame
//
// The wall clock (UtcNow, LocalNow) is read live from the same clock object.

#include <chrono>
#include <cstdint>

namespace engine {

class Time {
public:
    static double deltaTime();
    static double unscaledDeltaTime();
    static double time();
    static double unscaledTime();
    static double realtimeSinceStartup();
    static int frameCount();

    static double timeScale();
    // Takes effect from the next frame's delta. Negative values count as 0.
    static void SetTimeScale(double scale);

    // The engine clock's monotonic reading (durations, throttles; immune to wall-clock jumps).
    static std::chrono::nanoseconds Monotonic();
    static std::chrono::system_clock::time_point UtcNow();
    // Local wall time expressed as a time_point (UTC shifted by the local offset).
    static std::chrono::system_clock::time_point LocalNow();
    static std::chrono::seconds LocalUtcOffset();
};

}  // namespace engine
