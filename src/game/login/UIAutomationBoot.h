#pragma once
// The first scene's component of UI-automation builds: a second of game time after it wakes it
// loads the boot scene "KLInitialization", so that a test driver attached first sees the whole
// start-up. Debug builds only: a release build has no automation entry point at all.

#ifndef NDEBUG

#include "platform/engine/Component.h"

namespace game {

class UIAutomationBoot : public engine::Behaviour {
public:
    static constexpr const char* BOOT_SCENE = "KLInitialization";
    static constexpr double DELAY_SECONDS = 1;

    void Awake() override;
};

}  // namespace game

#endif
