#pragma once
// The root of a stand-in's own screen (a purchase dialog, an advert): a canvas above the game,
// laid out for a 1080 x 1920 portrait screen and scaled to the real one, kept across scene loads,
// and answerable in any scene, also one without input of its own.

#include "platform/engine/GameObject.h"

namespace sdk {

engine::GameObject* CreateSdkOverlay(const char* name, int sortingOrder);

}  // namespace sdk
