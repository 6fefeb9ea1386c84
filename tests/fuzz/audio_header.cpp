// Reads arbitrary bytes as a sound file's header. A refusal must be std::invalid_argument; an
// accepted header must describe a playable clip.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "platform/engine/audio/AudioFileInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        engine::AudioFileInfo info = engine::AudioFileInfo::Read(std::string_view(reinterpret_cast<const char*>(data), size));
        if (info.channels <= 0 || info.frequency <= 0 || info.frames < 0) std::abort();
    } catch (const std::invalid_argument&) {}
    return 0;
}
