// Pixelmaps as RGBA and PNG, and the pm2png tool run as users run it.
#include <string>
#include <vector>

#include <stb_image.h>

#include "fmt/tga_fixture.h"
#include "pixelmap_png.h"
#include "support/run_program.h"

namespace {

using quon::test::ReadPng;
using quon::test::TgaData;
using quon::test::TgaTest;
using quon::tools::PixelmapToRgba;
using quon::tools::PixelmapWritePng;
using Bytes = std::vector<uint8_t>;

using PixelmapPng = TgaTest;

// The colour is set in the second of two pixels, so a wrong step from one pixel to the next fails
// as well as a wrong conversion.
TEST_F(PixelmapPng, EachPixelTypeAsRgba)
{
    struct Case {
        vx_uint8 type;
        uint32_t value;
        Bytes rgba;
    };
    // Narrow channels must stretch to the full byte: in the second row 16, 1 and 30 out of 31
    // become 132, 8 and 247, and the top bit does not reach alpha. Green in 565 has six bits, so
    // its 1 becomes 4. Depths keep just their high byte as grey (0xABCD gives 0xAB), and an index
    // without a palette is its own grey level.
    const Case cases[] = {
        {VX_PMT_RGB_555, 0x7FFF, {255, 255, 255, 255}},
        {VX_PMT_RGB_555, 0x8000 | 0x10 << 10 | 0x01 << 5 | 0x1E, {132, 8, 247, 255}},
        {VX_PMT_RGB_565, 0xF800, {255, 0, 0, 255}},
        {VX_PMT_RGB_565, 0x07E0, {0, 255, 0, 255}},
        {VX_PMT_RGB_565, 0x0020, {0, 4, 0, 255}},
        {VX_PMT_RGB_888, 0x123456, {0x12, 0x34, 0x56, 255}},
        {VX_PMT_RGBX_888, 0xAB123456, {0x12, 0x34, 0x56, 255}},
        {VX_PMT_RGBA_8888, 0x80123456, {0x12, 0x34, 0x56, 0x80}},
        {VX_PMT_INDEX_8, 0x40, {0x40, 0x40, 0x40, 255}},
        {VX_PMT_DEPTH_16, 0xABCD, {0xAB, 0xAB, 0xAB, 255}},
        {VX_PMT_DEPTH_32, 0x7F000001, {0x7F, 0x7F, 0x7F, 255}},
        {VX_PMT_ALPHA_8, 0x33, {0x33, 0x33, 0x33, 255}},
    };
    for (const Case &c : cases) {
        // The cases share their assertions, so the trace tells which one failed; the int cast
        // keeps the 8-bit type from printing as a character.
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << ", value " << std::hex << c.value);
        vx_pixelmap *pm = VxPixelmapAllocate(c.type, 2, 1, nullptr, 0);
        ASSERT_NE(pm, nullptr);
        VxPixelmapPixelSet(pm, 1, 0, c.value);
        Bytes rgba;
        std::string error;
        ASSERT_TRUE(PixelmapToRgba(pm, &rgba, &error)) << error;
        // The first four bytes belong to pixel 0, which the test never sets.
        EXPECT_EQ(Bytes(rgba.begin() + 4, rgba.end()), c.rgba);
        VxPixelmapFree(pm);
    }
}

