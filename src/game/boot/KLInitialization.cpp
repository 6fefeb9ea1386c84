/*
 * Start gives the frame its arguments, built around FIRST_SCENE, and the splash template set by
 * the scene.
 */
#include "game/boot/KLInitialization.h"

#include "game/GameArguments.h"
#include "hub/KLApp.h"

namespace game {

std::shared_ptr<kl::KLArguments> KLInitialization::MakeArguments() { return MakeGameArguments(FIRST_SCENE); }

void KLInitialization::Start() { kl::KLApp::Initialize(MakeArguments(), SplashLoadingScreen); }

}  // namespace game
