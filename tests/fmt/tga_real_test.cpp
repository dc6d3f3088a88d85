// TGA files written by other programs, against PNG decodings of the same
// pictures.
#include <cstdlib>
#include <string>
#include <vector>

#include "fmt/tga_fixture.h"
#include "pixelmap_png.h"

namespace {

using quon::test::Pixels;
using quon::test::ReadPng;
using quon::test::TgaData;
using quon::test::TgaTest;

// One file, the flags to load it with and what must come out. A tolerance of 7 covers the widening
// of 5 bits: 31 becomes 31 * 8 = 248 in the loader but 255 in a reference that repeats bits.
struct Conformance {
    const char *file;
    vx_uint32 flags;
    const char *reference;
    vx_uint8 pixel_type;
    int width, height;
    // Channels made from 5-bit values: the references widen them by
    // repeating bits, the loader by 8.
    int tolerance;
};

// GoogleTest finds this by argument-dependent lookup and prints the file name instead of the
// struct's raw bytes.
void PrintTo(const Conformance &c, std::ostream *os)
{
    *os << c.file;
}

class TgaConformance : public TgaTest, public ::testing::WithParamInterface<Conformance> {};

TEST_P(TgaConformance, LoadsThePixelsOfItsReference)
{
    const Conformance &c = GetParam();
    vx_pixelmap *pm = LoadReal(c.file, c.flags);
    ASSERT_NE(pm, nullptr) << (diag.failures.empty() ? "" : diag.failures[0]);
    EXPECT_EQ(pm->type, c.pixel_type);
    EXPECT_EQ(pm->width, c.width);
    EXPECT_EQ(pm->height, c.height);
    // Colour-mapped pictures must bring a palette and the other types must not.
    EXPECT_EQ(pm->palette != nullptr, c.pixel_type == VX_PMT_INDEX_8);

    std::vector<uint8_t> rgba;
    std::string error;
    ASSERT_TRUE(quon::tools::PixelmapToRgba(pm, &rgba, &error)) << error;
    // An unreadable PNG comes back as 0x0, so the size assertions below stop the test before
    // ref.bytes is indexed.
    const quon::test::Rgba ref = ReadPng(TgaData(c.reference));
    ASSERT_EQ(ref.width, c.width);
    ASSERT_EQ(ref.height, c.height);

    // Alpha is compared only where the pixel type carries it. The RGBX load of
    // 200x32_rgba_tl_raw.tga is therefore checked on its three colour channels against the same
    // reference as the RGBA load.
    const int channels = c.pixel_type == VX_PMT_RGBA_8888 ? 4 : 3;
    int worst = 0, bad = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        for (int ch = 0; ch < channels; ++ch) {
            const int d = std::abs(int(rgba[i + ch]) - int(ref.bytes[i + ch]));
            worst = std::max(worst, d);
            // The count goes up for each channel out of tolerance, but just the first three are
            // described, so a wholly wrong picture does not flood the log.
            if (d > c.tolerance && bad++ < 3)
                ADD_FAILURE() << "pixel (" << (i / 4) % c.width << ", " << (i / 4) / c.width << ") channel " << ch
                              << ": " << int(rgba[i + ch]) << ", reference " << int(ref.bytes[i + ch]);
        }
    }
    EXPECT_EQ(bad, 0) << "worst difference " << worst;
    VxPixelmapFree(pm);
    EXPECT_TRUE(diag.failures.empty());
    EXPECT_EQ(OpenFiles(), 0);
}

