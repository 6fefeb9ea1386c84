/*
 * Chooses Firebase as the storage behind the interface; a null authentication module throws before
 * any storage is constructed.
 */
#include "data/CloudStorageFactory.h"

#include "data/FirebaseCloudStorage.h"
#include "frame/Extensions.h"

namespace kl {

std::shared_ptr<ICloudStorage> CloudStorageFactory::Create(std::shared_ptr<IAuthProvider> authProvider) {
    return std::make_shared<FirebaseCloudStorage>(Extensions::ThrowIfNull(std::move(authProvider), "authProvider"));
}

}  // namespace kl
