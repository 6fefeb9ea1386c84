#pragma once
// Dispatched by FacebookClient after every login and logout result of the login module.

#include <optional>
#include <string>

#include "accounts/Providers.h"
#include "frame/SignalDispatcher.h"

namespace game {

struct FacebookLogin : kl::Signal {
    FacebookLogin(bool s, std::optional<std::string> m, kl::Providers p) : success(s), message(std::move(m)), provider(p) {}
    bool success;
    std::optional<std::string> message;
    kl::Providers provider;
};

struct FacebookLogout : kl::Signal {
    FacebookLogout(bool s, std::optional<std::string> m, kl::Providers p) : success(s), message(std::move(m)), provider(p) {}
    bool success;
    std::optional<std::string> message;
    kl::Providers provider;
};

}  // namespace game
