#pragma once
// A view of the bundle loader's cache for inspection (debug tools, tests).

#include <memory>

namespace kl {

class AssetBundleCache;

class IDebugInterface {
public:
    virtual ~IDebugInterface() = default;
};

class DebugInterface final : public IDebugInterface {
public:
    explicit DebugInterface(std::shared_ptr<const AssetBundleCache> cache) : cache(std::move(cache)) {}
    std::shared_ptr<const AssetBundleCache> cache;
};

}  // namespace kl
