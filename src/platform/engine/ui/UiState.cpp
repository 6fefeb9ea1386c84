/*
 * Holds the single UI state and ties the UI to the engine's frame. Static initialisation registers
 * a component classifier and two frame hooks: one updates touches and then processes UI input, the
 * other sizes root canvases and then rebuilds changed layouts. Ui() hands out the state and resets
 * it when the engine's serial differs, while Raw() gives it as it stands.
 */
#include "platform/engine/ui/UiState.h"

#include "platform/engine/ComponentKinds.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameHooks.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/LayoutGroup.h"
#include "platform/engine/ui/Mask.h"
#include "platform/engine/ui/Renderer.h"
#include "platform/engine/ui/Text.h"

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
    // A differing serial means that Ui() has not been called for this engine yet, so the canvases
    // listed belong to an earlier one. Raw() is used to look without causing a reset.
    if (e == nullptr || Raw().serial != e->serial()) return;
    auto& canvases = Raw().canvases;
    for (std::size_t i = 0; i < canvases.size(); ++i) {
        Canvas* c = canvases[i].get();
        if (c != nullptr && c->isActiveAndEnabled() && c->isRootCanvas()) c->UpdateRootRect();
    }
    LayoutRebuilder::RebuildChanged();
}

void RunInputPhase() {
    if (Engine::Current() == nullptr) return;
    UpdateTouches();
    ProcessUiInput();
}

// The bits add up: an Image gets both GRAPHIC and IMAGE. Image, RawImage and Text are tested only
// once Graphic has matched.
std::uint32_t ClassifyUi(const Component& c) {
    if (dynamic_cast<const Behaviour*>(&c) == nullptr) return 0;
    std::uint32_t kinds = 0;
    if (dynamic_cast<const Graphic*>(&c) != nullptr) {
        kinds |= kind::GRAPHIC;
        if (dynamic_cast<const Image*>(&c) != nullptr) kinds |= kind::IMAGE;
        if (dynamic_cast<const RawImage*>(&c) != nullptr) kinds |= kind::RAW_IMAGE;
        if (dynamic_cast<const Text*>(&c) != nullptr) kinds |= kind::TEXT;
    }
    if (dynamic_cast<const Canvas*>(&c) != nullptr) kinds |= kind::CANVAS;
    if (dynamic_cast<const CanvasGroup*>(&c) != nullptr) kinds |= kind::CANVAS_GROUP;
    if (dynamic_cast<const Mask*>(&c) != nullptr) kinds |= kind::MASK;
    if (dynamic_cast<const RectMask2D*>(&c) != nullptr) kinds |= kind::RECT_MASK;
    if (dynamic_cast<const ILayoutElement*>(&c) != nullptr) kinds |= kind::LAYOUT_ELEMENT;
    if (dynamic_cast<const ILayoutController*>(&c) != nullptr) kinds |= kind::LAYOUT_CONTROLLER;
    if (dynamic_cast<const LayoutGroup*>(&c) != nullptr) kinds |= kind::LAYOUT_GROUP;
    if (dynamic_cast<const Renderer*>(&c) != nullptr) kinds |= kind::RENDERER;
    return kinds;
}

}  // namespace

UiState& Ui() {
    UiState& s = Raw();
    Engine* e = Engine::Current();
    std::uint64_t serial = e ? e->serial() : 0;
    if (s.serial != serial) {
        // The whole state is replaced, registries included, so pointers into its lists must not be
        // kept across an engine change. Without an engine the serial counts as 0.
        s = UiState{};
        s.serial = serial;
    }
    return s;
}

void EnsureUiHooks() {
    // A static local is initialised once, so later calls add no second pair of hooks.
    static bool installed = [] {
        AddFrameHook(FramePhase::BackendEvents, [] { RunInputPhase(); });
        AddFrameHook(FramePhase::Layout, [] { RunLayoutPhase(); });
        return true;
    }();
    (void)installed;
}

namespace {
// At start-up: frames see touches and UI input from the first one on, and components attached
// from then on are known by their UI kinds.
const bool g_started = [] {
    AddComponentClassifier(ClassifyUi);
    EnsureUiHooks();
    return true;
}();
}  // namespace

}  // namespace detail
}  // namespace engine
