#pragma once
// Makes the frame's cloud storage over the authentication module.

#include <memory>

#include "accounts/IAuthProvider.h"
#include "data/ICloudStorage.h"

namespace kl {

class CloudStorageFactory {
public:
    // Throws ArgumentNullException("authProvider") for a null module.
    static std::shared_ptr<ICloudStorage> Create(std::shared_ptr<IAuthProvider> authProvider);
};

}  // namespace kl
