#pragma once
// The identity provider behind a login or a token request.

#include <cstdint>
#include <string>

namespace kl {

enum class Providers : int32_t {
    Facebook = 0,
    Firebase = 1,
};

// "Facebook" or "Firebase"; the number for any other value.
inline std::string ToString(Providers provider) {
    switch (provider) {
        case Providers::Facebook:
            return "Facebook";
        case Providers::Firebase:
            return "Firebase";
    }
    return std::to_string(static_cast<int32_t>(provider));
}

}  // namespace kl
