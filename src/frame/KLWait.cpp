/*
 * Runs each wait as a coroutine on its host and tells runs apart by an id that both StartRun and
 * EndRun advance.
 */
#include "frame/KLWait.h"

#include <utility>

namespace kl {
namespace {

// The routine's frame owns the wait, so a running wait outlives its callers' handles.
engine::Routine Hold(std::shared_ptr<KLWait> self, engine::Routine body) {
    (void)self;
    co_await std::move(body);
}

}  // namespace

KLWait::KLWait(engine::Behaviour* host, std::function<void()> action) : host_(host), action_(std::move(action)) {}

KLWait::~KLWait() = default;

bool KLWait::IsRunning() const { return current_ && current_.IsRunning(); }

bool KLWait::StartRun() {
    engine::Behaviour* host = host_.get();
    if (host == nullptr) return false;
    std::uint64_t id = ++runId_;
    std::weak_ptr<KLWait> weak = weak_from_this();
    std::shared_ptr<KLWait> self = shared_from_this();
    engine::Coroutine run = host->StartCoroutine(Hold(self, WaitAndDo()), [weak, id] {
        if (auto wait = weak.lock()) {
            // A late completion of an earlier run must not clear the handle of a newer one.
            if (wait->runId_ == id) wait->current_ = {};
        }
    });
    const bool started = static_cast<bool>(run);
    // The routine may already have finished inside StartCoroutine; its handle is then not kept,
    // yet the start still counts as a success.
    if (started && run.IsRunning()) current_ = std::move(run);
    return started;
}

void KLWait::EndRun() {
    ++runId_;
    // Stopping can release the frame's reference to this object, so the handle moves to a local
    // and no member is touched afterwards.
    engine::Coroutine run = std::exchange(current_, {});
    if (run) run.Stop();
}

}  // namespace kl
