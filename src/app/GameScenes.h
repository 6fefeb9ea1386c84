#pragma once
// The scenes of the build, in build-settings order, and the builders the bundles name.

namespace app {

// Index 0: the boot scene "KLInitialization"; index 1: the first scene. With uiAutomation (debug
// builds only) a scene that starts the boot scene after a second comes first.
void RegisterGameScenes(bool uiAutomation = false);

}  // namespace app
