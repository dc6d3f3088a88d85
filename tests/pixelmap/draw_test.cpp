// Drawing on memory pixelmaps of every pixel size: fills, pixels, copies and
// bit expansion, byte-exact, guards and row padding included.
#include <algorithm>
#include <cstring>
#include <vector>

#include "pixelmap/pixelmap_fixture.h"

namespace {

using quon::test::Canvas;
using quon::test::PixelmapTest;

// One type per pixel size, and one with 4-pixel row alignment.
constexpr vx_uint8 kDrawnTypes[] = {VX_PMT_INDEX_8, VX_PMT_RGB_565, VX_PMT_RGB_888, VX_PMT_RGBX_888,
                                    VX_PMT_DEPTH_16};

// A colour with distinct bytes, so a byte written in the wrong place shows.
constexpr vx_uint32 kColour = 0x44332211;

class Draw : public PixelmapTest {};

// Every pixel, row by row.
std::vector<vx_uint32> Pixels(const Canvas &c)
{
    std::vector<vx_uint32> pixels;
    for (int y = 0; y < c.pm->height; y++)
        for (int x = 0; x < c.pm->width; x++)
            pixels.push_back(c.Get(x, y));
    return pixels;
}

TEST_F(Draw, RowBytesFlagsAndPaddingOfNewPixelmaps)
{
    struct Case {
        vx_uint8 type;
        int w;
        vx_int16 row_bytes;
        vx_uint8 flags;
    } cases[] = {
        {VX_PMT_INDEX_8, 5, 8, VX_PMF_WHOLE_PIXEL_ROWS},
        {VX_PMT_INDEX_8, 8, 8, VX_PMF_WHOLE_PIXEL_ROWS | VX_PMF_CONTIGUOUS},
        {VX_PMT_RGB_565, 640, 1280, VX_PMF_WHOLE_PIXEL_ROWS | VX_PMF_CONTIGUOUS},
        {VX_PMT_RGB_565, 3, 8, VX_PMF_WHOLE_PIXEL_ROWS},
        {VX_PMT_RGB_888, 5, 24, VX_PMF_WHOLE_PIXEL_ROWS},
        {VX_PMT_RGB_888, 4, 12, VX_PMF_WHOLE_PIXEL_ROWS | VX_PMF_CONTIGUOUS},
        {VX_PMT_RGBX_888, 3, 12, VX_PMF_WHOLE_PIXEL_ROWS | VX_PMF_CONTIGUOUS},
        {VX_PMT_DEPTH_16, 3, 8, VX_PMF_WHOLE_PIXEL_ROWS},
        {VX_PMT_INDEX_1, 33, 8, VX_PMF_WHOLE_PIXEL_ROWS},
        {VX_PMT_INDEX_4, 3, 4, VX_PMF_WHOLE_PIXEL_ROWS},
        {VX_PMT_INDEX_2, 16, 4, VX_PMF_WHOLE_PIXEL_ROWS},
        {VX_PMT_YUYV_8888, 3, 8, VX_PMF_WHOLE_PIXEL_ROWS},
        {29, 3, 8, VX_PMF_WHOLE_PIXEL_ROWS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int{c.type} << " width " << c.w);
        vx_pixelmap *pm = VxPixelmapAllocate(c.type, c.w, 2, nullptr, 0);
        ASSERT_NE(pm, nullptr);
        EXPECT_EQ(pm->row_bytes, c.row_bytes);
        EXPECT_EQ(pm->flags, c.flags);
        EXPECT_EQ(pm->type, c.type);
        EXPECT_EQ(pm->width, c.w);
        EXPECT_EQ(pm->height, 2);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pm->pixels) % 32, 0u) << "pixel blocks are 32-byte aligned";
        // New blocks are zero-filled.
        auto *p = static_cast<const vx_uint8 *>(pm->pixels);
        EXPECT_TRUE(std::all_of(p, p + 2 * pm->row_bytes, [](vx_uint8 b) { return b == 0; }));
        VxPixelmapFree(pm);
    }
}

