/*
 * Reports facts about the device and process: a persistent random identifier, a fixed model name,
 * the kernel's name and release, and current heap use. The identifier lives in the preferences
 * store, which is read first and written only when it holds none.
 */
#include "platform/engine/SystemInfo.h"

#include <malloc.h>
#include <sys/utsname.h>

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <random>

#include "platform/engine/PlayerPrefs.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Part of every sanitizer runtime (its header is not always installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#define ENGINE_SANITIZED_HEAP 1
#endif

namespace engine {
namespace {

constexpr const char* DEVICE_ID_KEY = "engine.deviceUniqueIdentifier";

// Sixteen random bytes print as 32 hex digits and 4 hyphens: 36 characters, and the buffer's 37th
// holds the terminator.
std::string NewIdentifier() {
    std::random_device rd;
    unsigned char b[16];
    for (auto& byte : b) byte = static_cast<unsigned char>(rd() & 0xFF);
    // The low four bits stay random: 0xA7 becomes 0x47, so the third group starts with 4.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2],
                  b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

}  // namespace

std::string SystemInfo::deviceUniqueIdentifier() {
    static std::mutex mutex;  // two first callers must not make two identifiers
    std::lock_guard lock(mutex);
    std::string id = PlayerPrefs::GetString(DEVICE_ID_KEY);
    if (!id.empty()) return id;
    id = NewIdentifier();
    PlayerPrefs::SetString(DEVICE_ID_KEY, id);
    PlayerPrefs::Save();
    return id;
}

std::string SystemInfo::deviceModel() { return "Linux PC"; }

std::string SystemInfo::operatingSystem() {
    utsname u{};
    if (uname(&u) != 0) return "Linux";
    return std::string(u.sysname) + " " + u.release;
}

std::uint64_t SystemInfo::TotalAllocatedBytes() {
#ifdef ENGINE_SANITIZED_HEAP
    return __sanitizer_get_current_allocated_bytes();  // the sanitizer owns the heap
#endif
    struct mallinfo2 info = mallinfo2();
    // uordblks covers the arenas' blocks in use, hblkhd the blocks mapped directly from the
    // system; large allocations may show only in the second.
    return static_cast<std::uint64_t>(info.uordblks) + static_cast<std::uint64_t>(info.hblkhd);
}

}  // namespace engine
