#pragma once
// State of the UI layer kept per engine: a new engine (told apart by its serial) starts from
// defaults. Internal to ui/ and input/; not for other code.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Ref.h"
#include "platform/engine/ui/Rect.h"
#include "platform/engine/ui/Screen.h"
#include "platform/engine/ui/TextMetrics.h"

namespace engine {

class Canvas;
class GameObject;
class Transform;
class BaseRaycaster;
class EventSystem;
class Camera;
class CanvasScaler;
struct Touch;

class MeshRenderer;
class SpriteRenderer;
class TextMesh;

namespace detail {

// One thing a camera shows, in the draw list's sort (DrawList.cpp).
struct DrawEntry {
    int layer = 0;
    int order = 0;
    float distance = 0;
    int index = 0;
    std::size_t sequence = 0;
    Canvas* canvas = nullptr;
    SpriteRenderer* sprite = nullptr;
    TextMesh* textMesh = nullptr;
    MeshRenderer* meshRenderer = nullptr;
};

struct TouchRecord {
    int fingerId = 0;
    Vector2 position{};
    Vector2 rawPosition{};
    Vector2 lastFramePosition{};
    double changedAt = 0;
    double deltaTime = 0;
    int phase = 0;  // TouchPhase
    bool movedThisFrame = false;
};

struct UiState {
    std::uint64_t serial = 0;

    int screenWidth = Screen::DEFAULT_WIDTH;
    int screenHeight = Screen::DEFAULT_HEIGHT;
    Rect safeArea{0, 0, static_cast<float>(Screen::DEFAULT_WIDTH), static_cast<float>(Screen::DEFAULT_HEIGHT)};
    float dpi = Screen::DEFAULT_DPI;
    std::optional<ScreenOrientation> orientation;

    std::vector<Ref<Canvas>> canvases;
    std::vector<Ref<BaseRaycaster>> raycasters;
    std::vector<Ref<EventSystem>> eventSystems;
    int nextEnableOrder = 0;
    int nextRendererIndex = 0;

    std::vector<TouchRecord> touches;
    int touchFrame = -1;

    // Bottom to top; ids are indices into layerIds.
    std::vector<std::string> layerNames{"Default"};
    std::vector<int> layerOrder{0};  // ids from the bottom

    TextMetrics::Measurer measurer;

    // The layout phase's lists, kept so that a frame needs no new room.
    std::vector<Ref<GameObject>> layoutChanged;
    std::vector<Transform*> layoutRoots;
    std::uint64_t elementsLaidOut = 0;
    // The draw list's.
    std::vector<Canvas*> drawCanvases;
    std::vector<Canvas*> drawOverlay;
    std::vector<DrawEntry> drawEntries;
};

// The state of the current engine (reset when a new engine appeared).
UiState& Ui();
// Installs the frame hooks of the UI (idempotent).
void EnsureUiHooks();
// Drops dead references from a registry.
template <class T>
void Compact(std::vector<Ref<T>>& list) {
    std::erase_if(list, [](const Ref<T>& r) { return !r; });
}

}  // namespace detail
}  // namespace engine