TEST_F(Draw, FillCoversTheRectangleAndLeavesRowPadding)
{
    for (vx_uint8 type : kDrawnTypes)
        for (int flags : {0, int{VX_PMAF_BOTTOM_UP}})
            for (int w : {1, 5, 8, 13}) {
                SCOPED_TRACE(testing::Message() << "type " << int{type} << " width " << w << " flags " << flags);
                Canvas c(type, w, 3, flags);
                ASSERT_EQ(VxPixelmapFill(c.pm, kColour), VXE_OK);
                for (int y = 0; y < 3; y++)
                    for (int x = 0; x < w; x++)
                        c.Expect(x, y, kColour);
                EXPECT_TRUE(c.Matches());
            }
}

TEST_F(Draw, RunFillsAtEveryAlignmentAndLength)
{
    // Starts 0..17 and widths 0..70 reach every alignment prologue, whole
    // blocks and every tail of the run routines; runs of a thousand pixels
    // and more take the path for long runs.
    const std::vector<int> widths = [] {
        std::vector<int> w;
        for (int i = 0; i <= 70; i += (i < 20 ? 1 : 7))
            w.push_back(i);
        for (int i : {511, 512, 513, 1023, 1024, 1025, 1027, 1100})
            w.push_back(i);
        return w;
    }();
    for (vx_uint8 type : kDrawnTypes) {
        Canvas c(type, 1120, 2);
        for (int x = 0; x < 18; x++)
            for (int w : widths) {
                SCOPED_TRACE(testing::Message() << "type " << int{type} << " x " << x << " w " << w);
                vx_uint32 colour = kColour + static_cast<vx_uint32>(x * 71 + w);
                ASSERT_EQ(VxPixelmapRectangleFill(c.pm, x, 1, w, 1, colour), VXE_OK);
                for (int i = 0; i < w; i++)
                    c.Expect(x + i, 1, colour);
                ASSERT_TRUE(c.Matches());
            }
    }
}

TEST_F(Draw, ThreeByteFillWithEqualBytes)
{
    Canvas c(VX_PMT_RGB_888, 40, 1);
    ASSERT_EQ(VxPixelmapRectangleFill(c.pm, 3, 0, 30, 1, 0x777777), VXE_OK);
    for (int i = 3; i < 33; i++)
        c.Expect(i, 0, 0x777777);
    EXPECT_TRUE(c.Matches());
}

TEST_F(Draw, RectangleFillClipsAtEveryEdgeAndHonoursTheOrigin)
{
    struct Case {
        int x, y, w, h;
    } cases[] = {
        {1, 1, 3, 2},     {-2, 1, 4, 2},   {4, 1, 9, 2},  {1, -3, 2, 4},   {1, 4, 2, 9},
        {-5, -5, 20, 20}, {-3, 0, 3, 6},   {7, 0, 2, 2},  {0, 6, 1, 1},    {0, 0, 0, 4},
        {2, 2, -1, 3},    {5, 5, -3, -3},  {0, 0, 7, 6},  {6, 5, 1, 1},    {-1, -1, 1, 1},
    };
    for (vx_uint8 type : kDrawnTypes)
        for (vx_int16 origin : {0, 3})
            for (const Case &k : cases) {
                SCOPED_TRACE(testing::Message() << "type " << int{type} << " origin " << origin << " rect "
                                                << k.x << "," << k.y << "," << k.w << "," << k.h);
                Canvas c(type, 7, 6);
                c.pm->origin_x = c.pm->origin_y = origin;
                ASSERT_EQ(VxPixelmapRectangleFill(c.pm, k.x - origin, k.y - origin, k.w, k.h, kColour), VXE_OK);
                for (int y = std::max(k.y, 0); y < std::min(k.y + k.h, 6); y++)
                    for (int x = std::max(k.x, 0); x < std::min(k.x + k.w, 7); x++)
                        c.Expect(x, y, kColour);
                EXPECT_TRUE(c.Matches());
            }
}