TEST_F(PixelmapPng, IndexedPixelsThroughThePalette)
{
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_INDEX_8, 3, 1, nullptr, 0);
    // One pixel wide and four high: palette entry i is the pixel at (0, i).
    vx_pixelmap *palette = VxPixelmapAllocate(VX_PMT_RGBX_888, 1, 4, nullptr, 0);
    ASSERT_TRUE(pm && palette);
    // The palette is only pointed to here, not added as a resource of pm, so the test frees both.
    pm->palette = palette;
    VxPixelmapPixelSet(palette, 0, 2, 0x00102030);
    VxPixelmapPixelSet(pm, 0, 0, 2);
    VxPixelmapPixelSet(pm, 1, 0, 9); // past the palette's end
    VxPixelmapPixelSet(pm, 2, 0, 0);
    Bytes rgba;
    std::string error;
    ASSERT_TRUE(PixelmapToRgba(pm, &rgba, &error)) << error;
    // Index 2 takes the colour set above. Index 9 is beyond the four entries and must give opaque
    // black, not a read outside the palette; index 0 is black too, because that entry was never
    // filled.
    EXPECT_EQ(rgba, (Bytes{0x10, 0x20, 0x30, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
    VxPixelmapFree(palette);
    VxPixelmapFree(pm);
}

// A sub-pixelmap with an origin of its own is read over its own rectangle.
TEST_F(PixelmapPng, SubPixelmapsWithAnOrigin)
{
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_INDEX_8, 4, 3, nullptr, 0);
    ASSERT_NE(pm, nullptr);
    // Each value spells its position, 10 * y + x, so a wrong pixel shows where it was read from.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            VxPixelmapPixelSet(pm, x, y, uint32_t(10 * y + x));
    vx_pixelmap *sub = VxPixelmapAllocateSub(pm, 1, 1, 2, 2);
    ASSERT_NE(sub, nullptr);
    // The origin must not shift the rectangle that is read, hence one positive and one negative
    // offset.
    sub->origin_x = 1;
    sub->origin_y = -1;
    Bytes rgba;
    std::string error;
    ASSERT_TRUE(PixelmapToRgba(sub, &rgba, &error)) << error;
    ASSERT_EQ(rgba.size(), 16u);
    // Without a palette the red byte equals the index, so one byte per pixel is enough: the
    // rectangle from (1, 1) starts at 10 * 1 + 1 = 11 and ends at 22.
    EXPECT_EQ((Bytes{rgba[0], rgba[4], rgba[8], rgba[12]}), (Bytes{11, 12, 21, 22}));
    VxPixelmapFree(sub);
    VxPixelmapFree(pm);
}

TEST_F(PixelmapPng, TypesWithoutAColourReadingAreRefused)
{
    for (vx_uint8 type : {VX_PMT_INDEX_4, VX_PMT_YUV_888}) {
        vx_pixelmap *pm = VxPixelmapAllocate(type, 2, 2, nullptr, 0);
        ASSERT_NE(pm, nullptr);
        Bytes rgba;
        std::string error;
        EXPECT_FALSE(PixelmapToRgba(pm, &rgba, &error));
        // The message carries the type as a number, since std::to_string promotes the 8-bit value
        // to int.
        EXPECT_EQ(error, "pixel type " + std::to_string(type) + " has no colour reading");
        EXPECT_FALSE(PixelmapWritePng(pm, (root / "out.png").string(), &error));
        VxPixelmapFree(pm);
    }
    // RGB_888 does have a colour reading, so the absent pixel store is the one reason left for
    // refusal.
    vx_pixelmap *bare = VxPixelmapAllocate(VX_PMT_RGB_888, 2, 2, nullptr, VX_PMAF_NO_PIXEL_STORE);
    Bytes rgba;
    std::string error;
    EXPECT_FALSE(PixelmapToRgba(bare, &rgba, &error));
    EXPECT_EQ(error, "the pixelmap has no pixels");
    VxPixelmapFree(bare);
}

TEST_F(PixelmapPng, WrittenFilesReadBack)
{
    struct Case {
        vx_uint8 type;
        int channels; // in the file
    };
    for (const Case &c : {Case{VX_PMT_RGB_565, 3}, Case{VX_PMT_RGBA_8888, 4}}) {
        vx_pixelmap *pm = VxPixelmapAllocate(c.type, 5, 3, nullptr, 0);
        ASSERT_NE(pm, nullptr);
        // The unsigned product wraps modulo 2^32 and gives neighbours unrelated bits: the first
        // pixel gets 0x9F3A7C51, the second 0x3E74F8A2. Swapped rows, columns or channels would
        // then show.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                VxPixelmapPixelSet(pm, x, y, 0x9F3A7C51u * uint32_t(5 * y + x + 1));
        Bytes expected;
        std::string error;
        ASSERT_TRUE(PixelmapToRgba(pm, &expected, &error)) << error;
        const std::string path = (root / "out.png").string();
        ASSERT_TRUE(PixelmapWritePng(pm, path, &error)) << error;
        int w = 0, h = 0, channels = 0;
        // The channel count comes from the file's header, because ReadPng's bytes are compared as
        // RGBA whatever the file holds: alpha is stored just for the type that has it.
        ASSERT_TRUE(stbi_info(path.c_str(), &w, &h, &channels));
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(ReadPng(path).bytes, expected);
        EXPECT_FALSE(PixelmapWritePng(pm, (root / "no/such/dir/out.png").string(), &error));
        VxPixelmapFree(pm);
    }
}

// The engine session makes the pixelmap files the tool reads.
class Pm2png : public TgaTest {
protected:
    // Runs the tool; returns its exit status, standard error in err.
    int Run(std::vector<std::string> args)
    {
        // The program's path goes in front as the first argument; args is a copy, so the caller's
        // list is untouched.
        args.insert(args.begin(), PM2PNG);
        return quon::test::RunProgram(args, root / "stderr.txt", &err);
    }

    // Initialised from root, which the base class has already constructed by then.
    std::string out = (root / "out.png").string();
    std::string err;
};

TEST_F(Pm2png, WritesTgaImagesAsPng)
{
    ASSERT_EQ(Run({"-a", TgaData("top_right.tga"), out}), 0) << err;
    EXPECT_EQ(ReadPng(out).bytes, ReadPng(TgaData("top_right.tga.png")).bytes);

    ASSERT_EQ(Run({TgaData("cmap_offset.tga"), out}), 0) << err;
    const quon::test::Rgba ref = ReadPng(TgaData("cmap_offset.tga.png"));
    EXPECT_EQ(ReadPng(out).bytes, ref.bytes);
    // A successful run must leave standard error empty.
    EXPECT_EQ(err, "");
}

// The first pixelmap of a file in either form, its palette with it.
TEST_F(Pm2png, WritesPixelmapFilesAsPng)
{
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_INDEX_8, 3, 2, nullptr, 0);
    vx_pixelmap *palette = VxPixelmapAllocate(VX_PMT_RGBX_888, 1, 4, nullptr, 0);
    vx_pixelmap *second = VxPixelmapAllocate(VX_PMT_RGB_565, 1, 1, nullptr, 0);
    ASSERT_TRUE(pm && palette && second);
    pm->palette = palette;
    // Added as a resource, the palette is saved and freed with pm, which is why only pm and second
    // are freed below.
    VxResAdd(pm, palette);
    for (int i = 0; i < 4; ++i)
        VxPixelmapPixelSet(palette, 0, i, 0x00102030u * uint32_t(i + 1));
    // Six pixels, row by row, with the indices 0, 1, 2, 3, 0, 1, so every palette entry is used.
    for (int i = 0; i < 6; ++i)
        VxPixelmapPixelSet(pm, i % 3, i / 3, uint32_t(i % 4));
    Bytes expected;
    std::string error;
    ASSERT_TRUE(PixelmapToRgba(pm, &expected, &error)) << error;

    vx_pixelmap *both[] = {pm, second};
    for (int mode : {VX_FS_MODE_BINARY, VX_FS_MODE_TEXT}) {
        SCOPED_TRACE(mode == VX_FS_MODE_TEXT ? "text form" : "binary form");
        // The write mode is engine-wide state and must be set before the save it is meant for.
        VxWriteModeSet(mode);
        ASSERT_EQ(VxPixelmapSaveMany("c:\\image.pix", both, 2), 2u);
        // Without this, the text round could pass on the PNG left by the binary round.
        std::filesystem::remove(out);
        ASSERT_EQ(Run({(root / "drive_c/image.pix").string(), out}), 0) << err;
        const quon::test::Rgba png = ReadPng(out);
        // A size of 3 by 2 tells the first pixelmap from the second, which is 1 by 1.
        EXPECT_EQ(png.width, 3);
        EXPECT_EQ(png.height, 2);
        EXPECT_EQ(png.bytes, expected);
    }
    VxPixelmapFree(second);
    VxPixelmapFree(pm);

    // An empty file and a missing one end alike, with status 1 and the same message; the check
    // stops at the quote because the path varies.
    root.Write("drive_c/empty.pix", "");
    EXPECT_EQ(Run({(root / "drive_c/empty.pix").string(), out}), 1);
    EXPECT_NE(err.find("no pixelmap could be read from '"), std::string::npos) << err;
    EXPECT_EQ(Run({(root / "drive_c/missing.pix").string(), out}), 1);
    EXPECT_NE(err.find("no pixelmap could be read from '"), std::string::npos) << err;
}

// Status 1 means the job failed, status 2 that the command line was wrong, as with a missing
// output name or an unknown option.
TEST_F(Pm2png, ReportsWhatItCannotDo)
{
    EXPECT_EQ(Run({TgaData("cbw8.tga"), out}), 1);
    EXPECT_NE(err.find("Failure: TGA image type 11 in file '"), std::string::npos) << err;
    // A refused image must not leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(out));

    EXPECT_EQ(Run({TgaData("ctc24.tga"), (root / "missing/out.png").string()}), 1);
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;

    EXPECT_EQ(Run({TgaData("ctc24.tga")}), 2);
    EXPECT_NE(err.find("usage: pm2png"), std::string::npos) << err;
    EXPECT_EQ(Run({"-x", TgaData("ctc24.tga"), out}), 2);
}

} // namespace