// ucm8, utc16 and p_16 hold the picture of ctc24 in other forms.
INSTANTIATE_TEST_SUITE_P(
    RealFiles, TgaConformance,
    ::testing::Values(
        Conformance{"200x32_p_bl_raw.tga", 0, "200x32_p.png", VX_PMT_INDEX_8, 200, 32, 0},
        Conformance{"200x32_p_tl_rle.tga", 0, "200x32_p.png", VX_PMT_INDEX_8, 200, 32, 0},
        Conformance{"200x32_rgb_bl_rle.tga", 0, "200x32_rgb.png", VX_PMT_RGB_888, 200, 32, 0},
        Conformance{"200x32_rgb_tl_raw.tga", 0, "200x32_rgb.png", VX_PMT_RGB_888, 200, 32, 0},
        Conformance{"200x32_rgba_bl_rle.tga", VX_TGAF_ALPHA, "200x32_rgba.png", VX_PMT_RGBA_8888, 200, 32, 0},
        Conformance{"200x32_rgba_tl_raw.tga", VX_TGAF_ALPHA, "200x32_rgba.png", VX_PMT_RGBA_8888, 200, 32, 0},
        Conformance{"200x32_rgba_tl_raw.tga", 0, "200x32_rgba.png", VX_PMT_RGBX_888, 200, 32, 0},
        Conformance{"b5-cmap.tga", 0, "b5-cmap.tga.png", VX_PMT_INDEX_8, 4, 4, 7},
        Conformance{"cmap_offset.tga", 0, "cmap_offset.tga.png", VX_PMT_INDEX_8, 12, 6, 0},
        Conformance{"ctc24.tga", 0, "ctc24.tga.png", VX_PMT_RGB_888, 128, 128, 0},
        Conformance{"cube.tga", 0, "cube.tga.png", VX_PMT_INDEX_8, 256, 64, 0},
        Conformance{"ucm8.tga", 0, "ctc24.tga.png", VX_PMT_INDEX_8, 128, 128, 7},
        Conformance{"utc16.tga", 0, "ctc24.tga.png", VX_PMT_RGB_555, 128, 128, 7},
        Conformance{"p_16.tga", 0, "ctc24.tga.png", VX_PMT_INDEX_8, 128, 128, 7},
        Conformance{"top_right.tga", VX_TGAF_ALPHA, "top_right.tga.png", VX_PMT_RGBA_8888, 75, 70, 0},
        Conformance{"rgb32rle_top_right.tga", 0, "rgb32rle_top_right.tga.png", VX_PMT_RGBX_888, 199, 199, 0}),
    [](const ::testing::TestParamInfo<Conformance> &info) {
        // Test names must be unique and made of letters, digits and underscores. The suffix
        // separates the two loads of 200x32_rgba_tl_raw.tga, which differ in their flags.
        std::string name = std::string(info.param.file) + (info.param.flags & VX_TGAF_ALPHA ? "_alpha" : "");
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

using TgaRealFiles = TgaTest;

// The second value, 0x83EA, has bit 15 set and must come back with it, although the pixel type is
// 5-5-5. No reference picture is needed, since the raw values are compared.
TEST_F(TgaRealFiles, SixteenBitValuesAreKeptAsTheyAre)
{
    vx_pixelmap *pm = LoadReal("rgba16.tga");
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->type, VX_PMT_RGB_555);
    EXPECT_EQ(Pixels(pm), (std::vector<uint32_t>{0x541F, 0x83EA}));
    VxPixelmapFree(pm);
}

// Types 3 and 11 are greyscale, plain and run-length. The messages are not cleared between the
// loads, so the list also proves that each refusal reports exactly once.
TEST_F(TgaRealFiles, GreyscaleImagesAreRefused)
{
    EXPECT_EQ(LoadReal("200x32_l_bl_raw.tga"), nullptr);
    EXPECT_EQ(LoadReal("cbw8.tga"), nullptr);
    EXPECT_EQ(diag.failures,
              (std::vector<std::string>{"Failure: TGA image type 3 in file 'c:\\200x32_l_bl_raw.tga' not supported",
                                        "Failure: TGA image type 11 in file 'c:\\cbw8.tga' not supported"}));
    EXPECT_EQ(OpenFiles(), 0);
}

// Running out of pixel data must give null and one message, not a partly filled pixelmap, and must
// still close the file.
TEST_F(TgaRealFiles, AFileWhoseDataStopsShortIsRefused)
{
    EXPECT_EQ(LoadReal("overfull-image.tga"), nullptr);
    EXPECT_EQ(diag.failures,
              std::vector<std::string>{"Failure: Unable to read image data from 'c:\\overfull-image.tga'"});
    EXPECT_EQ(OpenFiles(), 0);
}

} // namespace