TEST_F(Draw, PixelsStoreTheLowBytesAndReadBackInside)
{
    for (vx_uint8 type : kDrawnTypes) {
        SCOPED_TRACE(testing::Message() << "type " << int{type});
        Canvas c(type, 5, 4, VX_PMAF_BOTTOM_UP);
        const int bpp = c.bpp();
        const vx_uint32 low = bpp == 4 ? kColour : kColour & ((1u << (8 * bpp)) - 1);
        EXPECT_EQ(VxPixelmapPixelSet(c.pm, 4, 3, kColour), VXE_OK);
        c.Expect(4, 3, kColour);
        EXPECT_EQ(VxPixelmapPixelGet(c.pm, 4, 3), low);
        // Outside: nothing changes, and the set still succeeds.
        for (auto [x, y] : {std::pair{5, 0}, {0, 4}, {-1, 0}, {0, -1}})
            EXPECT_EQ(VxPixelmapPixelSet(c.pm, x, y, kColour), VXE_OK);
        EXPECT_TRUE(c.Matches());
        EXPECT_EQ(VxPixelmapPixelGet(c.pm, 5, 0), 0u);

        vx_uint32 out = 7;
        vx_point p{-1, 0};
        EXPECT_EQ(c.pm->dispatch->pixelQuery(c.pm, &out, &p), VXE_FAIL);
        void *address = nullptr;
        vx_uint32 qualifier = 0;
        p = {2, 1};
        ASSERT_EQ(c.pm->dispatch->pixelAddressQuery(c.pm, &address, &qualifier, &p), VXE_OK);
        EXPECT_EQ(address, c.bytes.data() + c.Offset(2, 1));
        EXPECT_EQ(qualifier, c.pm->pixels_segment);
        p = {0, 4};
        EXPECT_EQ(c.pm->dispatch->pixelAddressQuery(c.pm, &address, nullptr, &p), VXE_FAIL);
    }
}

TEST_F(Draw, TypesBelowEightBitsDrawNothing)
{
    for (int type : {int{VX_PMT_INDEX_1}, int{VX_PMT_INDEX_2}, int{VX_PMT_INDEX_4}, 24}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        Canvas c(static_cast<vx_uint8>(type), 9, 3);
        Canvas other(static_cast<vx_uint8>(type), 9, 3);
        other.Pattern(1);
        static const vx_uint8 bits[] = {0xFF, 0xFF};
        EXPECT_EQ(VxPixelmapFill(c.pm, 0xFF), VXE_OK);
        EXPECT_EQ(VxPixelmapRectangleFill(c.pm, 0, 0, 4, 2, 0xFF), VXE_OK);
        EXPECT_EQ(VxPixelmapPixelSet(c.pm, 1, 1, 0xFF), VXE_OK);
        EXPECT_EQ(VxPixelmapLine(c.pm, 0, 0, 8, 2, 0xFF), VXE_OK);
        EXPECT_EQ(VxPixelmapCopyBits(c.pm, 0, 0, bits, 2, 0, 9, 1, 0xFF), VXE_OK);
        EXPECT_EQ(VxPixelmapCopy(c.pm, other.pm), VXE_OK);
        EXPECT_EQ(VxPixelmapRectangleCopy(c.pm, 0, 0, other.pm, 0, 0, 9, 3), VXE_OK);
        EXPECT_EQ(VxPixelmapText(c.pm, 0, 0, 0xFF, &fnt3x5, "AB"), VXE_OK);
        EXPECT_EQ(VxPixelmapPixelGet(c.pm, 1, 1), 0u);
        EXPECT_TRUE(c.Matches());
    }
}

TEST_F(Draw, WholeCopyInEveryLayout)
{
    struct Case {
        const char *what;
        int w;
        int dst_flags, src_flags;
    } cases[] = {
        {"contiguous, one run", 8, 0, 0},
        {"padded rows", 5, 0, 0},
        {"both bottom-up", 8, VX_PMAF_BOTTOM_UP, VX_PMAF_BOTTOM_UP},
        {"bottom-up into top-down", 8, 0, VX_PMAF_BOTTOM_UP},
        {"top-down into bottom-up, padded", 5, VX_PMAF_BOTTOM_UP, 0},
    };
    for (vx_uint8 type : kDrawnTypes)
        for (const Case &k : cases) {
            SCOPED_TRACE(testing::Message() << "type " << int{type} << ": " << k.what);
            Canvas dst(type, k.w, 4, k.dst_flags), src(type, k.w, 4, k.src_flags);
            src.Pattern(3);
            ASSERT_EQ(VxPixelmapCopy(dst.pm, src.pm), VXE_OK);
            for (int y = 0; y < 4; y++)
                for (int x = 0; x < k.w; x++)
                    dst.Expect(x, y, src.Get(x, y));
            EXPECT_TRUE(dst.Matches());
            EXPECT_TRUE(src.Matches()) << "the source is not touched";
        }
}

