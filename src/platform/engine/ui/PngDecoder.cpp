/*
 * Decodes a PNG held in memory into 8-bit RGBA pixels through libpng. The signature and header are
 * checked first, then libpng pulls bytes through a read callback and reports faults through an
 * error callback that jumps back into ReadPixels. Both callbacks share one Source, which holds the
 * read position and the fault text. Paletted images come out of libpng as one index a pixel and
 * are mapped to colours in a second step; the others leave libpng as RGBA already.
 */
#include "platform/engine/ui/PngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

namespace engine {
namespace {

constexpr unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Ancillary chunks nothing here reads; skipped unparsed (CRC still checked), so that the
// compressed texts and profiles some of them carry are never inflated.
constexpr png_byte IGNORED_CHUNKS[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
// Each name takes 5 bytes, four letters and a zero; the last zero is the literal's own terminator.
// A name added without its zero would shift the ones after it.
constexpr int IGNORED_CHUNK_COUNT = static_cast<int>(sizeof IGNORED_CHUNKS / 5);
// No chunk this decoder keeps needs more (a palette is 768 bytes).
constexpr png_alloc_size_t MAX_CHUNK_BYTES = 1 << 20;

// PNG stores integers with the high byte first: 00 00 01 00 reads as 256.
std::uint32_t ReadU32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// The pairs of colour type and bit depth that the PNG standard allows.
bool ValidDepth(int colorType, int depth) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case PNG_COLOR_TYPE_PALETTE:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case PNG_COLOR_TYPE_RGB:
        case PNG_COLOR_TYPE_GRAY_ALPHA:
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

// The parameters are 64 bits wide so that the product of two 32-bit sizes cannot wrap round and
// pass the pixel limit.
bool WithinBounds(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= static_cast<std::uint64_t>(PngDecoder::MAX_DIMENSION) &&
           height <= static_cast<std::uint64_t>(PngDecoder::MAX_DIMENSION) &&
           width * height <= static_cast<std::uint64_t>(PngDecoder::MAX_PIXELS);
}

// The header is judged here, before libpng allocates anything, and with this decoder's words.
// A file whose first chunk is not a header is left to libpng to refuse.
base::Status CheckHeader(std::string_view bytes) {
    // 8 bytes of signature, 8 of chunk length and type, 13 of header data: the last byte read
    // below, p[20], is byte 28 of the file. A shorter file passes here and fails in libpng.
    if (bytes.size() < 8 + 8 + 13) return {};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 8;
    if (ReadU32(p) != 13 || std::memcmp(p + 4, "IHDR", 4) != 0) return {};
    if (!WithinBounds(ReadU32(p + 8), ReadU32(p + 12))) return base::Fail("image size out of bounds");
    const int depth = p[16], colorType = p[17], compression = p[18], filter = p[19], interlace = p[20];
    if (!ValidDepth(colorType, depth) || compression != 0 || filter != 0 || interlace > 1) {
        return base::Fail("unsupported image format");
    }
    return {};
}

// Shared by the read and error callbacks through raw pointers, so it must outlive the ReadStruct
// built on it and stay at the same address.
struct Source {
    std::string_view bytes;
    std::size_t pos = 0;
    // Written right before libpng jumps back, so a plain buffer rather than a string.
    char error[200] = {};
};

// libpng requires that an error handler does not return, hence the jump. Longer messages are cut
// to fit the buffer.
void OnError(png_structp png, png_const_charp message) {
    auto* source = static_cast<Source*>(png_get_error_ptr(png));
    std::snprintf(source->error, sizeof source->error, "%s", message != nullptr ? message : "unknown fault");
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnRead(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // Compares with what is left rather than adding length to pos, which could overflow; pos never
    // passes the size, so the subtraction cannot wrap.
    if (source->bytes.size() - source->pos < length) png_error(png, "the file ends early");
    std::memcpy(out, source->bytes.data() + source->pos, length);
    source->pos += length;
}

// Lives in the caller's frame, so its vectors are still destroyed normally after a jump out of
// libpng.
struct Target {
    bool paletted = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // RGBA, or one palette index a pixel.
    std::vector<std::uint8_t> pixels;
    // Pointers into pixels, one a row; resizing pixels after they are set would leave them
    // dangling.
    std::vector<png_bytep> rows;
};

// Every libpng call that may jump back on a fault runs in this frame, which holds no object with
// a destructor: the jump skips nothing that needs one.
bool ReadPixels(png_structp png, png_infop info, Target& target) {
    // Returns 0 when first called and nonzero when OnError jumps back here, with the message
    // already in the Source.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_user_limits(png, PngDecoder::MAX_DIMENSION, PngDecoder::MAX_DIMENSION);
    png_set_chunk_malloc_max(png, MAX_CHUNK_BYTES);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    // The call above, with a count of 0, sets the default for chunks libpng does not know; this
    // one names chunks it would otherwise parse.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, IGNORED_CHUNKS, IGNORED_CHUNK_COUNT);

    png_read_info(png, info);
    target.width = png_get_image_width(png, info);
    target.height = png_get_image_height(png, info);
    // CheckHeader lets some files through unjudged, so the size is tested again before it decides
    // how much to allocate.
    if (!WithinBounds(target.width, target.height)) png_error(png, "image size out of bounds");
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    target.paletted = colorType == PNG_COLOR_TYPE_PALETTE;
    if (target.paletted) {
        // Indices are mapped below, where one out of range is refused rather than read as black.
        png_set_packing(png);
    } else {
        // These steps bring every other colour type to four 8-bit channels. A 1-bit gray value of
        // 1 becomes 255, then is copied to red, green and blue.
        if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        const bool keyed = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        if (keyed) png_set_tRNS_to_alpha(png);
        if (depth == 16) png_set_strip_16(png);
        if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
        // Opaque alpha is added only where neither the colour type nor a tRNS chunk supplies one.
        if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !keyed) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    // Applies the conversions requested above to info, so the row size can be checked only after
    // this call.
    png_read_update_info(png, info);
    // A row 10 pixels wide takes 40 bytes as RGBA, or 10 as indices, since packing gives each
    // index its own byte even at depth 1. A mismatch would let libpng write past the rows.
    const std::size_t rowBytes = static_cast<std::size_t>(target.width) * (target.paletted ? 1 : 4);
    if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row layout");

    target.pixels.resize(rowBytes * target.height);
    target.rows.resize(target.height);
    for (std::uint32_t y = 0; y < target.height; ++y) target.rows[y] = target.pixels.data() + rowBytes * y;
    png_read_image(png, target.rows.data());
    // Reads on to the end chunk, so that a damaged chunk after the pixels is refused too.
    png_read_end(png, nullptr);
    return true;
}

// The palette and alpha arrays belong to the libpng structs, so the ReadStruct must still be alive
// here.
base::Result<DecodedImage> FromPalette(png_structp png, png_infop info, const Target& target) {
    png_colorp colors = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colors, &count) == 0 || count <= 0) return base::Fail("palette image without a palette");
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    png_color_16p key = nullptr;
    if (png_get_tRNS(png, info, &alpha, &alphaCount, &key) == 0) alphaCount = 0;
    DecodedImage image{static_cast<int>(target.width), static_cast<int>(target.height), {}};
    image.rgba.resize(target.pixels.size() * 4);
    std::uint8_t* out = image.rgba.data();
    for (std::uint8_t index : target.pixels) {
        // With 3 colours, indices 0 to 2 pass and 3 is refused before it can read past the
        // palette.
        if (index >= count) return base::Fail("palette index out of range");
        out[0] = colors[index].red;
        out[1] = colors[index].green;
        out[2] = colors[index].blue;
        // The alpha table may be shorter than the palette, and the entries beyond it are opaque:
        // with one alpha value, index 0 uses it and index 1 gets 255.
        out[3] = index < alphaCount ? alpha[index] : 255;
        out += 4;
    }
    return image;
}

// Owns the two libpng structs and frees them on each way out of Decode. Copying is disabled
// because two owners would free them twice.
class ReadStruct {
public:
    explicit ReadStruct(Source& source)
        : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, OnError, OnWarning)),
          info_(png_ != nullptr ? png_create_info_struct(png_) : nullptr) {
        if (png_ != nullptr) png_set_read_fn(png_, &source, OnRead);
    }
    ~ReadStruct() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
    ReadStruct(const ReadStruct&) = delete;
    ReadStruct& operator=(const ReadStruct&) = delete;

