// Reads arbitrary text as remote-configuration values. The input is a server value and, after the
// first NUL byte, a default. Typed reads and the combination must never throw or crash; a combined
// text is one of the two sides or an object or array that reads back as itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engagement/IRemoteConfig.h"
#include "engagement/RemoteConfigFallbackStrategy.h"
#include "platform/engine/Log.h"

namespace {

using kl::RemoteConfigFallbackStrategy;

void Check(bool condition) {
    if (!condition) std::abort();
}

template <class T>
void Read(const std::string& text) {
    (void)kl::ReadRemoteValue<T>(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::SetPrintEnabled(false);
        return true;
    }();
    (void)quiet;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string remote = input.substr(0, split);
    const std::optional<std::string> fallback =
        split == std::string::npos ? std::nullopt : std::optional<std::string>(input.substr(split + 1));

    Read<std::map<std::string, double>>(remote);
    Read<bool>(remote);
    Read<int>(remote);
    Read<std::int64_t>(remote);
    Read<double>(remote);
    Read<std::string>(remote);
    Read<std::vector<std::optional<int>>>(remote);

    auto combined = RemoteConfigFallbackStrategy::Complement(remote, fallback);
    if (combined && *combined != remote && *combined != fallback) {
        auto parsed = RemoteConfigFallbackStrategy::Parse(*combined);
        Check(parsed.kind == RemoteConfigFallbackStrategy::Parsed::Kind::Node);
        Check(RemoteConfigFallbackStrategy::Write(parsed.node) == *combined);
    }
    return 0;
}
