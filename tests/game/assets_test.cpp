// The shipped palette and shade tables, and the shade table a start loads
// for the back buffer's pixel type.
#include <array>
#include <set>

#include "game_fixture.h"

namespace quon::test {
namespace {

using namespace quon::game;
using quon::game::game;

// Truncates each channel to its top 5, 6 or 5 bits, with no rounding. For 0x848484 that gives 16,
// 33 and 16, packed as 0x8430.
vx_uint32 Pack565(vx_uint32 rgb)
{
    return (rgb >> 19 & 0x1F) << 11 | (rgb >> 10 & 0x3F) << 5 | (rgb >> 3 & 0x1F);
}

// Green keeps 5 bits here, so its shift is 11 rather than 10. The top bit stays clear: white packs
// to 0x7FFF.
vx_uint32 Pack555(vx_uint32 rgb)
{
    return (rgb >> 19 & 0x1F) << 10 | (rgb >> 11 & 0x1F) << 5 | (rgb >> 3 & 0x1F);
}

// Untextured materials of an imported level shade through entries 0 to 63
// in 8 bits: a grey ramp from black to white. Textures use the colour cube
// of the rest; the text, pointer and panels draw white with 255.
TEST_F(GameTest, PaletteIsAGreyRampThenAColourCube)
{
    vx_pixelmap *pal = VxPixelmapLoad("winstd.pal");
    ASSERT_NE(pal, nullptr);
    ASSERT_EQ(pal->height, 256);
    // The palette is a column one pixel wide with an entry in each row, so entry i is read at x 0,
    // y i. The masks leave out the byte above red.
    auto channels = [&](int i) {
        const vx_uint32 c = VxPixelmapPixelGet(pal, 0, i);
        return std::array<int, 3>{static_cast<int>(c >> 16 & 0xFF), static_cast<int>(c >> 8 & 0xFF),
                                  static_cast<int>(c & 0xFF)};
    };
    for (int i = 0; i < 64; i++) {
        const auto c = channels(i);
        EXPECT_EQ(c[0], c[1]) << i;
        EXPECT_EQ(c[1], c[2]) << i;
        // Entry 0 has none before it to compare with. Strictly rising means the ramp holds no grey
        // twice.
        if (i > 0) {
            EXPECT_GT(c[0], channels(i - 1)[0]) << i;
        }
    }
    EXPECT_EQ(channels(0)[0], 0);
    EXPECT_EQ(channels(63)[0], 255);

    // Every mix of each channel's levels, once, white last.
    std::set<std::array<int, 3>> cube;
    std::set<int> levels[3];
    for (int i = 64; i < 256; i++) {
        const auto c = channels(i);
        cube.insert(c);
        for (int k = 0; k < 3; k++)
            levels[k].insert(c[k]);
    }
    // Entries 64 to 255 are 192 colours, so a set of 192 has no duplicate among them.
    EXPECT_EQ(cube.size(), 192u);
    // The distinct levels of the three channels can form just this many mixes. As 192 different
    // ones were found, none is absent.
    EXPECT_EQ(levels[0].size() * levels[1].size() * levels[2].size(), 192u);
    // A set is sorted, so its first and last elements are the channel's lowest and highest level.
    for (const std::set<int> &l : levels) {
        EXPECT_EQ(*l.begin(), 0);
        EXPECT_EQ(*l.rbegin(), 255);
    }
    EXPECT_EQ(channels(255), (std::array<int, 3>{255, 255, 255}));
}

TEST_F(GameTest, ShadeTablesRunFromBlackToThePalettesColours)
{
    vx_pixelmap *pal = VxPixelmapLoad("winstd.pal");
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal->type, VX_PMT_RGBX_888);
    EXPECT_EQ(pal->width, 1);
    EXPECT_EQ(pal->height, 256);
    // Drops the unused top byte, so that a colour can be compared with a plain RGB number or
    // packed.
    auto colour = [&](vx_uint32 i) { return VxPixelmapPixelGet(pal, 0, static_cast<vx_int32>(i)) & 0xFFFFFF; };
    EXPECT_EQ(colour(0), 0u);
    EXPECT_EQ(colour(255), 0xFFFFFFu);

