#pragma once
// Device information.

#include <cstdint>
#include <string>

namespace engine {

class SystemInfo {
public:
    // A random identifier made once and kept in the engine preferences ("PlayerPrefs.json"),
    // never a hardware id: it changes when the data folder is wiped, as an app reinstall does.
    static std::string deviceUniqueIdentifier();
    static std::string deviceModel();
    static std::string operatingSystem();
    // Bytes allocated on the heap now.
    static std::uint64_t TotalAllocatedBytes();
};

}  // namespace engine
