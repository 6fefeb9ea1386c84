#pragma once
// Puts the mesh renderer on its object (a text mesh, say) on a sorting layer and order, when it
// wakes and again when it starts.

#include <string>

#include "platform/engine/Component.h"

namespace kl {

class ForceSortingLayer : public engine::Behaviour {
public:
    std::string SortingLayerName = "Default";
    int SortingOrder = 0;

    void Awake() override;
    void Start() override;

private:
    void Apply();
};

}  // namespace kl