    struct Case {
        const char *file;
        vx_uint8 type;
    } const cases[] = {{"winsh8.tab", VX_PMT_INDEX_8}, {"winsh15.tab", VX_PMT_RGB_555}, {"winsh16.tab", VX_PMT_RGB_565}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        vx_pixelmap *table = VxPixelmapLoad(c.file);
        ASSERT_NE(table, nullptr);
        EXPECT_STREQ(table->identifier, "shade");
        EXPECT_EQ(table->type, c.type);
        EXPECT_EQ(table->width, 256);
        // Rows up to 64 + 31, the textured materials' base and range.
        EXPECT_EQ(table->height, 96);
        // The column is a texture's palette index and the row a shade. Row 64 is the dark end of
        // the textured ramp, row 95 its bright end, and row 63 the last row below that ramp.
        for (vx_uint32 t = 0; t < 256; t++) {
            const vx_uint32 full = VxPixelmapPixelGet(table, static_cast<vx_int32>(t), 95);
            const vx_uint32 dark = VxPixelmapPixelGet(table, static_cast<vx_int32>(t), 64);
            const vx_uint32 lit = VxPixelmapPixelGet(table, static_cast<vx_int32>(t), 63);
            switch (c.type) {
            case VX_PMT_INDEX_8:
                // The 8-bit table holds palette indices, compared here by the colours they stand
                // for. The palette has white at both 63 and 255, and black at 0 and again in the
                // cube, so a different index can still be the right colour.
                EXPECT_EQ(colour(full), colour(t)) << t;
                EXPECT_EQ(colour(dark), 0u) << t;
                EXPECT_EQ(colour(lit), colour(t)) << t;
                break;
            case VX_PMT_RGB_555:
                EXPECT_EQ(full, Pack555(colour(t))) << t;
                EXPECT_EQ(dark, 0u) << t;
                break;
            default:
                EXPECT_EQ(full, Pack565(colour(t))) << t;
                EXPECT_EQ(dark, 0u) << t;
                EXPECT_EQ(lit, full) << t;
            }
        }
        // Half way up the textured ramp, half the light.
        const vx_uint32 white_half = VxPixelmapPixelGet(table, 255, 64 + 16);
        // Row 80 is 16 of the 31 steps up the ramp: 255 * 16 / 31 = 131.6, near 132, which is
        // 0x84.
        if (c.type == VX_PMT_RGB_565) {
            EXPECT_EQ(white_half, Pack565(0x848484));
        }
    }
}

TEST_F(GameTest, ShadeTableByPixelType)
{
    for (vx_uint8 type : {VX_PMT_INDEX_8, VX_PMT_RGB_555, VX_PMT_RGB_565}) {
        EXPECT_EQ(ShadeTableLoad(type), VXE_OK);
        vx_pixelmap *table = VxTableFind("shade");
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->type, type);
        // All three tables go by the name "shade", so one left registered could be what the next
        // pass finds.
        VxTableRemove(table);
    }
    EXPECT_TRUE(diag.failures.empty());
    EXPECT_EQ(ShadeTableLoad(VX_PMT_RGB_888), VXE_FAIL);
    EXPECT_TRUE(diag.Failed("Could not load shade table"));
}

TEST_F(GameTest, AStartOnAScreenWithNoShadeTableReportsItAndGoesOn)
{
    // Has to be set before Start, because DemoWindowOpen allocates the screen with this type and
    // matches the back buffer to it.
    fake.screen_type = VX_PMT_RGB_888;
    EXPECT_EQ(Start(), VXE_OK);
    ASSERT_EQ(diag.failures.size(), 1u);
    EXPECT_TRUE(diag.Failed("Could not load shade table"));
    EXPECT_EQ(VxTableFind("shade"), nullptr);
    // The camera shows that the start went on to build its world in spite of the failure.
    EXPECT_NE(game.camera, nullptr);
}

TEST_F(GameTest, AStartOnAnIndexedScreenLoadsTheEightBitTable)
{
    fake.screen_type = VX_PMT_INDEX_8;
    EXPECT_EQ(Start(), VXE_OK);
    EXPECT_TRUE(diag.failures.empty());
    vx_pixelmap *table = VxTableFind("shade");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->type, VX_PMT_INDEX_8);
    EXPECT_EQ(Frame(), VXE_OK);
}

TEST_F(GameTest, StartupImageIsCopiedAsAPixelmapFile)
{
    ASSERT_EQ(Start(), VXE_OK);
    vx_pixelmap *copy = VxPixelmapLoad("D:\\checkme.pix");
    ASSERT_NE(copy, nullptr);
    // The copy is in 24-bit colour although the fake's screen is 16-bit by default: the image is
    // not converted to the screen's type.
    EXPECT_EQ(copy->type, VX_PMT_RGB_888);
    EXPECT_EQ(copy->width, 32);
    EXPECT_EQ(copy->height, 32);
}

} // namespace
} // namespace quon::test
