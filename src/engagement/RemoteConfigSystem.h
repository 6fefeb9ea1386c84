#pragma once
// The remote configuration's shipped defaults: every text asset of the resources folder
// "KLRemoteConfig" holds one JSON object; its members are the keys, in document order, and each
// value is kept as JSON text with plain values as JSON strings (a default 5 is held as "5"). The
// first asset, by path, that names a key keeps it. Built on first use and kept for the process.

#include <map>
#include <memory>
#include <string>

namespace kl {

class RemoteConfigSystem {
public:
    static constexpr const char* RESOURCES_FOLDER = "KLRemoteConfig";

    using DefaultValues = std::map<std::string, std::string>;

    // Main thread (it loads resources). The same map on every call.
    static std::shared_ptr<const DefaultValues> GetDefaultValues();
    static void ResetForTests();
};

}  // namespace kl
