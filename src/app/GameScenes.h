#pragma once
// The scenes of the build, in build-settings order.

namespace app {

// Index 0: the boot scene "KLInitialization"; index 1: the first scene.
void RegisterGameScenes();

}  // namespace app