TEST_F(Draw, WholeCopyOfOtherSizesMovesTheCommonPartAndOtherPixelSizesNothing)
{
    Canvas dst(VX_PMT_RGB_565, 6, 5), src(VX_PMT_RGB_565, 4, 7);
    src.Pattern(9);
    ASSERT_EQ(VxPixelmapCopy(dst.pm, src.pm), VXE_OK);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 4; x++)
            dst.Expect(x, y, src.Get(x, y));
    EXPECT_TRUE(dst.Matches());

    Canvas wide(VX_PMT_RGBX_888, 4, 4), narrow(VX_PMT_INDEX_8, 4, 4);
    narrow.Pattern(1);
    EXPECT_EQ(VxPixelmapCopy(wide.pm, narrow.pm), VXE_FAIL) << "no conversion between pixel sizes";
    EXPECT_EQ(VxPixelmapRectangleCopy(wide.pm, 0, 0, narrow.pm, 0, 0, 4, 4), VXE_FAIL);
    EXPECT_TRUE(wide.Matches());
}

TEST_F(Draw, RectangleCopyClipsAgainstBothPixelmaps)
{
    struct Case {
        int dx, dy, sx, sy, w, h;
    } cases[] = {
        {1, 1, 0, 0, 3, 2},   {-2, 0, 0, 0, 4, 3},  {5, 3, 1, 1, 6, 6},  {0, 0, -2, -1, 4, 4},
        {2, 2, 4, 3, 5, 5},   {-1, -1, -1, -1, 9, 9}, {0, 0, 0, 0, 0, 3}, {6, 0, 0, 0, 2, 2},
        {0, 5, 0, 0, 2, 2},   {0, 0, 5, 0, 2, 2},   {-3, 0, 0, 0, 3, 2},  {0, 0, -2, 0, 2, 2},
        {1, 2, 2, 1, -2, 2},
    };
    for (vx_uint8 type : kDrawnTypes)
        for (const Case &k : cases) {
            SCOPED_TRACE(testing::Message() << "type " << int{type} << " to " << k.dx << "," << k.dy << " from "
                                            << k.sx << "," << k.sy << " size " << k.w << "x" << k.h);
            Canvas dst(type, 6, 5), src(type, 5, 4);
            src.Pattern(5);
            dst.pm->origin_x = 2; // coordinates are relative to each pixelmap's origin
            src.pm->origin_y = -1;
            ASSERT_EQ(VxPixelmapRectangleCopy(dst.pm, k.dx - 2, k.dy, src.pm, k.sx, k.sy + 1, k.w, k.h), VXE_OK);
            for (int j = 0; j < k.h; j++)
                for (int i = 0; i < k.w; i++) {
                    int dx = k.dx + i, dy = k.dy + j, sx = k.sx + i, sy = k.sy + j;
                    if (dx >= 0 && dy >= 0 && dx < 6 && dy < 5 && sx >= 0 && sy >= 0 && sx < 5 && sy < 4)
                        dst.Expect(dx, dy, src.Get(sx, sy));
                }
            EXPECT_TRUE(dst.Matches());
        }
}

TEST_F(Draw, CopyWithinOnePixelmapMovesBlocksBothWays)
{
    for (vx_uint8 type : kDrawnTypes)
        for (auto [dx, dy] : {std::pair{0, 2}, {0, -2}, {1, 1}, {-1, -1}, {2, 0}, {-2, 0}, {0, 1}}) {
            SCOPED_TRACE(testing::Message() << "type " << int{type} << " shift " << dx << "," << dy);
            Canvas c(type, 8, 6);
            c.Pattern(2);
            const std::vector<vx_uint32> before = Pixels(c);
            ASSERT_EQ(VxPixelmapRectangleCopy(c.pm, 2 + dx, 2 + dy, c.pm, 2, 2, 4, 3), VXE_OK);
            for (int j = 0; j < 3; j++)
                for (int i = 0; i < 4; i++)
                    if (2 + dy + j < 6)
                        c.Expect(2 + dx + i, 2 + dy + j, before[static_cast<size_t>((2 + j) * 8 + 2 + i)]);
            EXPECT_TRUE(c.Matches());
        }
    // A whole-width move is one run.
    Canvas c(VX_PMT_INDEX_8, 8, 6);
    c.Pattern(4);
    const std::vector<vx_uint32> before = Pixels(c);
    ASSERT_EQ(VxPixelmapRectangleCopy(c.pm, 0, 1, c.pm, 0, 0, 8, 5), VXE_OK);
    for (int y = 1; y < 6; y++)
        for (int x = 0; x < 8; x++)
            c.Expect(x, y, before[static_cast<size_t>((y - 1) * 8 + x)]);
    EXPECT_TRUE(c.Matches());
}

