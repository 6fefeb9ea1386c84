#pragma once
// Server time in whole Unix seconds. Tests move it forward through the test switches instead of
// waiting, so every expiry and timer reads the time here. A frozen clock moves only then, which
// keeps timer answers exact however slowly a test runs.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace studio {

class Clock {
public:
    int64_t Now() const { return (frozen_ ? frozenAt_ : Wall()) + offset_.load(); }
    // About a century: far beyond any test, and far from overflowing the time arithmetic.
    static constexpr int64_t MAX_OFFSET_SECONDS = 3'155'760'000;

    // The total moved forward so far, which a new process starts from again; none when the move
    // is negative or would take the clock past the maximum offset.
    std::optional<int64_t> Advance(int64_t seconds) {
        if (seconds < 0 || seconds > MAX_OFFSET_SECONDS) return std::nullopt;
        int64_t current = offset_.load();
        do {
            if (current > MAX_OFFSET_SECONDS - seconds) return std::nullopt;
        } while (!offset_.compare_exchange_weak(current, current + seconds));
        return current + seconds;
    }
    void SetOffset(int64_t seconds) { offset_.store(seconds); }
    // Call before serving: the frozen time is not guarded against concurrent readers.
    void Freeze() {
        frozenAt_ = Wall();
        frozen_ = true;
    }

private:
    static int64_t Wall() {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    }

    std::atomic<int64_t> offset_{0};
    bool frozen_ = false;
    int64_t frozenAt_ = 0;
};

}  // namespace studio
