#include "platform/engine/ui/UiState.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FrameHooks.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/LayoutGroup.h"

namespace engine {

void ProcessUiInput();  // EventSystem.cpp
void UpdateTouches();   // TouchInput.cpp

namespace detail {
namespace {

UiState& Raw() {
    static UiState state;
    return state;
}

void RunLayoutPhase() {
    Engine* e = Engine::Current();
    if (e == nullptr || Raw().serial != e->serial()) return;
    for (Canvas* c : ActiveCanvases()) {
        if (c->isRootCanvas()) c->UpdateRootRect();
    }
    LayoutRebuilder::RebuildAll();
}

void RunInputPhase() {
    if (Engine::Current() == nullptr) return;
    UpdateTouches();
    ProcessUiInput();
}

}  // namespace

UiState& Ui() {
    UiState& s = Raw();
    Engine* e = Engine::Current();
    std::uint64_t serial = e ? e->serial() : 0;
    if (s.serial != serial) {
        s = UiState{};
        s.serial = serial;
    }
    return s;
}

void EnsureUiHooks() {
    static bool installed = [] {
        AddFrameHook(FramePhase::BackendEvents, [] { RunInputPhase(); });
        AddFrameHook(FramePhase::Layout, [] { RunLayoutPhase(); });
        return true;
    }();
    (void)installed;
}

namespace {
// At start-up: frames see touches and UI input from the first one on.
const bool g_started = [] {
    EnsureUiHooks();
    return true;
}();
}  // namespace

}  // namespace detail
}  // namespace engine
