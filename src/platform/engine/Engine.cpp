/*
 * Runs the game one frame at a time in ten fixed phases and holds the one engine that the static
 * Time and Input calls read from. RunFrame moves the clocks, turns backend events into input and
 * life messages, then goes on through starts, updates, timers, routines, scene work, late updates,
 * drawing and destruction. The state shared by these steps sits in Impl, reached through
 * g_current. A second engine can be made only after the first is destroyed, and after a quit
 * RunFrame returns false at once.
 */
#include "platform/engine/Engine.h"

#include <algorithm>
#include <stdexcept>

#include "platform/async/Task.h"
#include "platform/engine/EngineState.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThreadQueue.h"
#include "platform/engine/PlayerPrefs.h"
#include "platform/engine/Time.h"
#include "platform/engine/backends/headless/HeadlessBackend.h"

namespace engine {
namespace {

Engine* g_current = nullptr;
// Counts on across engines, so two engines made in one process have different serials; the first
// gets 1.
std::atomic<std::uint64_t> g_lastSerial{0};
std::atomic<std::thread::id> g_mainThread{};

}  // namespace

// The counters are passed by address because their values change with the frames.
Engine::Impl::Impl() : routines(&scaledTimeNs, &unscaledTimeNs, &frameCount) {}

Engine::Engine(std::unique_ptr<IClock> clock, std::unique_ptr<IBackend> backend) : impl_(std::make_unique<Impl>()) {
    // A throw here leaves the running engine in place: the destructor, which would clear
    // g_current, doesn't run for an object whose constructor threw.
    if (g_current != nullptr) throw std::logic_error("an engine already exists; destroy it before making another");
    Impl& e = *impl_;
    e.serial = ++g_lastSerial;
    e.clock = clock ? std::move(clock) : std::make_unique<SystemClock>();
    e.backend = backend ? std::move(backend) : std::make_unique<HeadlessBackend>();
    e.startMonotonicNs = e.clock->Monotonic().count();
    // Must come before the NewScene calls: they are given no engine, and the internals reach it
    // through g_current.
    g_current = this;
    g_mainThread.store(std::this_thread::get_id());
    // The scene that holds objects made before any load, and the one for objects kept across loads.
    e.activeScene = detail::EngineInternals::NewScene("", "", -1);
    e.loadedScenes.push_back(e.activeScene);
    e.keepScene = detail::EngineInternals::NewScene("DontDestroyOnLoad", "", -1);
}

Engine::~Engine() {
    using detail::EngineInternals;
    Impl& e = *impl_;
    // Set first, so that OnDestroy code run below gets empty handles when it tries to start
    // routines.
    e.tearingDown = true;
    // Every object goes, with its messages; what their OnDestroy makes goes in the next pass.
    for (int pass = 0; pass < 8; ++pass) {
        // The roots of all scenes are copied before any is destroyed, so the loop doesn't depend
        // on lists that destruction may change. The cap of 8 passes keeps an OnDestroy that makes
        // new objects each time from holding up the shutdown for ever.
        std::vector<GameObject*> roots;
        for (auto& [handle, scene] : e.scenes) roots.insert(roots.end(), scene.roots.begin(), scene.roots.end());
        if (roots.empty()) break;
        for (GameObject* root : roots) EngineInternals::DestroyObjectNow(root);
    }
    e.routines.StopEverything();
    e.timers.clear();
    e.timerDue.clear();
    // Discarded both before and after the tasks go: destroying a suspended task runs the
    // destructors of its locals, and these may queue further actions.
    std::size_t dropped = MainThreadQueue::Discard();
    int tasks = async::detail::DestroySuspendedTasks();
    dropped += MainThreadQueue::Discard();
    if (dropped > 0 || tasks > 0) {
        Log::Debug("[Engine] shut down with " + std::to_string(dropped) + " queued actions and " + std::to_string(tasks) +
                   " suspended tasks dropped");
    }
    EngineInternals::Flush();
    e.objects.clear();
    // Cleared only now, so that the messages and destructors run above still find the engine.
    g_current = nullptr;
    g_mainThread.store(std::thread::id{});
}

Engine* Engine::Current() { return g_current; }

Engine& Engine::Require() {
    if (g_current == nullptr) throw std::logic_error("no engine: create an engine (or a testing::HeadlessEngine) first");
    return *g_current;
}

// The main thread is the one that constructed the engine; while there is no engine, no thread
// counts as it.
bool Engine::IsMainThread() { return g_current != nullptr && g_mainThread.load() == std::this_thread::get_id(); }

IClock& Engine::clock() const { return *impl_->clock; }
IBackend& Engine::backend() const { return *impl_->backend; }
int Engine::currentPhase() const { return impl_->phase; }
std::uint64_t Engine::serial() const { return impl_->serial; }
bool Engine::HasQuit() const { return impl_->quit; }
// Only sets a flag. RunFrame looks at it after the events of phase 1 and again after phase 10, so
// a quit asked for in Update still lets that frame draw and finish.
void Engine::RequestQuit() { impl_->quitRequested = true; }
bool Engine::isFocused() const { return impl_->focused; }
bool Engine::isPaused() const { return impl_->paused; }

// Due times are in unscaled time, so a time scale of 0 doesn't hold timers back. The key is the
// due time and then the id, so timers due at the same instant run in the order they were added.
// timerDue leads from an id back to its key for CancelCall, and both maps must change together. A
// negative delay counts as 0.
Engine::TimerId Engine::CallAfter(std::chrono::nanoseconds delay, std::function<void()> fn) {
    Impl& e = *impl_;
    TimerId id = e.nextTimerId++;
    std::int64_t due = e.unscaledTimeNs + std::max<std::int64_t>(0, delay.count());
    e.timers.emplace(std::make_pair(due, id), std::move(fn));
    e.timerDue.emplace(id, due);
    return id;
}

void Engine::CancelCall(TimerId id) {
    Impl& e = *impl_;
    auto it = e.timerDue.find(id);
    // An id that has already run or been cancelled is no longer here, so cancelling it again does
    // nothing.
    if (it == e.timerDue.end()) return;
    e.timers.erase(std::make_pair(it->second, id));
    e.timerDue.erase(it);
}

namespace {

void RunTimers(Engine::Impl& e) {
    // Timers added while these run wait for the next frame.
    const Engine::TimerId limit = e.nextTimerId;
    // Each turn looks from the first timer again, since a callback may have added or cancelled
    // others and left old iterators invalid. Say limit is 8 and timer 5 adds timer 8, due at once:
    // the next turn finds timer 8 first, steps over it because 8 >= limit, and still runs timer 7
    // if that is due.
    while (!e.timers.empty()) {
        auto it = e.timers.begin();
        if (it->first.first > e.unscaledTimeNs) break;
        auto next = it;
        while (next != e.timers.end() && next->first.second >= limit) ++next;
        if (next == e.timers.end() || next->first.first > e.unscaledTimeNs) break;
        // Taken out of both maps before the call, so a callback that cancels its own id finds
        // nothing to erase.
        auto fn = std::move(next->second);
        e.timerDue.erase(next->first.second);
        e.timers.erase(next);
        SafeCall("Engine", "timer", fn);
    }
}

void BeginFrameTime(Engine::Impl& e) {
    std::int64_t now = e.clock->Monotonic().count();
    // A negative last time means there is no earlier frame to measure from, so the delta is 0. A
    // clock that seems to go back also gives 0, which keeps the totals from shrinking.
    std::int64_t delta = e.lastFrameMonotonicNs < 0 ? 0 : std::max<std::int64_t>(0, now - e.lastFrameMonotonicNs);
    e.lastFrameMonotonicNs = now;
    e.unscaledDeltaNs = delta;
    // At scale 1 the integer is kept as it is, without a trip through double. At scale 0.5 a frame
    // of 16000001 ns gives 8000000.5, rounded to 8000001. The total adds up these rounded deltas,
    // so it matches their sum exactly.
    e.scaledDeltaNs =
        e.timeScale == 1.0 ? delta : static_cast<std::int64_t>(std::llround(static_cast<double>(delta) * e.timeScale));
    e.unscaledTimeNs += e.unscaledDeltaNs;
    e.scaledTimeNs += e.scaledDeltaNs;
    ++e.frameCount;
}

void ApplyBackendEvent(Engine::Impl& e, const BackendEvent& ev, bool& quit) {
    using K = BackendEvent::Kind;
    using detail::EngineInternals;
    auto& in = e.input;
    switch (ev.kind) {
        case K::FocusGained:
            EngineInternals::SetFocus(true);
            break;
        case K::FocusLost:
            EngineInternals::SetFocus(false);
            break;
        case K::Minimised:
            EngineInternals::SetPaused(true);
            break;
        case K::Restored:
            EngineInternals::SetPaused(false);
            break;
        case K::Left:
            EngineInternals::SetFocus(false);
            EngineInternals::SetPaused(true);
            break;
        case K::Returned:
            EngineInternals::SetPaused(false);
            EngineInternals::SetFocus(true);
            break;
        case K::Quit:
            // Only noted here: the events after it in the list are still applied before RunFrame
            // acts on the quit.
            quit = true;
            break;
        case K::KeyDown: {
            int k = static_cast<int>(ev.key);
            // Keeps k inside the arrays, which have KeyCode::Count entries; index 0 is not used.
            if (k <= 0 || k >= static_cast<int>(KeyCode::Count)) break;
            // Tested before held is set, so repeated KeyDown events from a key kept down raise no
            // second down flag. A press and release within one frame leaves down and up both true
            // and held false.
            if (!in.held[k]) in.down[k] = true;
            in.held[k] = true;
            break;
        }
        case K::KeyUp: {
            int k = static_cast<int>(ev.key);
            if (k <= 0 || k >= static_cast<int>(KeyCode::Count)) break;
            if (in.held[k]) in.up[k] = true;
            in.held[k] = false;
            break;
        }
        case K::PointerDown:
            in.events.push_back({PointerEvent::Kind::Down, ev.position, ev.pointerId});
            in.mouse = ev.position;
            // A second Down for a held pointer must not add it again, since touchCount is the size
            // of this list.
            if (std::find(in.pointersHeld.begin(), in.pointersHeld.end(), ev.pointerId) == in.pointersHeld.end()) {
                in.pointersHeld.push_back(ev.pointerId);
            }
            // Only pointer 0 acts as the mouse button, while the mouse position above follows
            // whichever pointer sent the latest event.
            if (ev.pointerId == 0) {
                if (!in.button) in.buttonDown = true;
                in.button = true;
            }
            break;
        case K::PointerMove:
            in.events.push_back({PointerEvent::Kind::Move, ev.position, ev.pointerId});
            in.mouse = ev.position;
            break;
        case K::PointerUp:
            in.events.push_back({PointerEvent::Kind::Up, ev.position, ev.pointerId});
            in.mouse = ev.position;
            std::erase(in.pointersHeld, ev.pointerId);
            if (ev.pointerId == 0) {
                if (in.button) in.buttonUp = true;
                in.button = false;
            }
            break;
    }
}

void RunMessage(Engine::Impl& e, const char* message, void (Behaviour::*fn)()) {
    // The size is read once, so behaviours appended during the pass are left for a later one.
    // Going by index keeps the loop valid if the vector grows inside a call.
    const std::size_t n = e.behaviours.size();
    for (std::size_t i = 0; i < n; ++i) {
        Behaviour* b = e.behaviours[i];
        if (b == nullptr) continue;
        detail::EngineInternals::Guard(b, message, [&] {
            // Checked inside: a message earlier in the pass may have changed it.
            if (b->isActiveAndEnabled() && detail::EngineInternals::Started(b)) (b->*fn)();
        });
    }
}

}  // namespace

bool Engine::RunFrame() {
    using detail::EngineInternals;
    Impl& e = *impl_;
    if (e.quit) return false;
    // phase is 0 between frames, so any other value means that a message, hook or callback of the
    // current frame is calling back in.
    if (e.phase != 0) throw std::logic_error("RunFrame called from inside a frame");

    BeginFrameTime(e);

    // (1) backend events
    e.phase = 1;
    // Down and up flags last for one frame, while held keys, held pointers and the mouse position
    // carry over.
    std::fill(std::begin(e.input.down), std::end(e.input.down), false);
    std::fill(std::begin(e.input.up), std::end(e.input.up), false);
    e.input.buttonDown = e.input.buttonUp = false;
    e.input.events.clear();
    std::vector<BackendEvent> events;
    e.backend->PollEvents(events);
    bool quit = false;
    for (const auto& ev : events) ApplyBackendEvent(e, ev, quit);
    RunFrameHooks(FramePhase::BackendEvents);
    // A quit known by now ends the frame before any Start or Update, so phase is put back to 0
    // here.
    if (quit || e.quitRequested) {
        EngineInternals::DoQuit();
        e.phase = 0;
        return false;
    }
    EngineInternals::ApplyDirectLoads();

    // (2) start
    e.phase = 2;
    // Behaviours queued by a Start are taken in a further batch, so they start before this frame's
    // Update. The batch is moved out first because the list may grow while it runs.
    while (!e.pendingStart.empty()) {
        auto batch = std::move(e.pendingStart);
        e.pendingStart.clear();
        for (auto& ref : batch) EngineInternals::RunStart(ref.get());
    }
    RunFrameHooks(FramePhase::Start);

    // (3) update
    e.phase = 3;
    RunMessage(e, "Update", &Behaviour::Update);
    RunFrameHooks(FramePhase::Update);

    // (4) main-thread queue
    e.phase = 4;
    // Timers go before the queue, so an action that a timer queues can still run in this frame.
    RunTimers(e);
    MainThreadQueue::Drain();
    RunFrameHooks(FramePhase::MainThreadQueue);

    // (5) routines
    e.phase = 5;
    e.routines.RunRoutinesPhase();
    RunFrameHooks(FramePhase::Routines);

    // (6) asynchronous operations, then animators
    e.phase = 6;
    EngineInternals::RunSceneOps();
    RunFrameHooks(FramePhase::AsyncCompletions);
    RunFrameHooks(FramePhase::Animators);

    // (7) late update, then layout
    e.phase = 7;
    RunMessage(e, "LateUpdate", &Behaviour::LateUpdate);
    RunFrameHooks(FramePhase::LateUpdate);
    RunFrameHooks(FramePhase::Layout);

    // (8) render
    e.phase = 8;
    e.backend->Render();
    RunFrameHooks(FramePhase::Render);

    // (9) end of frame
    e.phase = 9;
    e.routines.RunEndOfFrame();
    RunFrameHooks(FramePhase::EndOfFrame);

    // (10) deferred destruction
    e.phase = 10;
    EngineInternals::RunDestroyQueue();
    RunFrameHooks(FramePhase::DeferredDestruction);
    // A second run picks up what the hooks just asked to destroy, which would otherwise wait for
    // the next frame.
    EngineInternals::RunDestroyQueue();
    EngineInternals::Flush();
    e.phase = 0;

    if (e.quitRequested) {
        EngineInternals::DoQuit();
        return false;
    }
    return true;
}

// --- messages to everyone ---------------------------------------------------------------------

namespace detail {

Engine::Impl* EngineInternals::Current() { return g_current ? &g_current->impl() : nullptr; }

Engine::Impl& EngineInternals::Require() { return Engine::Require().impl(); }

void EngineInternals::Broadcast(const char* message, const std::function<void(Behaviour*)>& send) {
    Engine::Impl& e = Require();
    const std::size_t n = e.behaviours.size();
    for (std::size_t i = 0; i < n; ++i) {
        Behaviour* b = e.behaviours[i];
        // Having woken is enough here: unlike RunMessage, this also reaches behaviours that are
        // disabled, inactive or not yet started.
        if (b == nullptr || !b->awoken_ || b->IsDestroyed()) continue;
        Guard(b, message, [&] { send(b); });
    }
}

void EngineInternals::SetFocus(bool focused) {
    Engine::Impl& e = Require();
    if (e.focused == focused) return;
    // Stored before the broadcast, so isFocused already gives the new value inside the message.
    e.focused = focused;
    Broadcast("OnApplicationFocus", [focused](Behaviour* b) { b->OnApplicationFocus(focused); });
}

void EngineInternals::SetPaused(bool paused) {
    Engine::Impl& e = Require();
    if (e.paused == paused) return;
    e.paused = paused;
    Broadcast("OnApplicationPause", [paused](Behaviour* b) { b->OnApplicationPause(paused); });
    // Saved after the broadcast, so preferences written by the pause handlers are included; a
    // phone may end a paused app without a quit.
    if (paused) PlayerPrefs::Save();
}

void EngineInternals::DoQuit() {
    Engine::Impl& e = Require();
    if (e.quit) return;
    // Set before the broadcast, so the message goes out only once even if a handler leads back
    // here.
    e.quit = true;
    Broadcast("OnApplicationQuit", [](Behaviour* b) { b->OnApplicationQuit(); });
    PlayerPrefs::Save();
}

// With no engine this throws, where Behaviour::StartCoroutine returns an empty handle. The null
// host means that no behaviour's StopCoroutine accepts the routine's handle.
Coroutine StartHostlessRoutine(Routine routine) {
    Engine::Impl& e = EngineInternals::Require();
    if (e.tearingDown) return {};
    return e.routines.Start(nullptr, std::move(routine), nullptr);
}

}  // namespace detail

// --- build scopes -----------------------------------------------------------------------------

BuildScope::BuildScope() { ++detail::EngineInternals::Require().buildScopeDepth; }

BuildScope::~BuildScope() { detail::EngineInternals::EndBuildScope(); }

// --- time -------------------------------------------------------------------------------------

namespace {
double Seconds(std::int64_t ns) { return static_cast<double>(ns) / 1e9; }
}  // namespace

// Reads what BeginFrameTime stored, so the value stays the same for the whole frame.
double Time::deltaTime() {
    auto* e = detail::EngineInternals::Current();
    return e ? Seconds(e->scaledDeltaNs) : 0;
}
double Time::unscaledDeltaTime() {
    auto* e = detail::EngineInternals::Current();
    return e ? Seconds(e->unscaledDeltaNs) : 0;
}
double Time::time() {
    auto* e = detail::EngineInternals::Current();
    return e ? Seconds(e->scaledTimeNs) : 0;
}
double Time::unscaledTime() {
    auto* e = detail::EngineInternals::Current();
    return e ? Seconds(e->unscaledTimeNs) : 0;
}
double Time::realtimeSinceStartup() {
    auto* e = detail::EngineInternals::Current();
    // Asks the clock at each call, so it can move on within a frame while time and unscaledTime
    // stand still.
    return e ? Seconds(e->clock->Monotonic().count() - e->startMonotonicNs) : 0;
}
int Time::frameCount() {
    auto* e = detail::EngineInternals::Current();
    return e ? e->frameCount : 0;
}
double Time::timeScale() {
    auto* e = detail::EngineInternals::Current();
    return e ? e->timeScale : 1.0;
}
void Time::SetTimeScale(double scale) {
    // Negative scales become 0, and so does NaN, since NaN > 0 is false. The new scale first
    // counts in the next frame's delta.
    if (auto* e = detail::EngineInternals::Current()) e->timeScale = scale > 0 ? scale : 0;
}

// With no engine the machine's clock answers, so these wall and monotonic reads also work before
// startup and after shutdown.
std::chrono::nanoseconds Time::Monotonic() {
    auto* e = detail::EngineInternals::Current();
    return e ? e->clock->Monotonic() : SystemClock().Monotonic();
}
std::chrono::system_clock::time_point Time::UtcNow() {
    auto* e = detail::EngineInternals::Current();
    return e ? e->clock->UtcNow() : SystemClock().UtcNow();
}
std::chrono::seconds Time::LocalUtcOffset() {
    auto* e = detail::EngineInternals::Current();
    auto now = UtcNow();
    return e ? e->clock->LocalUtcOffset(now) : SystemClock().LocalUtcOffset(now);
}
// The result is local time held in a UTC type: with an offset of 3600 s, 12:00 UTC reads as 13:00.
// Use it for calendar fields, not for comparing with UtcNow.
std::chrono::system_clock::time_point Time::LocalNow() { return UtcNow() + LocalUtcOffset(); }

// --- input ------------------------------------------------------------------------------------

namespace {
const detail::InputState* InputOf() {
    auto* e = detail::EngineInternals::Current();
    return e ? &e->input : nullptr;
}
// The member pointer picks the held, down or up array, so the three key queries share one range
// check. No engine or a key out of range gives false.
bool KeyFlag(const bool (detail::InputState::*flags)[static_cast<int>(KeyCode::Count)], KeyCode key) {
    const auto* in = InputOf();
    int k = static_cast<int>(key);
    if (in == nullptr || k <= 0 || k >= static_cast<int>(KeyCode::Count)) return false;
    return (in->*flags)[k];
}
}  // namespace

bool Input::GetKey(KeyCode key) { return KeyFlag(&detail::InputState::held, key); }
bool Input::GetKeyDown(KeyCode key) { return KeyFlag(&detail::InputState::down, key); }
bool Input::GetKeyUp(KeyCode key) { return KeyFlag(&detail::InputState::up, key); }
Vector2 Input::mousePosition() {
    const auto* in = InputOf();
    return in ? in->mouse : Vector2{};
}
bool Input::GetMouseButton(int button) {
    const auto* in = InputOf();
    // One button is tracked, so a number other than 0 gives false.
    return in && button == 0 && in->button;
}
bool Input::GetMouseButtonDown(int button) {
    const auto* in = InputOf();
    return in && button == 0 && in->buttonDown;
}
bool Input::GetMouseButtonUp(int button) {
    const auto* in = InputOf();
    return in && button == 0 && in->buttonUp;
}
int Input::touchCount() {
    const auto* in = InputOf();
    return in ? static_cast<int>(in->pointersHeld.size()) : 0;
}
const std::vector<PointerEvent>& Input::PointerEvents() {
    // Gives the returned reference something to refer to when there is no engine. The engine's own
    // list is cleared in phase 1 of each frame, so copy events that must last longer.
    static const std::vector<PointerEvent> none;
    const auto* in = InputOf();
    return in ? in->events : none;
}

}  // namespace engine
