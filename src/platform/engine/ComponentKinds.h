#pragma once
// Kinds of component that the engine's per-frame passes (layout, drawing, masks, canvases, groups)
// look for. A component's kinds are found once, when it is attached, so that those passes test a
// bit where they would otherwise dynamic_cast every component of every object in every frame.
// GameObject::componentKinds() holds the kinds of all its live components.

#include <cstdint>

namespace engine {

class Component;

namespace kind {
inline constexpr std::uint32_t BEHAVIOUR = 1u << 0;
inline constexpr std::uint32_t CANVAS = 1u << 1;
inline constexpr std::uint32_t CANVAS_GROUP = 1u << 2;
inline constexpr std::uint32_t GRAPHIC = 1u << 3;
inline constexpr std::uint32_t IMAGE = 1u << 4;
inline constexpr std::uint32_t RAW_IMAGE = 1u << 5;
inline constexpr std::uint32_t TEXT = 1u << 6;
inline constexpr std::uint32_t MASK = 1u << 7;
inline constexpr std::uint32_t RECT_MASK = 1u << 8;
inline constexpr std::uint32_t LAYOUT_ELEMENT = 1u << 9;      // an ILayoutElement
inline constexpr std::uint32_t LAYOUT_CONTROLLER = 1u << 10;  // an ILayoutController
inline constexpr std::uint32_t LAYOUT_GROUP = 1u << 11;       // places its children
inline constexpr std::uint32_t RENDERER = 1u << 12;

// Components of these kinds feed the layout when they are enabled, disabled or destroyed.
inline constexpr std::uint32_t LAYOUT_INPUTS = CANVAS | GRAPHIC | LAYOUT_ELEMENT | LAYOUT_CONTROLLER;
}  // namespace kind

// Finds kinds of a component by its type; layers above the core add one for their types.
using ComponentClassifier = std::uint32_t (*)(const Component& component);
void AddComponentClassifier(ComponentClassifier classifier);

}  // namespace engine
