/*
 * Hands work from any thread to the engine's MainThreadQueue; the scene object serves only as the
 * host for coroutines. Plain actions therefore run without it, while a queued routine looks it up,
 * or creates it, when its turn comes.
 */
#include "platform/async/MainThreadDispatcher.h"

#include <memory>

#include "platform/engine/GameObject.h"
#include "platform/engine/MainThreadQueue.h"
#include "platform/engine/Ref.h"

namespace async {
namespace {
// The registered dispatcher; Ref so that it reads null once its object is destroyed.
engine::Ref<MainThreadDispatcher> g_instance;
}  // namespace

MainThreadDispatcher* MainThreadDispatcher::Instance() {
    if (auto* live = g_instance.get()) return live;
    engine::GameObject* go = engine::GameObject::Create("MainThreadDispatcher");
    auto* dispatcher = go->AddComponent<MainThreadDispatcher>();
    g_instance = dispatcher;
    return dispatcher;
}

bool MainThreadDispatcher::Exists() { return static_cast<bool>(g_instance); }

void MainThreadDispatcher::Awake() {
    if (g_instance && g_instance.get() != this) return;  // a second one stays idle
    g_instance = this;
    engine::DontDestroyOnLoad(gameObject());
}

void MainThreadDispatcher::OnDestroy() {
    // An idle second dispatcher must not clear the live one's registration.
    if (g_instance.get() == this) g_instance.Reset();
}

void MainThreadDispatcher::Enqueue(std::function<void()> action) { engine::MainThreadQueue::Post(std::move(action)); }

void MainThreadDispatcher::Enqueue(engine::Routine routine) {
    // std::function needs a copyable callable, so the lambda shares a holder and the routine
    // itself is only moved.
    auto holder = std::make_shared<engine::Routine>(std::move(routine));
    engine::MainThreadQueue::Post([holder] { Instance()->StartCoroutine(std::move(*holder)); });
}

Task<void> MainThreadDispatcher::EnqueueAsync(std::function<void()> action) {
    TaskCompletionSource<void> source;
    // The captured copy of source completes the task returned below. An empty action still
    // completes it, and a throw goes to the task instead of the queue.
    engine::MainThreadQueue::Post([source, action = std::move(action)]() mutable {
        try {
            if (action) action();
            source.TrySetResult();
        } catch (...) {
            source.TrySetException(std::current_exception());
        }
    });
    return source.task();
}

}  // namespace async
