/*
 * Works out a sound file's shape and length from its container structure alone. Read picks a
 * parser by the first four bytes; the WAV parser walks chunks and divides data bytes by block
 * size, while the Ogg parser identifies the codec from the first page and then walks the pages for
 * the last position. Both pass channels and rate through the same shape check, and a rejected file
 * ends in an std::invalid_argument exception.
 */
#include "platform/engine/audio/AudioFileInfo.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace engine {
namespace {

constexpr int MAX_CHANNELS = 32;
constexpr int MAX_FREQUENCY = 768000;

[[noreturn]] void Fail(const std::string& what) { throw std::invalid_argument("audio file: " + what); }

// Little-endian: bytes 34 12 (hex) give 0x1234. The unsigned char casts stop bytes above 127 from
// sign-extending. The caller must have checked that the bytes read lie inside the view.
std::uint32_t U16(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}
std::uint32_t U32(std::string_view b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }
std::uint64_t U64(std::string_view b, std::size_t at) {
    return static_cast<std::uint64_t>(U32(b, at)) | static_cast<std::uint64_t>(U32(b, at + 4)) << 32;
}

// Takes the rate unsigned, as the file stores it, so a huge value is rejected here before a caller
// narrows it to int.
void CheckShape(int channels, std::uint32_t frequency) {
    if (channels < 1 || channels > MAX_CHANNELS) Fail("unsupported channel count " + std::to_string(channels));
    if (frequency < 1 || frequency > static_cast<std::uint32_t>(MAX_FREQUENCY))
        Fail("unsupported sample rate " + std::to_string(frequency));
}

// --- WAV ---------------------------------------------------------------------------------------

AudioFileInfo ReadWav(std::string_view b) {
    if (b.size() < 12 || b.substr(8, 4) != "WAVE") Fail("not a WAV file");
    std::optional<std::uint32_t> format;
    int channels = 0;
    std::uint32_t frequency = 0;
    std::uint32_t blockAlign = 0;
    std::uint32_t bits = 0;
    std::optional<std::uint64_t> dataBytes;
    // Chunks start after the 12-byte RIFF header. 64-bit arithmetic keeps a chunk size near 4 GiB
    // from wrapping the position backwards.
    std::uint64_t at = 12;
    while (at + 8 <= b.size()) {
        std::string_view id = b.substr(static_cast<std::size_t>(at), 4);
        std::uint64_t size = U32(b, static_cast<std::size_t>(at) + 4);
        std::uint64_t body = at + 8;
        // A chunk may claim more bytes than the file holds; only those present count, so a cut-off
        // data chunk gives a shorter clip. The loop condition keeps the subtraction from going
        // below zero.
        std::uint64_t available = std::min<std::uint64_t>(size, b.size() - body);
        if (id == "fmt ") {
            if (available < 16) Fail("WAV format chunk too short");
            auto f = static_cast<std::size_t>(body);
            std::uint32_t tag = U16(b, f);
            channels = static_cast<int>(U16(b, f + 2));
            frequency = U32(b, f + 4);
            blockAlign = U16(b, f + 12);
            bits = U16(b, f + 14);
            if (tag == 0xFFFE) {
                if (available < 26) Fail("WAV extensible format chunk too short");
                tag = U16(b, f + 24);  // the sub-format's leading tag
            }
            format = tag;
        } else if (id == "data") {
            dataBytes = available;
            // Data found before the format chunk does not end the walk, since the format is still
            // needed to turn bytes into frames.
            if (format) break;  // the rest is sound
        }
        // Chunks are padded to even lengths: a 5-byte body is followed by one pad byte that its
        // size does not count.
        at = body + size + (size & 1);
    }
    if (!format) Fail("WAV file without a format chunk");
    if (!dataBytes) Fail("WAV file without a data chunk");
    CheckShape(channels, frequency);
    bool known = (*format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
                 (*format == 3 && (bits == 32 || bits == 64)) || ((*format == 6 || *format == 7) && bits == 8);
    if (!known) Fail("unsupported WAV encoding " + std::to_string(*format) + " with " + std::to_string(bits) + " bits");
    // This also guarantees a non-zero divisor below. For 16-bit stereo the block is 2 x 2 = 4
    // bytes, so 176400 data bytes make 44100 frames, one second at 44100 Hz.
    if (blockAlign != static_cast<std::uint32_t>(channels) * (bits / 8)) Fail("WAV block size does not match its format");
    AudioFileInfo info;
    info.encoding = AudioEncoding::Wav;
    info.channels = channels;
    info.frequency = static_cast<int>(frequency);
    info.frames = static_cast<std::int64_t>(*dataBytes / blockAlign);
    return info;
}

// --- Ogg ---------------------------------------------------------------------------------------

struct OggPage {
    std::uint64_t granule;
    std::uint32_t serial;
    std::size_t bodyAt;
    std::size_t bodySize;
    std::size_t next;
    std::uint8_t flags;
};

// Returns a page only if its fixed 27-byte header, segment table and body all fit in the view, so
// callers can slice the body without further checks. The body size is the sum of the segment
// table's bytes: entries 255, 255 and 10 make 520.
std::optional<OggPage> PageAt(std::string_view b, std::size_t at) {
    if (at + 27 > b.size() || b.substr(at, 4) != "OggS" || b[at + 4] != 0) return std::nullopt;
    std::size_t segments = static_cast<unsigned char>(b[at + 26]);
    if (at + 27 + segments > b.size()) return std::nullopt;
    std::size_t bodySize = 0;
    for (std::size_t i = 0; i < segments; ++i) bodySize += static_cast<unsigned char>(b[at + 27 + i]);
    std::size_t bodyAt = at + 27 + segments;
    if (bodyAt + bodySize > b.size()) return std::nullopt;
    OggPage p;
    p.granule = U64(b, at + 6);
    p.serial = U32(b, at + 14);
    p.bodyAt = bodyAt;
    p.bodySize = bodySize;
    p.next = bodyAt + bodySize;
    p.flags = static_cast<std::uint8_t>(b[at + 5]);
    return p;
}

AudioFileInfo ReadOgg(std::string_view b) {
    auto first = PageAt(b, 0);
    if (!first) Fail("damaged Ogg page header");
    // Bit 0x02 marks the first page of a logical stream, the page that carries the codec's
    // identification header.
    if ((first->flags & 0x02) == 0) Fail("Ogg file does not begin a stream");
    std::string_view head = b.substr(first->bodyAt, first->bodySize);
    AudioFileInfo info;
    std::uint64_t preSkip = 0;
    if (head.size() >= 16 && head[0] == 1 && head.substr(1, 6) == "vorbis") {
        if (U32(head, 7) != 0) Fail("unsupported Vorbis version");
        info.encoding = AudioEncoding::OggVorbis;
        info.channels = static_cast<unsigned char>(head[11]);
        CheckShape(info.channels, U32(head, 12));
        info.frequency = static_cast<int>(U32(head, 12));
    } else if (head.size() >= 19 && head.substr(0, 8) == "OpusHead") {
        if ((static_cast<unsigned char>(head[8]) >> 4) != 0) Fail("unsupported Opus version");
        info.encoding = AudioEncoding::OggOpus;
        info.channels = static_cast<unsigned char>(head[9]);
        CheckShape(info.channels, 48000);
        info.frequency = 48000;  // Opus always counts granules at 48 kHz
        // Opus pre-skip is the number of leading decoded samples a player discards, so it must not
        // count towards the length.
        preSkip = U16(head, 10);
    } else {
        Fail("Ogg stream is neither Vorbis nor Opus");
    }
    // The length is the last granule position of the stream's pages.
    std::uint64_t last = 0;
    // Each page ends at least 27 bytes after its start, so the walk moves forward and ends.
    for (std::size_t at = first->next; at < b.size();) {
        auto page = PageAt(b, at);
        if (!page) break;  // a truncated tail: what was read stands
        // Pages of other interleaved streams are passed over. A granule of all ones means no
        // packet ends on that page, so it holds no position.
        if (page->serial == first->serial && page->granule != ~std::uint64_t{0}) last = page->granule;
        at = page->next;
    }
    // With a last granule of 48312 and a pre-skip of 312, 48000 frames remain, one second of Opus.
    // A stream no longer than its pre-skip has length 0 instead of wrapping.
    std::uint64_t frames = last > preSkip ? last - preSkip : 0;
    if (frames > static_cast<std::uint64_t>(INT64_MAX)) Fail("Ogg length out of range");
    info.frames = static_cast<std::int64_t>(frames);
    return info;
}

}  // namespace

AudioFileInfo AudioFileInfo::Read(std::string_view bytes) {
    if (bytes.size() >= 4 && bytes.substr(0, 4) == "RIFF") return ReadWav(bytes);
    if (bytes.size() >= 4 && bytes.substr(0, 4) == "OggS") return ReadOgg(bytes);
    Fail("neither a WAV nor an Ogg file");
}

}  // namespace engine
