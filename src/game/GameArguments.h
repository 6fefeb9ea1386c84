#pragma once
// The game's side of the frame's arguments: its migrations (none), its save description, its
// audio settings and the first scene. The four advert criteria and the consent solver stay unset.

#include <memory>
#include <string>

#include "hub/KLArguments.h"

namespace game {

std::shared_ptr<kl::KLArguments> MakeGameArguments(std::string firstScene);

}  // namespace game
