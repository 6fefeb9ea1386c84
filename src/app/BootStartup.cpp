/*
 * Builds the game's arguments around the fixed first scene and starts the frame with them and the
 * splash template.
 */
#include "app/BootStartup.h"

#include "game/GameArguments.h"
#include "hub/KLApp.h"

namespace app {

std::shared_ptr<kl::KLArguments> BootStartup::MakeArguments() { return game::MakeGameArguments(FIRST_SCENE); }

void BootStartup::Start() { kl::KLApp::Initialize(MakeArguments(), SplashLoadingScreen); }

}  // namespace app
