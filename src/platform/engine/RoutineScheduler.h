#pragma once
// The engine's routine machinery (internal to the engine; use Behaviour::StartCoroutine).
//
// Waiting routines sit in one list per kind of wait. Entries of the frame and time lists carry
// the routine's wait serial; a routine that moved on or ended leaves stale entries behind, which
// the next pass drops, so stopping never searches the lists. Time waits sit in heaps ordered by
// due time, so routines whose time has not come cost nothing per frame.
//
// Conditions and custom waits are tested every frame, so their entries hold what the test needs
// (the condition itself, moved out of the awaiter) in one contiguous list, and a test touches
// neither the routine's state nor its coroutine frame: a routine knows the slot of its entry and
// clears it when it ends.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <queue>
#include <vector>

#include "platform/engine/Routine.h"

namespace engine::detail {

enum class WaitKind : std::uint8_t { None, NextFrame, EndOfFrame, ScaledTime, RealTime, Predicate, Custom };

class RoutineScheduler;

struct RoutineState {
    int refs = 0;
    RoutineScheduler* scheduler = nullptr;
    Behaviour* host = nullptr;  // null for hostless routines
    int hostIndex = -1;         // in the host's list (or the hostless list)
    Routine::Handle root;
    std::coroutine_handle<> leaf;
    WaitKind kind = WaitKind::None;
    std::uint32_t serial = 0;
    // Where the entry of a condition or custom wait is (its list's incoming part while that list runs).
    std::uint32_t waitSlot = 0;
    bool waitIncoming = false;
    std::exception_ptr waitError;  // a condition's or custom wait's throw, rethrown at the await
    bool executing = false;
    bool stopRequested = false;
    bool finished = false;
    std::vector<std::function<void()>> endHooks;
};

class RoutineScheduler {
public:
    // Nanosecond clocks and the number of the current frame, owned by the engine.
    RoutineScheduler(const std::int64_t* scaledNowNs, const std::int64_t* realNowNs, const int* frame);
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    Coroutine Start(Behaviour* host, Routine routine, std::function<void()> onEnd);
    // Ends the routine: now, or at its next wait when it is running.
    void Stop(RoutineState* state);
    void StopAllOf(Behaviour* host);
    // Ends every routine (hosted ones too). Engine teardown.
    void StopEverything();

    void RunRoutinesPhase();  // phase 5
    void RunEndOfFrame();     // phase 9

    // From the awaiters.
    void SuspendNextFrame(RoutineState* state);
    void SuspendEndOfFrame(RoutineState* state);
    void SuspendForTime(RoutineState* state, double seconds, bool realtime);
    void SuspendPredicate(RoutineState* state, std::function<bool()> predicate, bool whileTrue);
    void SuspendCustom(RoutineState* state, CustomYieldInstruction* wait);

    std::size_t WaitingCount() const;

private:
    struct Entry {
        RoutineState* state;
        std::uint32_t serial;
        int frame;  // when the wait began
    };
    struct TimedEntry {
        std::int64_t due;
        std::uint64_t seq;
        RoutineState* state;
        std::uint32_t serial;
        int frame;
        bool operator>(const TimedEntry& o) const { return due != o.due ? due > o.due : seq > o.seq; }
    };
    using TimeHeap = std::priority_queue<TimedEntry, std::vector<TimedEntry>, std::greater<TimedEntry>>;
    // A wait tested every frame; state is null once the routine ended or moved on.
    struct PredicateWait {
        std::function<bool()> test;
        RoutineState* state;
        bool whileTrue;
    };
    struct CustomWait {
        CustomYieldInstruction* wait;
        RoutineState* state;
    };
    // Waits asked for while the list runs go to incoming and join after the pass.
    template <class W>
    struct PolledList {
        std::vector<W> waits;
        std::vector<W> incoming;
        bool running = false;
    };

    static bool Valid(const Entry& e) { return !e.state->finished && e.state->serial == e.serial; }
    Entry Register(RoutineState* state, WaitKind kind);
    void Resume(RoutineState* state);
    void Finish(RoutineState* state, std::exception_ptr error);
    // Resumes the entries of earlier frames; waits asked for meanwhile stay for later.
    void RunList(std::vector<Entry>& list, std::vector<Entry>& scratch, bool earlierFramesOnly);
    void RunTimed(TimeHeap& heap, std::vector<TimedEntry>& pending, std::int64_t now);
    template <class W, class Test>
    void RunPolled(PolledList<W>& list, Test test);
    template <class W>
    void AddPolled(PolledList<W>& list, W wait);
    template <class W>
    void DropPolled(PolledList<W>& list, RoutineState* state);
    void DropWait(RoutineState* state);
    void Detach(RoutineState* state);
    // Running its step, or its wait's test: an end asked for meanwhile waits for it to return.
    bool Busy(const RoutineState* state) const { return state->executing || state == testing_; }
    void RequestStop(RoutineState* state);

    const std::int64_t* scaledNowNs_;
    const std::int64_t* realNowNs_;
    const int* frame_;
    std::vector<Entry> nextFrame_, nextFrameRun_;
    std::vector<Entry> endOfFrame_, endOfFrameRun_;
    TimeHeap scaled_, real_;
    std::vector<TimedEntry> scaledPending_, realPending_;
    std::uint64_t timedSeq_ = 0;
    PolledList<PredicateWait> predicates_;
    PolledList<CustomWait> customs_;
    RoutineState* testing_ = nullptr;
    bool testingStopRequested_ = false;
    std::vector<RoutineState*> hostless_;
};

}  // namespace engine::detail
