#pragma once
// The game's side of the frame's arguments. The album's own fixtures, save list and audio
// settings are not part of this build, so each collaborator is an empty one: set, never null,
// so that every constructor check of the frame passes.

#include <memory>
#include <string>

#include "hub/KLArguments.h"

namespace game {

std::shared_ptr<kl::KLArguments> MakeGameArguments(std::string firstScene);

}  // namespace game
