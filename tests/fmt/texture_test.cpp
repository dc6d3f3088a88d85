// Level textures from PNG, JPEG and BMP images: the pictures other programs
// wrote, read against the engine's own TGA reader of the same picture, made
// into the textures mklevel -t made of them before the routine was shared,
// and damaged, truncated and oversized images refused with a reason.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fmt/tga_fixture.h"
#include "pixelmap_png.h"
#include "support/alloc_sweep.h"

namespace quon::test {
namespace {

constexpr int kFirstTextureEntry = 64;

std::string DataBytes(const std::string &file)
{
    std::ifstream in(std::string(QUON_TEST_DATA_DIR) + "/" + file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TextureTest : public TgaTest {
protected:
    TextureTest()
    {
        root.Copy("texture/winstd.pal", "drive_c/winstd.pal");
        palette = VxPixelmapLoad("c:\\winstd.pal");
        EXPECT_NE(palette, nullptr);
    }
    ~TextureTest() override
    {
        if (palette)
            VxPixelmapFree(palette);
    }

    // tests/data/<file> below the root, read by the routine.
    vx_pixelmap *Image(const std::string &file)
    {
        const std::string name = "drive_c/" + std::filesystem::path(file).filename().string();
        root.Copy(file, name);
        return VxTextureImageLoad(("c:\\" + std::filesystem::path(file).filename().string()).c_str());
    }
    vx_pixelmap *Tga(const std::string &file)
    {
        root.Copy(file, "drive_c/reference.tga");
        return VxTgaLoad("c:\\reference.tga", 0);
    }

    vx_pixelmap *palette = nullptr;
};

// The same picture as a GIMP-made TGA image read by the engine, as a PNG,
// as a BMP written by ImageMagick, and from memory: the same pixels, top row
// first, in the memory device's byte order. ImageMagick's JPEGs of it (one
// baseline, one progressive) come within their loss.
TEST_F(TextureTest, ImagesReadAsTheEnginesTgaReaderReadsTheSamePicture)
{
    vx_pixelmap *tga = Tga("tga/200x32_rgb_bl_rle.tga");
    ASSERT_NE(tga, nullptr);
    ASSERT_EQ(tga->type, VX_PMT_RGB_888);
    const std::vector<uint32_t> want = Pixels(tga);
    VxPixelmapFree(tga);

    struct Case {
        const char *file;
        int mean_error, worst_error; // per channel, out of 255
    } const cases[] = {
        {"tga/200x32_rgb.png", 0, 0},
        {"texture/200x32_rgb.bmp", 0, 0},
        {"texture/200x32_rgb.jpg", 2, 40},
        {"texture/200x32_rgb_progressive.jpg", 2, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = DataBytes(c.file);
        vx_pixelmap *from_file = Image(c.file);
        vx_pixelmap *from_memory = VxTextureImageRead(bytes.data(), bytes.size(), "embedded");
        ASSERT_NE(from_file, nullptr) << (diag.failures.empty() ? "" : diag.failures[0]);
        ASSERT_NE(from_memory, nullptr);
        EXPECT_EQ(from_file->type, VX_PMT_RGB_888);
        EXPECT_EQ(from_file->width, 200);
        EXPECT_EQ(from_file->height, 32);
        EXPECT_STREQ(from_memory->identifier, "embedded");
        const std::vector<uint32_t> got = Pixels(from_file);
        EXPECT_EQ(Pixels(from_memory), got);
        ASSERT_EQ(got.size(), want.size());
        long total = 0;
        int worst = 0;
        for (size_t i = 0; i < got.size(); i++)
            for (int shift : {0, 8, 16}) {
                const int d = std::abs(static_cast<int>(got[i] >> shift & 0xFF) - static_cast<int>(want[i] >> shift & 0xFF));
                total += d;
                worst = std::max(worst, d);
            }
        EXPECT_LE(total / static_cast<long>(got.size() * 3), c.mean_error);
        EXPECT_LE(worst, c.worst_error);
        VxPixelmapFree(from_file);
        VxPixelmapFree(from_memory);
    }
    EXPECT_TRUE(diag.failures.empty());
    EXPECT_EQ(OpenFiles(), 0);
}

// Textures as mklevel -t wrote them before the routine was shared, to the
// byte: halved, resampled from sizes that are no power of two, grey, and with
// an alpha channel the texture leaves out.
TEST_F(TextureTest, TexturesAreWhatMklevelMadeOfTheSameImages)
{
    struct Case {
        const char *image, *reference;
    } const cases[] = {
        {"3ds/TEST.PNG", "texture/TEST.mklevel.tga"},
        {"3ds/IMAGE1.JPG", "texture/IMAGE1.mklevel.tga"},
        {"texture/200x32_l.png", "texture/200x32_l.mklevel.tga"},
        {"texture/200x32_rgb.bmp", "texture/200x32_rgb.mklevel.tga"},
        {"tga/200x32_rgba.png", "texture/200x32_rgb.mklevel.tga"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.image);
        vx_pixelmap *image = Image(c.image);
        ASSERT_NE(image, nullptr);
        vx_pixelmap *texture = VxTextureInPalette(image, palette, kFirstTextureEntry);
        VxPixelmapFree(image);
        ASSERT_NE(texture, nullptr);
        vx_pixelmap *want = Tga(c.reference);
        ASSERT_NE(want, nullptr);
        EXPECT_EQ(texture->type, VX_PMT_INDEX_8);
        EXPECT_EQ(texture->width, want->width);
        EXPECT_EQ(texture->height, want->height);
        EXPECT_EQ(std::string(texture->identifier), "c:\\" + std::filesystem::path(c.image).filename().string());
        EXPECT_EQ(Pixels(texture), Pixels(want));
        ASSERT_NE(texture->palette, nullptr);
        EXPECT_EQ(Pixels(texture->palette), Pixels(want->palette));
        VxPixelmapFree(texture);
        VxPixelmapFree(want);
    }
    EXPECT_TRUE(diag.failures.empty());
}

// Sides are the powers of two at or below the image's, at most 256; texels
// use the palette's entries from the first one given, each the mean of what
// it covers.
TEST_F(TextureTest, TextureSidesAndEntries)
{
    struct Case {
        int w, h, tw, th, first;
    } const cases[] = {
        {1, 1, 1, 1, 64}, {3, 1000, 2, 256, 64}, {300, 90, 256, 64, 64}, {256, 256, 256, 256, 200}, {8, 8, 8, 8, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        vx_pixelmap *image = VxPixelmapAllocate(VX_PMT_RGBX_888, c.w, c.h, nullptr, 0);
        ASSERT_NE(image, nullptr);
        // Left half black, right half white: each texel sees its own half.
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++)
                VxPixelmapPixelSet(image, x - image->origin_x, y - image->origin_y, 2 * x < c.w ? 0 : 0xFFFFFF);
        vx_pixelmap *texture = VxTextureInPalette(image, palette, c.first);
        VxPixelmapFree(image);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->width, c.tw);
        EXPECT_EQ(texture->height, c.th);
        int low = 255;
        for (uint32_t index : Pixels(texture))
            low = std::min(low, static_cast<int>(index));
        EXPECT_GE(low, c.first);
        if (c.tw >= 2 && c.first < 255) {
            const uint32_t left = VxPixelmapPixelGet(texture->palette, 0, VxPixelmapPixelGet(texture, 0, 0));
            const uint32_t right = VxPixelmapPixelGet(texture->palette, 0, VxPixelmapPixelGet(texture, c.tw - 1, 0));
            EXPECT_LT(left & 0xFF, right & 0xFF);
        }
        VxPixelmapFree(texture);
    }
    EXPECT_TRUE(diag.failures.empty());
}

// What cannot be read gives a reason that names it, no pixelmap, and no file
// left open: damage, truncation, other formats, and images larger than a
// pixelmap's row can hold, refused from their header before any decoding.
TEST_F(TextureTest, BadImagesAreRefusedWithAReason)
{
    const std::string png = DataBytes("3ds/TEST.PNG");
    const std::string jpeg = DataBytes("texture/200x32_rgb.jpg");
    const std::string progressive = DataBytes("texture/200x32_rgb_progressive.jpg");
    const std::string bmp = DataBytes("texture/200x32_rgb.bmp");
    std::string png_damaged = png;
    // Inside the first IDAT chunk's compressed data.
    png_damaged.replace(png.find("IDAT") + 40, 16, 16, '\xFF');
    // Found by fuzzing: the decoder would make room for 2 GB first.
    std::string png_long_chunk = png;
    png_long_chunk.replace(png.find("IDAT") - 4, 4, "\x7F\xFF\xFF\xF0", 4);
    std::string png_huge = png, bmp_huge = bmp, jpeg_huge = jpeg;
    png_huge.replace(16, 8, std::string("\x00\x00\x20\x01\x00\x00\x00\x01", 8)); // IHDR: 8193 x 1
    bmp_huge.replace(18, 8, std::string("\x30\x75\x00\x00\x30\x75\x00\x00", 8)); // 30000 x 30000
    const size_t sof = jpeg.find("\xFF\xC0");
    jpeg_huge.replace(sof + 5, 4, "\xFF\xFF\xFF\xFF");                         // 65535 x 65535
    struct Case {
        const char *what;
        std::string bytes;
        const char *reason;
    } const cases[] = {
        {"empty", "", "Could not read image"},
        {"text", "not an image at all\n", "Could not read image"},
        {"a TGA image", DataBytes("tga/ctc24.tga"), "Could not read image"},
        {"PNG cut short", png.substr(0, png.size() / 2), "Could not read image"},
        {"PNG without its chunks", png.substr(0, 33), "Could not read image"},
        {"PNG damaged", png_damaged, "Could not read image"},
        {"PNG chunk longer than the file", png_long_chunk, "cut short"},
        {"JPEG cut in its header", jpeg.substr(0, 100), "Could not read image"},
        // Found by fuzzing: the decoder itself would write past its table.
        {"JPEG with a Huffman table of more than 256 codes", DataBytes("texture/huffman-overflow.jpg"), "more than 256 codes"},
        {"the same behind fill bytes", DataBytes("texture/huffman-overflow-fill.jpg"), "more than 256 codes"},
        // Found by fuzzing: the decoder would decode with a table it never built.
        {"JPEG whose scan uses an undefined Huffman table", DataBytes("texture/huffman-undefined.jpg"),
         "no segment defines"},
        {"JPEG cut in its scan", jpeg.substr(0, jpeg.size() * 3 / 4), "cut short"},
        {"progressive JPEG cut short", progressive.substr(0, progressive.size() - 2), "cut short"},
        {"BMP cut short", bmp.substr(0, bmp.size() - 1), "cut short"},
        // Found by fuzzing: a picture of no rows that no palette can take.
        {"BMP of no rows", bmp.substr(0, 22) + std::string(4, '\0') + bmp.substr(26), "no pixels"},
        {"PNG of 8193 x 1", png_huge, "is 8193 x 1 pixels"},
        {"BMP of 30000 x 30000", bmp_huge, "is 30000 x 30000 pixels"},
        {"JPEG of 65535 x 65535", jpeg_huge, "is 65535 x 65535 pixels"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        diag.failures.clear();
        root.Write("drive_c/bad.png", c.bytes);
        EXPECT_EQ(VxTextureImageLoad("c:\\bad.png"), nullptr);
        ASSERT_EQ(diag.failures.size(), 1u);
        EXPECT_NE(diag.failures[0].find(c.reason), std::string::npos) << diag.failures[0];
        EXPECT_NE(diag.failures[0].find("c:\\bad.png"), std::string::npos) << diag.failures[0];
        EXPECT_EQ(VxTextureImageRead(c.bytes.data(), c.bytes.size(), "embedded"), nullptr);
        ASSERT_EQ(diag.failures.size(), 2u);
        EXPECT_NE(diag.failures[1].find(c.reason), std::string::npos) << diag.failures[1];
        EXPECT_NE(diag.failures[1].find("'embedded'"), std::string::npos) << diag.failures[1];
    }
    EXPECT_EQ(OpenFiles(), 0);

    diag.failures.clear();
    EXPECT_EQ(VxTextureImageLoad("c:\\none.png"), nullptr);
    EXPECT_TRUE(diag.Failed("Could not open 'c:\\none.png'"));
}

// The largest image read and the smallest refused, written by the tools'
// PNG writer.
TEST_F(TextureTest, SidesUpToTheLimitAreRead)
{
    for (const int side : {int{VX_TEXTURE_SIDE_MAX}, VX_TEXTURE_SIDE_MAX + 1}) {
        SCOPED_TRACE(side);
        for (const auto &[w, h] : {std::pair{side, 2}, std::pair{2, side}}) {
            vx_pixelmap *image = VxPixelmapAllocate(VX_PMT_RGB_888, w, h, nullptr, 0);
            ASSERT_NE(image, nullptr);
            VxPixelmapFill(image, 0x336699);
            std::string error;
            ASSERT_TRUE(quon::tools::PixelmapWritePng(image, (root / "drive_c/side.png").string(), &error)) << error;
            VxPixelmapFree(image);
            vx_pixelmap *read = VxTextureImageLoad("c:\\side.png");
            EXPECT_EQ(read != nullptr, side <= VX_TEXTURE_SIDE_MAX);
            if (read) {
                EXPECT_EQ(VxPixelmapPixelGet(read, w - 1, h - 1), 0x336699u);
                VxPixelmapFree(read);
            }
        }
    }
}

TEST_F(TextureTest, ConversionRefusesWhatIsNoTrueColourImageOrPalette)
{
    vx_pixelmap *image = VxPixelmapAllocate(VX_PMT_RGB_888, 4, 4, nullptr, 0);
    vx_pixelmap *indexed = VxPixelmapAllocate(VX_PMT_INDEX_8, 4, 4, nullptr, 0);
    vx_pixelmap *short_palette = VxPixelmapAllocate(VX_PMT_RGBX_888, 1, 16, nullptr, 0);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(indexed, nullptr);
    ASSERT_NE(short_palette, nullptr);
    EXPECT_EQ(VxTextureInPalette(indexed, palette, kFirstTextureEntry), nullptr);
    EXPECT_TRUE(diag.Failed("holds no true-colour pixels"));
    EXPECT_EQ(VxTextureInPalette(image, short_palette, kFirstTextureEntry), nullptr);
    EXPECT_EQ(VxTextureInPalette(image, nullptr, kFirstTextureEntry), nullptr);
    EXPECT_EQ(VxTextureInPalette(image, palette, 256), nullptr);
    EXPECT_EQ(VxTextureInPalette(image, palette, -1), nullptr);
    EXPECT_EQ(diag.failures.size(), 5u);
    VxPixelmapFree(image);
    VxPixelmapFree(indexed);
    VxPixelmapFree(short_palette);
}

// With any one allocation refused, reading and converting give a texture or
// null after a reason, and leave nothing allocated behind.
TEST_F(TextureTest, EveryAllocationOfReadAndConvert)
{
    root.Copy("texture/200x32_rgb.bmp", "drive_c/image.bmp");
    FailingAllocator allocator;
    const SweepResult result = SweepSingleFailures(allocator, [&] {
        diag.failures.clear();
        vx_pixelmap *texture = nullptr;
        if (vx_pixelmap *image = VxTextureImageLoad("c:\\image.bmp")) {
            texture = VxTextureInPalette(image, palette, kFirstTextureEntry);
            VxPixelmapFree(image);
        }
        EXPECT_EQ(texture == nullptr, !diag.failures.empty());
        if (texture) {
            EXPECT_EQ(texture->width, 128);
            VxPixelmapFree(texture);
        } else {
            EXPECT_TRUE(allocator.failed());
        }
        EXPECT_EQ(allocator.live(), 0) << "blocks left behind";
    });
    EXPECT_GT(result.runs, 0);
}

} // namespace
} // namespace quon::test
