#include <gtest/gtest.h>

#include <stb_image_write.h>

#include "platform/files/Files.h"
#include "platform/image/Image.h"
#include "support/TempDir.h"

namespace Image = Engine::Image;

namespace {

Image::Pixels pattern(int w, int h) {
    Image::Pixels p;
    p.width = w;
    p.height = h;
    p.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            px[0] = static_cast<std::uint8_t>(x * 40);
            px[1] = static_cast<std::uint8_t>(y * 60);
            px[2] = 200;
            px[3] = static_cast<std::uint8_t>(255 - x);
        }
    }
    return p;
}

void appendTo(void* ctx, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(ctx);
    out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

TEST(Image, PngRoundTripKeepsSizeAndPixels) {
    Image::Pixels src = pattern(5, 3);
    std::vector<std::uint8_t> png = Image::encodePng(src);
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(Image::sniff(png), Image::Type::Png);
    Image::Decoded d = Image::decode(png);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.pixels.width, 5);
    EXPECT_EQ(d.pixels.height, 3);
    EXPECT_EQ(d.pixels.rgba, src.rgba);
}

TEST(Image, DecodesJpegAndRgbIntoRgba) {
    // A flat colour survives JPEG nearly unchanged; the alpha channel is filled in.
    std::vector<std::uint8_t> rgb(8 * 6 * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 200;
        rgb[i + 1] = 100;
        rgb[i + 2] = 50;
    }
    std::vector<std::uint8_t> jpg;
    ASSERT_TRUE(stbi_write_jpg_to_func(&appendTo, &jpg, 8, 6, 3, rgb.data(), 95));
    EXPECT_EQ(Image::sniff(jpg), Image::Type::Jpeg);
    Image::Decoded d = Image::decode(jpg);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.pixels.width, 8);
    EXPECT_EQ(d.pixels.height, 6);
    ASSERT_EQ(d.pixels.rgba.size(), 8u * 6 * 4);
    EXPECT_NEAR(d.pixels.rgba[0], 200, 4);
    EXPECT_NEAR(d.pixels.rgba[1], 100, 4);
    EXPECT_NEAR(d.pixels.rgba[2], 50, 4);
    EXPECT_EQ(d.pixels.rgba[3], 255);
}

TEST(Image, EmptyImageDataChunksAreSkipped) {
    const Image::Pixels original = pattern(5, 3);
    std::vector<std::uint8_t> png = Image::encodePng(original);
    // An empty IDAT (length 0, type, a CRC) before the first real one and one after it.
    const std::uint8_t empty[12] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0xAE, 0x42, 0x60, 0x82};
    const std::size_t afterHeader = 8 + 12 + 13;
    png.insert(png.begin() + afterHeader, empty, empty + 12);
    png.insert(png.end() - 12, empty, empty + 12);
    Image::Decoded d = Image::decode(png);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.pixels.rgba, original.rgba);
}

TEST(Image, RejectsOtherAndDamagedData) {
    std::vector<std::uint8_t> png = Image::encodePng(pattern(4, 4));
    std::vector<std::uint8_t> cut(png.begin(), png.begin() + 20);
    std::vector<std::uint8_t> hugeChunk = png;  // the image data announced as 1 GiB
    hugeChunk[33] = 0x40;
    std::vector<std::uint8_t> hugeImage = png;  // announces 12000 x 12000 pixels (the header's CRC is not checked)
    for (std::size_t at : {16u, 20u}) {
        hugeImage[at + 2] = 0x2E;
        hugeImage[at + 3] = 0xE0;
    }
    std::vector<std::uint8_t> tooWide = png;  // 65536 x 4
    tooWide[17] = 0x01;
    tooWide[19] = 0x00;
    const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> cases = {
        {{}, "Not a PNG or JPEG image"},
        {{'{', '"', 'a', '"', '}'}, "Not a PNG or JPEG image"},
        {{'G', 'I', 'F', '8', '9', 'a'}, "Not a PNG or JPEG image"},
        {cut, "Cannot decode image: a PNG chunk runs past the end of the file"},
        {hugeChunk, "Cannot decode image: a PNG chunk runs past the end of the file"},
        {{0xFF, 0xD8, 0xFF, 0x00}, "Cannot decode image"},
        {hugeImage, "Cannot decode image: 12000 x 12000 pixels is too large"},
        {tooWide, "Cannot decode image: too large"},
    };
    for (const auto& [bytes, error] : cases) {
        Image::Decoded d = Image::decode(bytes);
        EXPECT_FALSE(d.ok);
        EXPECT_TRUE(d.pixels.empty());
        EXPECT_TRUE(d.error.starts_with(error)) << d.error;
    }
    EXPECT_TRUE(Image::encodePng(Image::Pixels{}).empty());
}

TEST(Image, WritesPngFile) {
    TestSupport::TempDir dir;
    ASSERT_EQ(Image::writePng(dir.file("shot.png"), pattern(3, 2)), "");
    auto bytes = Engine::Files::readAll(dir.file("shot.png"));
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(Image::decode(bytes.data).pixels.rgba, pattern(3, 2).rgba);
    EXPECT_NE(Image::writePng(dir.file("missing/shot.png"), pattern(3, 2)), "");
}

}  // namespace
