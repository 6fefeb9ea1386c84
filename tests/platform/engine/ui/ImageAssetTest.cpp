/*
 * Checks the path of a picture from PNG bytes to decoded RGBA pixels, and on to textures and
 * sprites. The inputs are mostly encoded in memory from a PngLayout, so the expected pixels are
 * known exactly; damaged files are made by altering good bytes or by assembling chunks by hand.
 * Decoded rows run from the top down while textures count rows from the bottom up, so the same
 * pixel has a different y in the two halves of the tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PngTestEncoder.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/backends/headless/HeadlessEngine.h"
#include "platform/engine/ui/PngDecoder.h"
#include "platform/engine/ui/Sprite.h"

using engine::Color32;
using engine::DecodedImage;
using engine::PngDecoder;
using uitest::EncodePng;
using uitest::PngLayout;

namespace {

// Four bytes per pixel, rows top-down: in a picture 3 wide, pixel (2, 1) starts at byte (1 * 3 +
// 2) * 4 = 20. There is no bounds check, so callers must stay inside the picture.
Color32 PixelOf(const DecodedImage& img, int x, int y) {
    const auto* p = img.rgba.data() + (static_cast<std::size_t>(y) * img.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A 3 x 2 RGBA picture (rows top-down) written with every filter.
PngLayout Rgba3x2() {
    PngLayout s;
    s.width = 3;
    s.height = 2;
    s.samples = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40, 200, 100, 50, 255, 1, 2, 3, 4};
    // The top row is stored with the Sub filter and the bottom row with Paeth, which predicts from
    // the row above as well, so an error in undoing the first row would spread to the second.
    s.filters = {1, 4};
    return s;
}

}  // namespace

TEST(ImageAssets, EveryColourTypeAndDepthDecodesToRgba) {
    struct Case {
        const char* what;
        PngLayout layout;
        std::vector<Color32> expected;  // the first row, left to right
    };
    // Builds a picture one row high, which is why checking row 0 covers the whole result. The type
    // is the PNG colour type: 0 gray, 2 RGB, 3 palette, 4 gray with alpha, 6 RGBA.
    auto layout = [](int w, int type, int depth, std::vector<int> samples, std::vector<int> filters = {0}) {
        PngLayout s;
        s.width = w;
        s.height = 1;
        s.colorType = type;
        s.bitDepth = depth;
        s.samples = std::move(samples);
        s.filters = std::move(filters);
        return s;
    };
    // Depths below 8 bits are stretched to the full range: 1 of 3 at two bits gives 85, and so
    // does 5 of 15 at four bits. At 16 bits the high byte is kept, so 0x8000 gives 128 and 0x00FF
    // gives 0. The nine 1-bit pixels spill into a second byte.
    std::vector<Case> cases = {
        {"gray 1 bit",
         layout(9, 0, 1, {1, 0, 1, 1, 0, 0, 0, 1, 1}),
         {{255, 255, 255, 255},
          {0, 0, 0, 255},
          {255, 255, 255, 255},
          {255, 255, 255, 255},
          {0, 0, 0, 255},
          {0, 0, 0, 255},
          {0, 0, 0, 255},
          {255, 255, 255, 255},
          {255, 255, 255, 255}}},
        {"gray 2 bit",
         layout(4, 0, 2, {0, 1, 2, 3}),
         {{0, 0, 0, 255}, {85, 85, 85, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}}},
        {"gray 4 bit", layout(3, 0, 4, {0, 5, 15}), {{0, 0, 0, 255}, {85, 85, 85, 255}, {255, 255, 255, 255}}},
        {"gray 16 bit",
         layout(3, 0, 16, {0xFFFF, 0x8000, 0x00FF}, {2}),
         {{255, 255, 255, 255}, {128, 128, 128, 255}, {0, 0, 0, 255}}},
        {"gray and alpha", layout(2, 4, 8, {100, 50, 7, 255}, {3}), {{100, 100, 100, 50}, {7, 7, 7, 255}}},
        {"gray and alpha 16 bit", layout(1, 4, 16, {0x1200, 0xFF00}), {{0x12, 0x12, 0x12, 0xFF}}},
        {"rgb", layout(2, 2, 8, {1, 2, 3, 250, 251, 252}, {1}), {{1, 2, 3, 255}, {250, 251, 252, 255}}},
        {"rgb 16 bit", layout(1, 2, 16, {0x1234, 0xABCD, 0xFFFF}), {{0x12, 0xAB, 0xFF, 255}}},
        {"rgba 16 bit", layout(1, 6, 16, {0x0100, 0x0200, 0x0300, 0x8000}, {4}), {{1, 2, 3, 128}}},
    };
    PngLayout keyed = layout(2, 2, 8, {10, 20, 30, 10, 20, 31});
    // The key holds two bytes per channel, high byte first, so this is (10, 20, 30). Only an exact
    // match turns transparent: the second pixel differs by one in blue and stays opaque.
    keyed.trns = {0, 10, 0, 20, 0, 30};
    cases.push_back({"rgb with a transparent colour key", keyed, {{10, 20, 30, 0}, {10, 20, 31, 255}}});
    PngLayout grayKey = layout(2, 0, 8, {7, 8});
    grayKey.trns = {0, 8};
    cases.push_back({"gray with a transparent colour key", grayKey, {{7, 7, 7, 255}, {8, 8, 8, 0}}});
    PngLayout pal = layout(5, 3, 2, {0, 1, 2, 1, 0});
    pal.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    // Alpha is given for the first two palette entries only; entry 2 has none and must come out
    // opaque.
    pal.trns = {0, 128};
    cases.push_back(
        {"palette with alpha", pal, {{255, 0, 0, 0}, {0, 255, 0, 128}, {0, 0, 255, 255}, {0, 255, 0, 128}, {255, 0, 0, 0}}});

    for (const auto& c : cases) {
        auto img = PngDecoder::Decode(EncodePng(c.layout));
        ASSERT_TRUE(img) << c.what << ": " << img.Error();
        ASSERT_EQ(img->width, c.layout.width) << c.what;
        for (int x = 0; x < img->width; ++x) EXPECT_EQ(PixelOf(*img, x, 0), c.expected[x]) << c.what << " pixel " << x;
    }
}

TEST(ImageAssets, InterlacedFilesDecodeLikePlainOnes) {
    PngLayout s;
    // Neither 11 nor 9 is a multiple of 8, the block size of PNG interlacing, so the passes have
    // to cope with incomplete blocks at the right and bottom edges.
    s.width = 11;
    s.height = 9;
    for (int i = 0; i < s.width * s.height; ++i) {
        s.samples.insert(s.samples.end(), {i % 256, (i * 7) % 256, (i * 13) % 256, 255 - i % 256});
    }
    s.filters = {0, 1, 2, 3, 4};
    auto plain = PngDecoder::Decode(EncodePng(s));
    ASSERT_TRUE(plain) << plain.Error();
    s.interlaced = true;
    auto interlaced = PngDecoder::Decode(EncodePng(s));
    ASSERT_TRUE(interlaced) << interlaced.Error();
    EXPECT_EQ(plain->rgba, interlaced->rgba);
    // Ties the result to known values, since two decodes could agree and both be wrong. The last
    // pixel has index 8 * 11 + 10 = 98, which gives (98, 174, 250, 157).
    EXPECT_EQ(PixelOf(*interlaced, 10, 8), (Color32{98, (98 * 7) % 256, (98 * 13) % 256, 255 - 98}));
}

TEST(ImageAssets, DamagedOrHostileFilesAreRefusedWithAReason) {
    const std::string good = EncodePng(Rgba3x2());
    ASSERT_TRUE(PngDecoder::Decode(good)) << PngDecoder::Decode(good).Error();

    // Every truncation and every single flipped byte is refused, never read past its end.
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(PngDecoder::Decode(good.substr(0, n))) << "truncated at " << n;
    }
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::string bad = good;
        // Flips one bit, so the byte is sure to differ from the original.
        bad[i] = static_cast<char>(bad[i] ^ 0x10);
        auto img = PngDecoder::Decode(bad);
        EXPECT_FALSE(img) << "byte " << i;
        EXPECT_FALSE(img.Error().empty());
    }

    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // Assembles a file from well-formed chunks, so that decoding gets past the checksums to the
    // check a case is about. An empty palette or empty raw data leaves out that chunk altogether.
    auto rebuilt = [](const std::string& ihdr, const std::string& raw, const std::string& palette = {}) {
        std::string out("\x89PNG\r\n\x1a\n", 8);
        uitest::Chunk(out, "IHDR", ihdr);
        if (!palette.empty()) uitest::Chunk(out, "PLTE", palette);
        if (!raw.empty()) uitest::Chunk(out, "IDAT", uitest::Compress(raw));
        uitest::Chunk(out, "IEND", "");
        return out;
    };
    // One filter byte followed by three RGBA pixels, 13 bytes: exactly one row for a width of 3. A
    // header that claims two rows needs 26, which makes the case with too little data.
    std::string oneRow(1 + 3 * 4, '\0');
    std::string badFilter = oneRow;
    // PNG filter types run from 0 to 4.
    badFilter[0] = 7;
    // An ancillary chunk is checked like the others, though nothing reads it.
    std::string damagedText;
    // The length is passed explicitly because the text contains a zero byte, at which a plain
    // literal would be cut off.
    uitest::Chunk(damagedText, "tEXt", std::string("Comment\0hi", 10));
    damagedText.back() = static_cast<char>(damagedText.back() ^ 1);
    // The closing IEND chunk is 12 bytes long: length, type and checksum of four bytes each, with
    // no data. The damaged chunk is slipped in just before it.
    damagedText = good.substr(0, good.size() - 12) + damagedText + good.substr(good.size() - 12);
    const Case cases[] = {
        {"not a PNG", "GIF89a....", "not a PNG"},
        {"ancillary chunk with a damaged checksum", damagedText, "CRC"},
        {"huge size claimed", rebuilt(uitest::Header(100000, 100000, 8, 6, false), oneRow), "size out of bounds"},
        {"too many pixels", rebuilt(uitest::Header(16384, 16384, 8, 6, false), oneRow), "size out of bounds"},
        {"zero width", rebuilt(uitest::Header(0, 1, 8, 6, false), oneRow), "size out of bounds"},
        {"bad depth", rebuilt(uitest::Header(3, 1, 3, 6, false), oneRow), "unsupported"},
        {"unknown filter", rebuilt(uitest::Header(3, 1, 8, 6, false), badFilter), "filter"},
        {"too little data", rebuilt(uitest::Header(3, 2, 8, 6, false), oneRow), "Not enough image data"},
        {"no data", rebuilt(uitest::Header(3, 1, 8, 6, false), ""), "IEND: out of place"},
        {"palette index out of range",
         rebuilt(uitest::Header(1, 1, 8, 3, false), std::string("\0\x05", 2), std::string(3, '\x7f')), "palette index"},
        {"palette image without palette", rebuilt(uitest::Header(1, 1, 8, 3, false), std::string(2, '\0')), "Missing PLTE"},
    };
    for (const auto& c : cases) {
        auto img = PngDecoder::Decode(c.bytes);
        EXPECT_FALSE(img) << c.what;
        // Matching part of the message shows that the file was refused for the intended reason and
        // not by some earlier check.
        EXPECT_NE(img.Error().find(c.reason), std::string::npos) << c.what << ": " << img.Error();
    }
}

TEST(ImageAssets, TexturesKeepRowsBottomUpAndSpritesLoadFromResources) {
    engine::testing::HeadlessEngine h;
    const std::string png = EncodePng(Rgba3x2());
    auto tex = engine::Texture2D::FromPng(png, "pic");
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->GetPixel(0, 1), (Color32{255, 0, 0, 255})) << "the file's top row is the texture's upper row";
    // The last pixel of the file's bottom row, which is row 0 in the texture.
    EXPECT_EQ(tex->GetPixel(2, 0), (Color32{1, 2, 3, 4}));
    EXPECT_EQ(tex->GetPixel(3, 0), Color32{}) << "outside reads transparent";
    auto topDown = tex->TopDownPixels();
    EXPECT_EQ(topDown[0], 255);
    auto version = tex->version();
    tex->SetPixel(0, 0, {9, 9, 9, 9});
    // A write has to raise the version, so that code holding an older number can tell that the
    // pixels changed.
    EXPECT_GT(tex->version(), version);

    engine::LogCapture log;
    EXPECT_EQ(engine::Texture2D::FromPng("junk", "broken"), nullptr);
    EXPECT_TRUE(log.Contains("broken"));

    auto folder = h.dataFolder() / "Resources";
    std::filesystem::create_directories(folder / "Icons");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything loads it.
    std::ofstream(folder / "Icons" / "star.png", std::ios::binary) << png;
    engine::Resources::SetRootFolder(folder);
    auto sprite = engine::Resources::Load<engine::Sprite>("Icons/star");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->name(), "star");
    EXPECT_EQ(sprite->rect(), engine::Rect(0, 0, 3, 2));
    EXPECT_EQ(sprite->normalizedPivot(), engine::Vector2(0.5f, 0.5f));
    // Three by two pixels measure 0.03 by 0.02 units, that is 100 pixels to the unit by default.
    EXPECT_TRUE(engine::Approximately(sprite->bounds().size(), engine::Vector3(0.03f, 0.02f, 0)));
    // The same path, given without its extension, loads as a sprite or as a texture depending on
    // the type asked for.
    auto texture = engine::Resources::Load<engine::Texture2D>("Icons/star");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), 3);

    // Across, -5 to 95 is cut to 0 to 3; upwards, 1 to 101 is cut to 1 to 2. What remains is the
    // upper row, 3 wide and 1 high.
    auto cut = engine::Sprite::Create(texture, engine::Rect(-5, 1, 100, 100), {0, 0});
    EXPECT_EQ(cut->rect(), engine::Rect(0, 1, 3, 1)) << "clamped to the texture";
}
