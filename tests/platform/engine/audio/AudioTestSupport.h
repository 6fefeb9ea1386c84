#pragma once
// Helpers of the audio tests: sound files built byte by byte, a temporary resources folder, an
// output that records what it is handed, and a fixture that leaves the audio model clean.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/audio/AudioSystem.h"
#include "platform/engine/audio/IAudioOutput.h"

namespace audiotest {

inline void PutU16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void PutU32(std::string& out, std::uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}
inline void PutU64(std::string& out, std::uint64_t v) {
    PutU32(out, static_cast<std::uint32_t>(v));
    PutU32(out, static_cast<std::uint32_t>(v >> 32));
}

// A RIFF chunk (padded to an even size).
inline std::string Chunk(const std::string& id, const std::string& body, std::uint32_t declaredSize = 0xFFFFFFFFu) {
    std::string out = id;
    PutU32(out, declaredSize == 0xFFFFFFFFu ? static_cast<std::uint32_t>(body.size()) : declaredSize);
    out += body;
    if (body.size() % 2 == 1) out.push_back('\0');
    return out;
}

inline std::string FmtBody(std::uint32_t tag, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits,
                           std::uint32_t blockAlign = 0) {
    if (blockAlign == 0) blockAlign = channels * bits / 8;
    std::string b;
    PutU16(b, tag);
    PutU16(b, channels);
    PutU32(b, rate);
    PutU32(b, rate * blockAlign);
    PutU16(b, blockAlign);
    PutU16(b, bits);
    return b;
}

inline std::string Riff(const std::string& chunks) {
    std::string out = "RIFF";
    PutU32(out, static_cast<std::uint32_t>(4 + chunks.size()));
    return out + "WAVE" + chunks;
}

// A plain PCM WAV file of `frames` silent frames.
inline std::string Wav(std::uint32_t channels, std::uint32_t rate, std::uint32_t bits, std::uint32_t frames) {
    return Riff(Chunk("fmt ", FmtBody(1, channels, rate, bits)) + Chunk("data", std::string(frames * channels * bits / 8, '\0')));
}

// One Ogg page carrying `body` (CRC left 0: readers of the length do not check it).
inline std::string OggPage(std::uint8_t flags, std::uint64_t granule, std::uint32_t serial, std::uint32_t sequence,
                           const std::string& body) {
    std::string out = "OggS";
    out.push_back('\0');
    out.push_back(static_cast<char>(flags));
    PutU64(out, granule);
    PutU32(out, serial);
    PutU32(out, sequence);
    PutU32(out, 0);
    std::vector<std::uint8_t> lacing;
    std::size_t left = body.size();
    while (left >= 255) {
        lacing.push_back(255);
        left -= 255;
    }
    lacing.push_back(static_cast<std::uint8_t>(left));
    out.push_back(static_cast<char>(lacing.size()));
    for (auto l : lacing) out.push_back(static_cast<char>(l));
    return out + body;
}

inline std::string VorbisIdHeader(std::uint8_t channels, std::uint32_t rate) {
    std::string b;
    b.push_back('\x01');
    b += "vorbis";
    PutU32(b, 0);
    b.push_back(static_cast<char>(channels));
    PutU32(b, rate);
    PutU32(b, 0);
    PutU32(b, 128000);
    PutU32(b, 0);
    b.push_back('\xB8');
    b.push_back('\x01');
    return b;
}

inline std::string OpusHead(std::uint8_t channels, std::uint16_t preSkip, std::uint8_t version = 1) {
    std::string b = "OpusHead";
    b.push_back(static_cast<char>(version));
    b.push_back(static_cast<char>(channels));
    PutU16(b, preSkip);
    PutU32(b, 44100);
    PutU16(b, 0);
    b.push_back('\0');
    return b;
}

// A resources folder of its own, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("audio-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    void Write(const std::string& relative, const std::string& bytes) const {
        auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

private:
    std::filesystem::path path_;
};

// Remembers every hand-over of voices.
class RecordingOutput final : public engine::IAudioOutput {
public:
    std::string_view Name() const override { return "recording"; }
    void Submit(const std::vector<engine::AudioVoiceState>& voices) override { submits.push_back(voices); }
    std::vector<std::vector<engine::AudioVoiceState>> submits;
};

// Leaves the process-wide audio state (output, listener) as a test found it.
class AudioModelGuard {
public:
    AudioModelGuard() { engine::AudioSystem::ResetForTests(); }
    ~AudioModelGuard() { engine::AudioSystem::ResetForTests(); }
};

}  // namespace audiotest
