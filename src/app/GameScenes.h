#pragma once
// The build's scenes with the executable's own splash and first-scene art.

namespace app {

void RegisterGameScenes(bool uiAutomation = false);

}  // namespace app
