/*
 * Renders a token request's outcome as text from its flag, message and user id.
 */
#include "accounts/KLAuthResult.h"

namespace kl {

std::string KLAuthResult::ToString() const {
    return std::string("[KLAuthResult: Success=") + (Success ? "True" : "False") + ", Message=" + Message + ", UserId=" + UserId +
           "]";
}

}  // namespace kl
