#pragma once
// An operation the game declares but does not provide.

#include <stdexcept>
#include <string>

namespace game {

class NotImplementedException : public std::logic_error {
public:
    NotImplementedException() : std::logic_error("The method or operation is not implemented.") {}
};

}  // namespace game
