#include "platform/engine/ui/PngDecoder.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <limits>

namespace engine {
namespace {

constexpr unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t ReadU32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
};

int Channels(int colorType) {
    switch (colorType) {
        case 0:
            return 1;
        case 2:
            return 3;
        case 3:
            return 1;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 0;
    }
}

bool ValidDepth(int colorType, int depth) {
    switch (colorType) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

struct Pass {
    int x0, y0, dx, dy;
};
constexpr std::array<Pass, 7> ADAM7{
    {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

std::uint64_t RowBytes(std::uint64_t width, int bitsPerPixel) {
    return (width * static_cast<std::uint64_t>(bitsPerPixel) + 7) / 8;
}

std::uint32_t PassSize(std::uint32_t full, int start, int step) {
    if (full <= static_cast<std::uint32_t>(start)) return 0;
    return (full - static_cast<std::uint32_t>(start) + static_cast<std::uint32_t>(step) - 1) / static_cast<std::uint32_t>(step);
}

int Paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = p > a ? p - a : a - p;
    int pb = p > b ? p - b : b - p;
    int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

// Undoes the filters of one pass in place; rows are 1 filter byte plus rowBytes.
bool Unfilter(unsigned char* data, std::uint32_t rows, std::uint64_t rowBytes, int bpp, std::string& error) {
    unsigned char* prev = nullptr;
    for (std::uint32_t y = 0; y < rows; ++y) {
        unsigned char* row = data + y * (rowBytes + 1);
        int filter = row[0];
        unsigned char* cur = row + 1;
        switch (filter) {
            case 0:
                break;
            case 1:
                for (std::uint64_t i = bpp; i < rowBytes; ++i) cur[i] = static_cast<unsigned char>(cur[i] + cur[i - bpp]);
                break;
            case 2:
                if (prev)
                    for (std::uint64_t i = 0; i < rowBytes; ++i) cur[i] = static_cast<unsigned char>(cur[i] + prev[i]);
                break;
            case 3:
                for (std::uint64_t i = 0; i < rowBytes; ++i) {
                    int left = i >= static_cast<std::uint64_t>(bpp) ? cur[i - bpp] : 0;
                    int up = prev ? prev[i] : 0;
                    cur[i] = static_cast<unsigned char>(cur[i] + ((left + up) >> 1));
                }
                break;
            case 4:
                for (std::uint64_t i = 0; i < rowBytes; ++i) {
                    int left = i >= static_cast<std::uint64_t>(bpp) ? cur[i - bpp] : 0;
                    int up = prev ? prev[i] : 0;
                    int upLeft = (prev && i >= static_cast<std::uint64_t>(bpp)) ? prev[i - bpp] : 0;
                    cur[i] = static_cast<unsigned char>(cur[i] + Paeth(left, up, upLeft));
                }
                break;
            default:
                error = "unknown row filter " + std::to_string(filter);
                return false;
        }
        prev = cur;
    }
    return true;
}

struct Converter {
    const Header& h;
    const std::vector<std::array<std::uint8_t, 4>>& palette;
    bool hasKey = false;
    std::uint16_t keyR = 0, keyG = 0, keyB = 0;

    int Sample(const unsigned char* row, std::uint64_t index) const {
        switch (h.bitDepth) {
            case 16:
                return (row[index * 2] << 8) | row[index * 2 + 1];
            case 8:
                return row[index];
            default: {
                std::uint64_t bit = index * static_cast<std::uint64_t>(h.bitDepth);
                int shift = 8 - h.bitDepth - static_cast<int>(bit % 8);
                return (row[bit / 8] >> shift) & ((1 << h.bitDepth) - 1);
            }
        }
    }
    std::uint8_t To8(int v) const {
        switch (h.bitDepth) {
            case 16:
                return static_cast<std::uint8_t>(v >> 8);
            case 8:
                return static_cast<std::uint8_t>(v);
            case 4:
                return static_cast<std::uint8_t>(v * 17);
            case 2:
                return static_cast<std::uint8_t>(v * 85);
            default:
                return static_cast<std::uint8_t>(v * 255);
        }
    }
    // Writes pixel x of the row as RGBA; false for a palette index out of range.
    bool Pixel(const unsigned char* row, std::uint64_t x, std::uint8_t* out) const {
        switch (h.colorType) {
            case 0: {
                int g = Sample(row, x);
                std::uint8_t v = To8(g);
                out[0] = out[1] = out[2] = v;
                out[3] = (hasKey && g == keyR) ? 0 : 255;
                return true;
            }
            case 2: {
                int r = Sample(row, x * 3), g = Sample(row, x * 3 + 1), b = Sample(row, x * 3 + 2);
                out[0] = To8(r);
                out[1] = To8(g);
                out[2] = To8(b);
                out[3] = (hasKey && r == keyR && g == keyG && b == keyB) ? 0 : 255;
                return true;
            }
            case 3: {
                int i = Sample(row, x);
                if (i >= static_cast<int>(palette.size())) return false;
                std::memcpy(out, palette[i].data(), 4);
                return true;
            }
            case 4: {
                std::uint8_t v = To8(Sample(row, x * 2));
                out[0] = out[1] = out[2] = v;
                out[3] = To8(Sample(row, x * 2 + 1));
                return true;
            }
            default: {
                for (int c = 0; c < 4; ++c) out[c] = To8(Sample(row, x * 4 + c));
                return true;
            }
        }
    }
};

bool Inflate(const std::string& compressed, std::vector<unsigned char>& out, std::string& error) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        error = "cannot start decompression";
        return false;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    zs.avail_in = static_cast<uInt>(compressed.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = Z_OK;
    while (zs.avail_out > 0) {
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK) break;
        if (zs.avail_in == 0) break;
    }
    bool full = zs.avail_out == 0;
    inflateEnd(&zs);
    if (!full) {
        error = (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR) ? "corrupt image data" : "image data ends early";
        return false;
    }
    return true;
}

}  // namespace

bool PngDecoder::LooksLikePng(std::string_view bytes) {
    return bytes.size() >= 8 && std::memcmp(bytes.data(), SIGNATURE, 8) == 0;
}

bool PngDecoder::Decode(std::string_view bytes, DecodedImage& out, std::string& error) {
    out = DecodedImage{};
    if (!LooksLikePng(bytes)) {
        error = "not a PNG file";
        return false;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t pos = 8;
    Header h;
    bool haveHeader = false;
    bool ended = false;
    std::vector<std::array<std::uint8_t, 4>> palette;
    std::string trns;
    std::string idat;
    while (!ended) {
        if (bytes.size() - pos < 12) {
            error = "file ends before its last chunk";
            return false;
        }
        std::uint32_t length = ReadU32(p + pos);
        if (length > bytes.size() - pos - 12) {
            error = "chunk runs past the end of the file";
            return false;
        }
        const unsigned char* type = p + pos + 4;
        const unsigned char* data = p + pos + 8;
        std::uint32_t crc = ReadU32(data + length);
        if (crc32(crc32(0L, Z_NULL, 0), type, length + 4) != crc) {
            error = "chunk checksum mismatch";
            return false;
        }
        std::string_view name(reinterpret_cast<const char*>(type), 4);
        if (!haveHeader && name != "IHDR") {
            error = "first chunk is not the header";
            return false;
        }
        if (name == "IHDR") {
            if (haveHeader || length != 13) {
                error = "bad header chunk";
                return false;
            }
            h.width = ReadU32(data);
            h.height = ReadU32(data + 4);
            h.bitDepth = data[8];
            h.colorType = data[9];
            h.interlace = data[12];
            if (data[10] != 0 || data[11] != 0 || h.interlace > 1 || !ValidDepth(h.colorType, h.bitDepth)) {
                error = "unsupported image format";
                return false;
            }
            if (h.width == 0 || h.height == 0 || h.width > static_cast<std::uint32_t>(MAX_DIMENSION) ||
                h.height > static_cast<std::uint32_t>(MAX_DIMENSION) ||
                static_cast<std::int64_t>(h.width) * static_cast<std::int64_t>(h.height) > MAX_PIXELS) {
                error = "image size out of bounds";
                return false;
            }
            haveHeader = true;
        } else if (name == "PLTE") {
            if (length % 3 != 0 || length / 3 > 256 || length == 0) {
                error = "bad palette";
                return false;
            }
            palette.clear();
            for (std::uint32_t i = 0; i < length / 3; ++i)
                palette.push_back({data[i * 3], data[i * 3 + 1], data[i * 3 + 2], 255});
        } else if (name == "tRNS") {
            trns.assign(reinterpret_cast<const char*>(data), length);
        } else if (name == "IDAT") {
            idat.append(reinterpret_cast<const char*>(data), length);
        } else if (name == "IEND") {
            ended = true;
        } else if ((type[0] & 0x20) == 0) {
            error = "unknown critical chunk";
            return false;
        }
        pos += 12 + length;
    }
    if (idat.empty()) {
        error = "no image data";
        return false;
    }
    if (h.colorType == 3) {
        if (palette.empty()) {
            error = "palette image without a palette";
            return false;
        }
        for (std::size_t i = 0; i < trns.size() && i < palette.size(); ++i) palette[i][3] = static_cast<std::uint8_t>(trns[i]);
    }
    Converter conv{h, palette};
    auto u16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>((static_cast<unsigned char>(trns[at]) << 8) | static_cast<unsigned char>(trns[at + 1]));
    };
    if (h.colorType == 0 && trns.size() >= 2) {
        conv.hasKey = true;
        conv.keyR = u16(0);
    } else if (h.colorType == 2 && trns.size() >= 6) {
        conv.hasKey = true;
        conv.keyR = u16(0);
        conv.keyG = u16(2);
        conv.keyB = u16(4);
    }

    const int bitsPerPixel = Channels(h.colorType) * h.bitDepth;
    const int bpp = std::max(1, bitsPerPixel / 8);
    std::vector<Pass> passes;
    if (h.interlace == 1) {
        passes.assign(ADAM7.begin(), ADAM7.end());
    } else {
        passes.push_back({0, 0, 1, 1});
    }
    std::uint64_t total = 0;
    for (const auto& pass : passes) {
        std::uint32_t pw = PassSize(h.width, pass.x0, pass.dx), ph = PassSize(h.height, pass.y0, pass.dy);
        if (pw == 0 || ph == 0) continue;
        total += static_cast<std::uint64_t>(ph) * (RowBytes(pw, bitsPerPixel) + 1);
    }
    if (total > std::numeric_limits<uInt>::max()) {
        error = "image size out of bounds";
        return false;
    }
    std::vector<unsigned char> raw(static_cast<std::size_t>(total));
    if (!Inflate(idat, raw, error)) return false;

    out.width = static_cast<int>(h.width);
    out.height = static_cast<int>(h.height);
    out.rgba.assign(static_cast<std::size_t>(h.width) * h.height * 4, 0);
    std::uint64_t offset = 0;
    for (const auto& pass : passes) {
        std::uint32_t pw = PassSize(h.width, pass.x0, pass.dx), ph = PassSize(h.height, pass.y0, pass.dy);
        if (pw == 0 || ph == 0) continue;
        std::uint64_t rowBytes = RowBytes(pw, bitsPerPixel);
        unsigned char* data = raw.data() + offset;
        if (!Unfilter(data, ph, rowBytes, bpp, error)) {
            out = DecodedImage{};
            return false;
        }
        for (std::uint32_t y = 0; y < ph; ++y) {
            const unsigned char* row = data + y * (rowBytes + 1) + 1;
            std::uint64_t fy = pass.y0 + static_cast<std::uint64_t>(y) * pass.dy;
            for (std::uint32_t x = 0; x < pw; ++x) {
                std::uint64_t fx = pass.x0 + static_cast<std::uint64_t>(x) * pass.dx;
                if (!conv.Pixel(row, x, out.rgba.data() + (fy * h.width + fx) * 4)) {
                    error = "palette index out of range";
                    out = DecodedImage{};
                    return false;
                }
            }
        }
        offset += static_cast<std::uint64_t>(ph) * (rowBytes + 1);
    }
    return true;
}

}  // namespace engine
