/*
 * Runs coroutines step by step on the engine's frames. Start takes over a routine's frame and runs
 * it to its first wait; the awaiters then call the free Suspend functions, which file the state
 * under its kind of wait, and RunRoutinesPhase or RunEndOfFrame hands it to Resume once the wait
 * is over. Routines end in Finish, which is put off while the routine is inside its own step or
 * wait test. A RoutineState is shared by reference count: one for running, one per frame or time
 * entry, one per Coroutine handle; condition and custom entries hold none.
 */
#include "platform/engine/RoutineScheduler.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "platform/engine/Clock.h"
#include "platform/engine/Component.h"
#include "platform/engine/SafeCall.h"

namespace engine {
namespace detail {

// --- refs and awaiter entry points ------------------------------------------------------------

void AddRef(RoutineState* state) { ++state->refs; }

// The count is a plain int, so handles and scheduler must stay on one thread. The caller must not
// touch the state afterwards.
void Release(RoutineState* state) {
    if (--state->refs == 0) delete state;
}

// Resume continues the leaf, not the root, so this must name the frame that is suspended when the
// next step comes.
void SetLeaf(RoutineState* state, std::coroutine_handle<> leaf) { state->leaf = leaf; }

void RethrowWaitError(RoutineState* state) {
    // The error is taken out before it is thrown, so a routine that catches it does not meet it
    // again at its next wait.
    if (auto error = std::exchange(state->waitError, nullptr)) std::rethrow_exception(error);
}

void SuspendNextFrame(RoutineState* state) { state->scheduler->SuspendNextFrame(state); }
void SuspendEndOfFrame(RoutineState* state) { state->scheduler->SuspendEndOfFrame(state); }
void SuspendForTime(RoutineState* state, double seconds, bool realtime) {
    state->scheduler->SuspendForTime(state, seconds, realtime);
}
void SuspendPredicate(RoutineState* state, std::function<bool()> predicate, bool whileTrue) {
    state->scheduler->SuspendPredicate(state, std::move(predicate), whileTrue);
}
void SuspendCustom(RoutineState* state, CustomYieldInstruction* wait) { state->scheduler->SuspendCustom(state, wait); }

// --- scheduler --------------------------------------------------------------------------------

RoutineScheduler::RoutineScheduler(const std::int64_t* scaledNowNs, const std::int64_t* realNowNs, const int* frame)
    : scaledNowNs_(scaledNowNs), realNowNs_(realNowNs), frame_(frame) {}

RoutineScheduler::~RoutineScheduler() {
    StopEverything();
    // Entries own a reference even when stale, so each one left in a frame or time list is given
    // back here.
    auto drop = [](std::vector<Entry>& list) {
        for (auto& e : list) Release(e.state);
        list.clear();
    };
    drop(nextFrame_);
    drop(nextFrameRun_);
    drop(endOfFrame_);
    drop(endOfFrameRun_);
    // Every routine has ended by now, and with it its condition or custom wait.
    predicates_ = {};
    customs_ = {};
    for (auto* heap : {&scaled_, &real_}) {
        while (!heap->empty()) {
            Release(heap->top().state);
            heap->pop();
        }
    }
    for (auto* pending : {&scaledPending_, &realPending_}) {
        for (auto& e : *pending) Release(e.state);
        pending->clear();
    }
}

Coroutine RoutineScheduler::Start(Behaviour* host, Routine routine, std::function<void()> onEnd) {
    Routine::Handle h = routine.Release();
    if (!h) return {};
    auto* state = new RoutineState();
    state->refs = 1;  // held while running
    state->scheduler = this;
    state->host = host;
    state->root = h;
    state->leaf = h;
    // The promise needs the state before the first step.
    h.promise().state = state;
    if (onEnd) state->endHooks.push_back(std::move(onEnd));
    // Listed with its owner before the first step, so a StopAllOf made during that step finds the
    // routine.
    auto& owners = host ? host->routines_ : hostless_;
    state->hostIndex = static_cast<int>(owners.size());
    owners.push_back(state);
    // Taken before Resume: a routine that ends in its first step loses its running reference
    // there, and this one keeps the state alive for the caller.
    Coroutine handle(state);
    Resume(state);
    return handle;
}

void RoutineScheduler::Resume(RoutineState* state) {
    state->kind = WaitKind::None;
    // The new serial makes entries of the wait just left stale.
    ++state->serial;
    state->executing = true;
    state->leaf.resume();
    // Must be cleared before Finish, which would otherwise see the routine as busy and only note
    // another stop request.
    state->executing = false;
    if (state->root.done()) {
        Finish(state, state->root.promise().error);
    } else if (state->stopRequested) {
        Finish(state, nullptr);
    }
}

void RoutineScheduler::Detach(RoutineState* state) {
    auto& owners = state->host ? state->host->routines_ : hostless_;
    int index = state->hostIndex;
    // Removes by moving the last element into the gap, so the order is not kept: detaching A from
    // A, B, C leaves C, B, and C's index becomes 0. With the index at -1 a second call changes
    // nothing, as when Finish follows a Detach made by StopAllOf.
    if (index >= 0 && index < static_cast<int>(owners.size()) && owners[index] == state) {
        owners[index] = owners.back();
        owners[index]->hostIndex = index;
        owners.pop_back();
    }
    state->hostIndex = -1;
}

void RoutineScheduler::RequestStop(RoutineState* state) {
    state->stopRequested = true;
    // Resume reads the flag in the state after a step; RunPolled reads this one after a test,
    // without having to look into the state.
    if (state == testing_) testingStopRequested_ = true;
}

void RoutineScheduler::Finish(RoutineState* state, std::exception_ptr error) {
    if (state->finished) return;
    if (Busy(state)) {
        // Stopped from inside its own step (or its own wait test): it ends at its next wait.
        RequestStop(state);
        return;
    }
    // Set before anything below runs foreign code, so a Stop made by a destructor in the frame or
    // by an end hook returns at once.
    state->finished = true;
    ++state->serial;
    DropWait(state);
    std::string tag = state->host ? state->host->TypeName() : "Routine";
    Detach(state);
    state->host = nullptr;
    state->scheduler = nullptr;  // handles may outlive the engine
    // Destroying the frame runs the destructors of the routine's locals. The error is a copy of
    // its own, so it outlives the promise it came from.
    if (auto root = std::exchange(state->root, {})) root.destroy();
    state->leaf = {};
    if (error) LogException(tag, "routine", error);
    // Moved out first; a hook added from here on sees a finished routine and is run by OnEnd
    // directly.
    auto hooks = std::move(state->endHooks);
    state->endHooks.clear();
    for (auto& hook : hooks) SafeCall(tag, "routine end hook", hook);
    // Gives back the running reference from Start, which may delete the state, so this stays last.
    Release(state);
}

void RoutineScheduler::Stop(RoutineState* state) {
    if (state != nullptr && !state->finished) Finish(state, nullptr);
}

void RoutineScheduler::StopAllOf(Behaviour* host) {
    // The list is read again on each turn because Finish shrinks it and end hooks may start
    // further routines on the same host, which are then stopped too.
    while (!host->routines_.empty()) {
        RoutineState* state = host->routines_.back();
        if (Busy(state)) {
            // Cannot end now; detach it from the host so that the loop goes on.
            RequestStop(state);
            Detach(state);
            continue;
        }
        Finish(state, nullptr);
    }
}

void RoutineScheduler::StopEverything() {
    while (!hostless_.empty()) {
        RoutineState* state = hostless_.back();
        if (Busy(state)) {
            RequestStop(state);
            Detach(state);
            continue;
        }
        Finish(state, nullptr);
    }
}

RoutineScheduler::Entry RoutineScheduler::Register(RoutineState* state, WaitKind kind) {
    state->kind = kind;
    // The entry's own reference keeps the state readable until the pass that drops the entry, even
    // if the routine ended long before.
    AddRef(state);
    return Entry{state, state->serial, *frame_};
}

void RoutineScheduler::SuspendNextFrame(RoutineState* state) { nextFrame_.push_back(Register(state, WaitKind::NextFrame)); }

void RoutineScheduler::SuspendEndOfFrame(RoutineState* state) { endOfFrame_.push_back(Register(state, WaitKind::EndOfFrame)); }

void RoutineScheduler::SuspendForTime(RoutineState* state, double seconds, bool realtime) {
    Entry e = Register(state, realtime ? WaitKind::RealTime : WaitKind::ScaledTime);
    std::int64_t now = realtime ? *realNowNs_ : *scaledNowNs_;
    // Negative durations count as zero. At a clock of 5,000,000,000 ns, a wait of 0.5 s is due at
    // 5,500,000,000; equal due times resume in the order asked, through the sequence number.
    std::int64_t due = now + std::max<std::int64_t>(0, SecondsToNanoseconds(seconds).count());
    (realtime ? realPending_ : scaledPending_).push_back(TimedEntry{due, timedSeq_++, e.state, e.serial, e.frame});
}

template <class W>
void RoutineScheduler::AddPolled(PolledList<W>& list, W wait) {
    RoutineState* state = wait.state;
    // Growing `waits` during a pass could reallocate it under the reference RunPolled holds, so
    // new entries go to the other vector then.
    auto& target = list.running ? list.incoming : list.waits;
    state->waitSlot = static_cast<std::uint32_t>(target.size());
    state->waitIncoming = list.running;
    target.push_back(std::move(wait));
}

template <class W>
void RoutineScheduler::DropPolled(PolledList<W>& list, RoutineState* state) {
    auto& from = state->waitIncoming ? list.incoming : list.waits;
    if (state->waitSlot >= from.size() || from[state->waitSlot].state != state) return;
    W& wait = from[state->waitSlot];
    // The slot is emptied, not erased, because erasing would shift the entries behind it and make
    // the slots stored in their states wrong.
    wait.state = nullptr;
    if constexpr (std::is_same_v<W, PredicateWait>) {
        // Whatever the condition holds goes with the routine (its destructor may touch the lists).
        auto gone = std::move(wait.test);
        wait.test = nullptr;
    }
}

void RoutineScheduler::DropWait(RoutineState* state) {
    // Frame and time waits need no work here: the serial raised by Finish already makes their
    // entries stale.
    if (state->kind == WaitKind::Predicate) {
        DropPolled(predicates_, state);
    } else if (state->kind == WaitKind::Custom) {
        DropPolled(customs_, state);
    }
    state->kind = WaitKind::None;
}

void RoutineScheduler::SuspendPredicate(RoutineState* state, std::function<bool()> predicate, bool whileTrue) {
    state->kind = WaitKind::Predicate;
    // No reference is taken, unlike in Register. The entry's pointer stays good because Finish
    // clears it before giving up the running reference.
    AddPolled(predicates_, PredicateWait{std::move(predicate), state, whileTrue});
}

void RoutineScheduler::SuspendCustom(RoutineState* state, CustomYieldInstruction* wait) {
    state->kind = WaitKind::Custom;
    AddPolled(customs_, CustomWait{wait, state});
}

void RoutineScheduler::RunList(std::vector<Entry>& list, std::vector<Entry>& scratch, bool earlierFramesOnly) {
    // Waits asked for while this runs go to `list` again.
    scratch.swap(list);
    std::vector<Entry> later;
    for (const Entry& e : scratch) {
        // A wait begun in frame 10 before this pass is held back in frame 10 and resumed in frame
        // 11. Stale entries are not held back but released below.
        if (earlierFramesOnly && e.frame >= *frame_ && Valid(e)) {
            later.push_back(e);
            continue;
        }
        if (Valid(e)) Resume(e.state);
        Release(e.state);
    }
    scratch.clear();
    // Held entries go in front of those added during the pass, which keeps the order in which they
    // were asked.
    if (!later.empty()) list.insert(list.begin(), later.begin(), later.end());
}

void RoutineScheduler::RunTimed(TimeHeap& heap, std::vector<TimedEntry>& pending, std::int64_t now) {
    // A time wait is tested from the frame after the one it began in, so a zero wait never
    // resumes in its own frame and never spins.
    std::size_t kept = 0;
    for (const TimedEntry& e : pending) {
        if (e.frame < *frame_) {
            heap.push(e);
        } else {
            pending[kept++] = e;
        }
    }
    pending.resize(kept);
    // Waits begun by the routines resumed here land in the pending list, not in the heap, so the
    // loop ends even when they are due at once.
    while (!heap.empty() && heap.top().due <= now) {
        // Copied because pop destroys the top element.
        TimedEntry e = heap.top();
        heap.pop();
        if (!e.state->finished && e.state->serial == e.serial) Resume(e.state);
        Release(e.state);
    }
}

template <class W, class Test>
void RoutineScheduler::RunPolled(PolledList<W>& list, Test test) {
    list.running = true;
    // Stays the size of `waits` for the whole pass, since additions go to `incoming` and ended
    // routines only empty their slots.
    const std::size_t n = list.waits.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        W& wait = list.waits[i];
        RoutineState* state = wait.state;
        if (state == nullptr) continue;
        bool go = false;
        std::exception_ptr error;
        testing_ = state;  // the test may stop its own routine
        try {
            go = test(wait);
        } catch (...) {
            error = std::current_exception();
        }
        // Cleared before Finish, for which the routine would otherwise still count as busy.
        testing_ = nullptr;
        if (std::exchange(testingStopRequested_, false)) {
            // The entry is not counted in `kept`, so it is erased after the loop; a failure thrown
            // by the same test is dropped with it.
            Finish(state, nullptr);
            continue;
        }
        if (error) {
            // Thrown at the await, where the routine can catch it (else it ends the routine).
            state->waitError = error;
            go = true;
        }
        if (go) {
            // Leaves the list; the condition lives until the routine has moved on.
            [[maybe_unused]] W done = std::move(wait);
            wait.state = nullptr;
            state->kind = WaitKind::None;
            Resume(state);
        } else {
            if (kept != i) {
                // Closes gaps as it goes: if B of A, B, C, D is done, C moves to slot 1 and D to
                // slot 2, `kept` ends at 3 and one slot is erased. The state's slot must follow,
                // or DropPolled would miss the entry.
                list.waits[kept] = std::move(wait);
                state->waitSlot = static_cast<std::uint32_t>(kept);
            }
            ++kept;
        }
    }
    // Slots past `kept` were left or moved down; entries cleared meanwhile go next pass.
    list.waits.erase(list.waits.begin() + static_cast<std::ptrdiff_t>(kept), list.waits.begin() + static_cast<std::ptrdiff_t>(n));
    list.running = false;
    // Entries begun during the pass get their final slots here and are first tested in the next
    // pass; those whose routine has ended meanwhile are left out.
    for (W& wait : list.incoming) {
        if (wait.state == nullptr) continue;
        wait.state->waitSlot = static_cast<std::uint32_t>(list.waits.size());
        wait.state->waitIncoming = false;
        list.waits.push_back(std::move(wait));
    }
    list.incoming.clear();
}

// The order matters: a routine resumed by a frame or time wait that then awaits a condition has it
// tested in this same phase, while a condition awaited from a custom wait's resumption comes up
// next frame.
void RoutineScheduler::RunRoutinesPhase() {
    RunList(nextFrame_, nextFrameRun_, true);
    RunTimed(scaled_, scaledPending_, *scaledNowNs_);
    RunTimed(real_, realPending_, *realNowNs_);
    // With whileTrue set the wait ends when the test gives false, without it when the test gives
    // true.
    RunPolled(predicates_, [](PredicateWait& w) { return w.test() != w.whileTrue; });
    RunPolled(customs_, [](CustomWait& w) { return !w.wait->keepWaiting(); });
}

void RoutineScheduler::RunEndOfFrame() { RunList(endOfFrame_, endOfFrameRun_, false); }

// Counts entries, not routines: stale entries and emptied slots are included until a pass drops
// them.
std::size_t RoutineScheduler::WaitingCount() const {
    return nextFrame_.size() + endOfFrame_.size() + scaled_.size() + real_.size() + scaledPending_.size() + realPending_.size() +
           predicates_.waits.size() + predicates_.incoming.size() + customs_.waits.size() + customs_.incoming.size();
}

}  // namespace detail