TEST_F(Draw, SubPixelmapsOfSubPixelmapsTouchOnlyTheirRectangle)
{
    for (vx_uint8 type : kDrawnTypes) {
        SCOPED_TRACE(testing::Message() << "type " << int{type});
        Canvas c(type, 10, 8, VX_PMAF_BOTTOM_UP);
        c.pm->origin_x = 1;
        vx_pixelmap *sub = VxPixelmapAllocateSub(c.pm, 1, 2, 7, 5); // own rectangle (2, 2) 7 x 5
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->base_x, 2);
        EXPECT_EQ(sub->base_y, 2);
        EXPECT_EQ(sub->origin_x, 0);
        EXPECT_EQ(sub->pixels, c.pm->pixels);
        vx_pixelmap *subsub = VxPixelmapAllocateSub(sub, 3, 1, 9, 9); // clipped to 4 x 4
        ASSERT_NE(subsub, nullptr);
        EXPECT_EQ(subsub->base_x, 5);
        EXPECT_EQ(subsub->base_y, 3);
        EXPECT_EQ(subsub->width, 4);
        EXPECT_EQ(subsub->height, 4);
        EXPECT_FALSE(subsub->flags & VX_PMF_CONTIGUOUS);

        ASSERT_EQ(VxPixelmapFill(subsub, kColour), VXE_OK);
        for (int y = 3; y < 7; y++)
            for (int x = 5; x < 9; x++)
                c.Expect(x, y, kColour);
        ASSERT_EQ(VxPixelmapPixelSet(subsub, 0, 0, 0x01020304), VXE_OK);
        c.Expect(5, 3, 0x01020304);
        EXPECT_TRUE(c.Matches());
        EXPECT_EQ(VxPixelmapPixelGet(sub, 3, 1), VxPixelmapPixelGet(c.pm, 4, 3));

        // A copy into it lands in its own rectangle only.
        Canvas src(type, 6, 6);
        src.Pattern(8);
        ASSERT_EQ(VxPixelmapCopy(subsub, src.pm), VXE_OK);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                c.Expect(5 + x, 3 + y, src.Get(x, y));
        EXPECT_TRUE(c.Matches());

        EXPECT_EQ(VxPixelmapAllocateSub(c.pm, 9, 0, 3, 3), nullptr) << "wholly outside once the origin is added";
        EXPECT_EQ(VxPixelmapAllocateSub(c.pm, 0, 0, 0, 3), nullptr);
        VxPixelmapFree(subsub);
        VxPixelmapFree(sub);
    }
}

TEST_F(Draw, CopyBitsDrawsTheBitRectangleAtThePoint)
{
    // Two rows of 24 bits; bit 0 is the most significant bit of byte 0.
    static const vx_uint8 bits[] = {0b10110000, 0b00010110, 0b10000001, //
                                    0b01001000, 0b00011001, 0b11111111};
    auto bit = [](int row, int i) { return (bits[row * 3 + i / 8] >> (7 - i % 8)) & 1; };
    struct Case {
        int x, y, start, end, rows;
    } cases[] = {
        {0, 0, 0, 24, 2},  {2, 1, 11, 20, 2}, {-3, 0, 0, 16, 2}, {-9, 1, 5, 24, 2},
        {10, 0, 3, 24, 2}, {0, -1, 0, 8, 2},  {1, 3, 2, 14, 2},  {0, 0, 7, 9, 1},
        {4, 0, 16, 24, 2}, {0, 0, 8, 8, 2},
    };
    for (vx_uint8 type : kDrawnTypes)
        for (const Case &k : cases) {
            SCOPED_TRACE(testing::Message() << "type " << int{type} << " at " << k.x << "," << k.y << " bits "
                                            << k.start << ".." << k.end);
            Canvas c(type, 14, 4);
            ASSERT_EQ(VxPixelmapCopyBits(c.pm, k.x, k.y, bits, 3, k.start, k.end, k.rows, kColour), VXE_OK);
            for (int r = 0; r < k.rows; r++)
                for (int i = k.start; i < k.end; i++) {
                    int x = k.x + i - k.start, y = k.y + r;
                    if (bit(r, i) && x >= 0 && y >= 0 && x < 14 && y < 4)
                        c.Expect(x, y, kColour);
                }
            EXPECT_TRUE(c.Matches());
        }
}

