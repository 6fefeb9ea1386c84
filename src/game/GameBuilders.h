#pragma once
// Registers the game's scenes and templates that bundles name ("HudScene", "HomeScene",
// "AlbumScene", "SwitchUserScene", "TouchLockCanvas", "LoadingCanvas"). Call once before the
// boot scene loads; calling again replaces the same registrations.

namespace game {

void RegisterGameBuilders();

}  // namespace game
