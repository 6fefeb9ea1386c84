#pragma once
// The file provider the build's adverts-configuration origin asks for: the studio server for
// Remote (also when the build configuration is missing), the shipped text for Local and Dummy.

#include <memory>

#include "ads/IJsonFileProvider.h"

namespace kl {

class JsonFileProviderFactory {
public:
    static std::shared_ptr<IJsonFileProvider> Create();
};

}  // namespace kl