// --- Coroutine handle -------------------------------------------------------------------------

Coroutine::Coroutine(detail::RoutineState* state) : state_(state) {
    if (state_) detail::AddRef(state_);
}
Coroutine::Coroutine(const Coroutine& other) : Coroutine(other.state_) {}
Coroutine::Coroutine(Coroutine&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
Coroutine& Coroutine::operator=(const Coroutine& other) {
    if (this != &other) {
        Coroutine copy(other);
        // The temporary leaves with the old state and releases it in its destructor.
        std::swap(state_, copy.state_);
    }
    return *this;
}
Coroutine& Coroutine::operator=(Coroutine&& other) noexcept {
    if (this != &other) {
        if (state_) detail::Release(state_);
        state_ = std::exchange(other.state_, nullptr);
    }
    return *this;
}
Coroutine::~Coroutine() {
    if (state_) detail::Release(state_);
}

// Stays true for a routine that has asked for its own stop, until its step returns and Finish
// runs.
bool Coroutine::IsRunning() const { return state_ && !state_->finished; }

void Coroutine::Stop() {
    if (state_ && !state_->finished && state_->scheduler) state_->scheduler->Stop(state_);
}

void Coroutine::OnEnd(std::function<void()> hook) {
    if (!hook) return;
    if (!state_ || state_->finished) {
        SafeCall("Routine", "routine end hook", hook);
        return;
    }
    state_->endHooks.push_back(std::move(hook));
}

}  // namespace engine