TEST_F(Draw, DirtyRectanglesAndDoubleBuffer)
{
    Canvas dst(VX_PMT_RGB_565, 8, 6), src(VX_PMT_RGB_565, 8, 6);
    src.Pattern(6);
    ASSERT_EQ(VxPixelmapDirtyRectangleCopy(dst.pm, src.pm, 1, 2, 3, 2), VXE_OK);
    for (int y = 2; y < 4; y++)
        for (int x = 1; x < 4; x++)
            dst.Expect(x, y, src.Get(x, y));
    EXPECT_TRUE(dst.Matches());

    ASSERT_EQ(VxPixelmapDirtyRectangleFill(dst.pm, 6, 4, 5, 5, 0xBEEF), VXE_OK);
    for (int y = 4; y < 6; y++)
        for (int x = 6; x < 8; x++)
            dst.Expect(x, y, 0xBEEF);
    EXPECT_TRUE(dst.Matches());

    ASSERT_EQ(VxPixelmapDirtyRectangleDoubleBuffer(dst.pm, src.pm, 0, 0, 1, 6), VXE_OK);
    for (int y = 0; y < 6; y++)
        dst.Expect(0, y, src.Get(0, y));
    EXPECT_TRUE(dst.Matches());

    ASSERT_EQ(VxPixelmapDoubleBuffer(dst.pm, src.pm), VXE_OK);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++)
            dst.Expect(x, y, src.Get(x, y));
    EXPECT_TRUE(dst.Matches());

    // Another size asks for scaling, which memory pixelmaps do not do.
    Canvas small(VX_PMT_RGB_565, 4, 3);
    EXPECT_EQ(VxPixelmapDoubleBuffer(dst.pm, small.pm), VXE_FAIL);
    EXPECT_EQ(VxPixelmapStretchCopy(dst.pm, small.pm), VXE_FAIL);
    // A dirty copy between other sizes copies the whole pixelmap.
    small.Pattern(7);
    ASSERT_EQ(VxPixelmapDirtyRectangleCopy(dst.pm, small.pm, 5, 5, 1, 1), VXE_OK);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++)
            dst.Expect(x, y, small.Get(x, y));
    EXPECT_TRUE(dst.Matches());
    EXPECT_TRUE(small.Matches());
}

TEST_F(Draw, MemoryDeviceExportsForDoubleBufferingAreUnsupported)
{
    Canvas a(VX_PMT_INDEX_8, 4, 4), b(VX_PMT_INDEX_8, 4, 4);
    vx_rectangle r{0, 0, 1, 1};
    EXPECT_EQ(_M_vx_device_pixelmap_mem_doubleBuffer(a.pm, b.pm), VXE_UNSUPPORTED);
    EXPECT_EQ(_M_vx_device_pixelmap_mem_copyDirty(a.pm, b.pm, &r, 1), VXE_UNSUPPORTED);
    EXPECT_EQ(_M_vx_device_pixelmap_mem_copyToDirty(a.pm, b.pm, &r, 1), VXE_UNSUPPORTED);
    EXPECT_EQ(_M_vx_device_pixelmap_mem_copyFromDirty(a.pm, b.pm, &r, 1), VXE_UNSUPPORTED);
    EXPECT_EQ(_M_vx_device_pixelmap_mem_fillDirty(a.pm, 1, &r, 1), VXE_UNSUPPORTED);
    EXPECT_EQ(_M_vx_device_pixelmap_mem_doubleBufferDirty(a.pm, b.pm, &r, 1), VXE_UNSUPPORTED);
    EXPECT_TRUE(a.Matches());
}

} // namespace