    // Either allocation can fail, so this must be checked before the structs are used.
    bool Ready() const { return png_ != nullptr && info_ != nullptr; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    // Declared before info_ because members are initialised in this order and info_ is created
    // from png_.
    png_structp png_;
    png_infop info_;
};

}  // namespace

bool PngDecoder::LooksLikePng(std::string_view bytes) {
    // The size test comes first so that memcmp does not read past a short input.
    return bytes.size() >= 8 && std::memcmp(bytes.data(), SIGNATURE, 8) == 0;
}

base::Result<DecodedImage> PngDecoder::Decode(std::string_view bytes) {
    if (!LooksLikePng(bytes)) return base::Fail("not a PNG file");
    // Relies on the signature test above, as CheckHeader skips the first 8 bytes without looking
    // at them.
    if (auto header = CheckHeader(bytes); !header) return base::Fail(header.Error());
    Source source{bytes};
    ReadStruct reader(source);
    if (!reader.Ready()) return base::Fail("cannot start the PNG reader");
    Target target;
    // libpng faults come back as false, while a failed resize of the pixel or row vectors arrives
    // as an exception.
    try {
        if (!ReadPixels(reader.png(), reader.info(), target)) return base::Fail(std::string("unreadable image: ") + source.error);
    } catch (const std::bad_alloc&) {
        return base::Fail("not enough memory for the image");
    }
    if (target.paletted) return FromPalette(reader.png(), reader.info(), target);
    return DecodedImage{static_cast<int>(target.width), static_cast<int>(target.height), std::move(target.pixels)};
}

}  // namespace engine
