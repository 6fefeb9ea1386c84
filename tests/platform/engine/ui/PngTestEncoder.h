/*
 * Turns raw sample values into a complete PNG byte string. EncodePng drives the work from one
 * PngLayout: Scanlines packs and filters the samples, Compress deflates the result, and Chunk
 * wraps each piece with its length and checksum. The encoder does not check that the fields fit
 * together, so the caller must keep sizes, depth and samples consistent.
 */
#pragma once
// Writes small PNG files for the decoder's tests: any colour type and bit depth, each row
// with a chosen filter, optionally interlaced.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace uitest {

// The samples must hold width * height * channels values, and each must fit in bitDepth bits. For
// colour type 3 a sample is a palette index.
struct PngLayout {
    int width = 1;
    int height = 1;
    int colorType = 6;
    int bitDepth = 8;
    bool interlaced = false;
    // Sample values per pixel, channel after channel, row after row (top row first).
    std::vector<int> samples;
    std::vector<std::uint8_t> palette;  // RGB triples
    std::vector<std::uint8_t> trns;
    // Filter of each row in turn (cycled).
    std::vector<int> filters{0};
};

inline void PutU32(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

// The length counts the data alone, while the checksum covers the type and the data.
inline void Chunk(std::string& out, const char* type, const std::string& data) {
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    PutU32(out,
           static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

inline int ChannelsOf(int colorType) {
    return colorType == 0 || colorType == 3 ? 1 : colorType == 4 ? 2 : colorType == 2 ? 3 : 4;
}

// Picks the neighbour closest to a + b - c; ties go to a, then b, and a decoder must break them
// alike. For 10, 20 and 15 the estimate is 15, so c wins.
inline int Paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// The compressed-data stream of one image (all its passes).
inline std::string Scanlines(const PngLayout& s) {
    const int channels = ChannelsOf(s.colorType);
    // Distance in bytes to the same byte of the pixel on the left: 6 for 16-bit RGB, and 1 when
    // pixels are smaller than a byte.
    const int bpp = std::max(1, channels * s.bitDepth / 8);
    struct Pass {
        int x0, y0, dx, dy;
    };
    std::vector<Pass> passes = s.interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                                {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                            : std::vector<Pass>{{0, 0, 1, 1}};
    std::string raw;
    // Runs on across the passes, so the filter cycle does not restart with each one.
    int rowIndex = 0;
    for (const auto& p : passes) {
        // Starts empty for each pass, because the first row of a pass has no row above it.
        std::vector<std::uint8_t> prev;
        for (int y = p.y0; y < s.height; y += p.dy) {
            std::vector<std::uint8_t> row;
            int bit = 0;
            std::uint8_t acc = 0;
            for (int x = p.x0; x < s.width; x += p.dx) {
                for (int c = 0; c < channels; ++c) {
                    int v = s.samples[(static_cast<std::size_t>(y) * s.width + x) * channels + c];
                    if (s.bitDepth == 16) {
                        row.push_back(static_cast<std::uint8_t>(v >> 8));
                        row.push_back(static_cast<std::uint8_t>(v & 0xFF));
                    } else if (s.bitDepth == 8) {
                        row.push_back(static_cast<std::uint8_t>(v));
                    } else {
                        // Packs samples from the high bits down: 1, 2, 3, 0 at depth 2 become
                        // 0x6C. A sample too large for its depth would spill into its neighbours.
                        acc = static_cast<std::uint8_t>(acc | (v << (8 - s.bitDepth - bit)));
                        bit += s.bitDepth;
                        if (bit == 8) {
                            row.push_back(acc);
                            acc = 0;
                            bit = 0;
                        }
                    }
                }
            }
            if (bit > 0) row.push_back(acc);
            // A narrow image has no columns in some passes; such a row gets no filter byte and
            // uses up no filter.
            if (row.empty()) continue;
            int filter = s.filters[rowIndex++ % s.filters.size()];
            std::vector<std::uint8_t> out(row.size());
            for (std::size_t i = 0; i < row.size(); ++i) {
                int left = i >= static_cast<std::size_t>(bpp) ? row[i - bpp] : 0;
                int up = prev.empty() ? 0 : prev[i];
                int upLeft = (prev.empty() || i < static_cast<std::size_t>(bpp)) ? 0 : prev[i - bpp];
                // Neighbours come from the unfiltered rows, which is what a decoder has rebuilt by
                // then. Other filter numbers predict 0 but are still written.
                int predicted = filter == 1   ? left
                                : filter == 2 ? up
                                : filter == 3 ? (left + up) / 2
                                : filter == 4 ? Paeth(left, up, upLeft)
                                              : 0;
                // The difference wraps modulo 256: 5 - 10 is stored as 251, and adding 10 gives 5
                // again.
                out[i] = static_cast<std::uint8_t>(row[i] - predicted);
            }
            raw.push_back(static_cast<char>(filter));
            raw.append(out.begin(), out.end());
            prev = row;
        }
    }
    return raw;
}

inline std::string Compress(const std::string& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

inline std::string Header(int width, int height, int depth, int colorType, bool interlaced) {
    std::string ihdr;
    PutU32(ihdr, static_cast<std::uint32_t>(width));
    PutU32(ihdr, static_cast<std::uint32_t>(height));
    ihdr.push_back(static_cast<char>(depth));
    ihdr.push_back(static_cast<char>(colorType));
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(interlaced ? 1 : 0);
    return ihdr;
}

// A given rawOverride replaces the filtered rows before compression, while the header still comes
// from the layout.
inline std::string EncodePng(const PngLayout& s, const std::string* rawOverride = nullptr) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    Chunk(out, "IHDR", Header(s.width, s.height, s.bitDepth, s.colorType, s.interlaced));
    if (!s.palette.empty()) Chunk(out, "PLTE", std::string(s.palette.begin(), s.palette.end()));
    if (!s.trns.empty()) Chunk(out, "tRNS", std::string(s.trns.begin(), s.trns.end()));
    // The length is explicit because the text contains a zero byte, which would end it early.
    Chunk(out, "tEXt", std::string("Comment\0ancillary chunks are skipped", 36));
    std::string data = Compress(rawOverride ? *rawOverride : Scanlines(s));
    // Split over two data chunks, as encoders may.
    Chunk(out, "IDAT", data.substr(0, data.size() / 2));
    Chunk(out, "IDAT", data.substr(data.size() / 2));
    Chunk(out, "IEND", "");
    return out;
}

}  // namespace uitest
