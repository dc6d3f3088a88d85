// Clipping rules, lines and rectangle outlines.
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "pixelmap/pixelmap_fixture.h"

namespace {

using quon::test::Canvas;
using quon::test::PixelmapTest;
using Picture = std::vector<std::string>;

class ClipLine : public PixelmapTest {};

// A pixelmap record for the clipping functions, which read only its size
// and origin.
vx_pixelmap Frame(int w, int h, int ox = 0, int oy = 0)
{
    vx_pixelmap pm{};
    pm.width = static_cast<vx_uint16>(w);
    pm.height = static_cast<vx_uint16>(h);
    pm.origin_x = static_cast<vx_int16>(ox);
    pm.origin_y = static_cast<vx_int16>(oy);
    return pm;
}

TEST(Clip, Points)
{
    vx_pixelmap pm = Frame(4, 3, 1, 1);
    vx_point out{};
    vx_point in{2, 1};
    EXPECT_EQ(PixelmapPointClip(&out, &in, &pm), VX_CLIP_ACCEPT);
    EXPECT_EQ(out.x, 3);
    EXPECT_EQ(out.y, 2);
    for (vx_point p : {vx_point{3, 0}, {0, 2}, {-2, 0}, {0, -2}}) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(PixelmapPointClip(&out, &p, &pm), VX_CLIP_REJECT);
    }
}

TEST(Clip, Rectangles)
{
    struct Case {
        vx_rectangle in;
        int result;
        vx_rectangle out;
    } cases[] = {
        {{1, 1, 2, 2}, VX_CLIP_PARTIAL, {2, 3, 2, 2}},   // origin (1, 2) added
        {{-5, -6, 20, 20}, VX_CLIP_PARTIAL, {0, 0, 8, 6}},
        {{6, 0, 5, 1}, VX_CLIP_PARTIAL, {7, 2, 1, 1}},
        {{7, 0, 1, 1}, VX_CLIP_REJECT, {}},            // x at the width
        {{0, 4, 1, 1}, VX_CLIP_REJECT, {}},            // y at the height
        {{-3, 0, 2, 1}, VX_CLIP_REJECT, {}},           // ends at x 0
        {{0, -4, 1, 2}, VX_CLIP_REJECT, {}},           // ends at y 0
        {{0, 0, 0, 3}, VX_CLIP_REJECT, {}},
        {{3, 1, -1, 2}, VX_CLIP_REJECT, {}},
        {{0x7FFFFFF0, 0, 5, 1}, VX_CLIP_REJECT, {}},
        {{2, 0, 0x7FFFFFFF, 1}, VX_CLIP_PARTIAL, {3, 2, 5, 1}}, // x + w past the 32-bit range
    };
    vx_pixelmap pm = Frame(8, 6, 1, 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.w << "," << c.in.h);
        vx_rectangle out{};
        ASSERT_EQ(PixelmapRectangleClip(&out, &c.in, &pm), c.result);
        if (c.result) {
            EXPECT_EQ(out.x, c.out.x);
            EXPECT_EQ(out.y, c.out.y);
            EXPECT_EQ(out.w, c.out.w);
            EXPECT_EQ(out.h, c.out.h);
        }
    }
}

TEST(Clip, RectanglePairsMoveBothSides)
{
    vx_pixelmap dst = Frame(6, 5, 1, 0), src = Frame(4, 4, 0, 1);
    struct Case {
        vx_rectangle r;
        vx_point p;
        int result;
        vx_rectangle r_out;
        vx_point p_out;
    } cases[] = {
        {{0, 0, 2, 2}, {0, 0}, VX_CLIP_PARTIAL, {0, 1, 2, 2}, {1, 0}},
        {{0, -1, 4, 4}, {-3, 0}, VX_CLIP_PARTIAL, {2, 0, 2, 4}, {0, 0}},  // negative point moves the rectangle
        {{-2, -3, 5, 5}, {2, 2}, VX_CLIP_PARTIAL, {0, 0, 1, 1}, {5, 4}},  // negative rectangle moves the point
        {{0, 0, 9, 9}, {3, 1}, VX_CLIP_PARTIAL, {0, 1, 2, 3}, {4, 1}},    // cut to both edges
        {{0, 0, 2, 2}, {5, 0}, VX_CLIP_REJECT, {}, {}},                   // point at the width
        {{0, 3, 2, 2}, {0, 0}, VX_CLIP_REJECT, {}, {}},                   // rectangle at the height
        {{0, 0, 2, 2}, {-3, 0}, VX_CLIP_REJECT, {}, {}},
        {{-2, 0, 2, 2}, {0, 0}, VX_CLIP_REJECT, {}, {}},
        {{3, -1, 3, 2}, {-3, 0}, VX_CLIP_REJECT, {}, {}},                 // nothing left after both
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "rect " << c.r.x << "," << c.r.y << " point " << c.p.x << "," << c.p.y);
        vx_rectangle r{};
        vx_point p{};
        ASSERT_EQ(PixelmapRectangleClipTwo(&r, &p, &c.r, &c.p, &dst, &src), c.result);
        if (c.result) {
            EXPECT_EQ(std::vector<int>({r.x, r.y, r.w, r.h, p.x, p.y}),
                      std::vector<int>({c.r_out.x, c.r_out.y, c.r_out.w, c.r_out.h, c.p_out.x, c.p_out.y}));
        }
    }
}

TEST(Clip, BitRectanglesGetNoOrigin)
{
    vx_pixelmap pm = Frame(10, 4, 2, 0);
    struct Case {
        vx_rectangle r;
        vx_point p;
        int result;
        vx_rectangle r_out;
        vx_point p_out;
    } cases[] = {
        {{3, 0, 4, 2}, {0, 0}, VX_CLIP_PARTIAL, {3, 0, 4, 2}, {2, 0}},
        {{3, 1, 8, 5}, {-5, -1}, VX_CLIP_PARTIAL, {6, 2, 5, 4}, {0, 0}},
        {{0, 0, 16, 1}, {4, 3}, VX_CLIP_PARTIAL, {0, 0, 4, 1}, {6, 3}},
        {{0, 0, 2, 1}, {8, 0}, VX_CLIP_REJECT, {}, {}},
        {{0, 0, 2, 1}, {-4, 0}, VX_CLIP_REJECT, {}, {}},
        {{0, 0, 2, 1}, {0, 4}, VX_CLIP_REJECT, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.r.x << "," << c.r.y << " point " << c.p.x << "," << c.p.y);
        vx_rectangle r{};
        vx_point p{};
        ASSERT_EQ(PixelmapCopyBitsClip(&r, &p, &c.r, &c.p, &pm), c.result);
        if (c.result) {
            EXPECT_EQ(std::vector<int>({r.x, r.y, r.w, r.h, p.x, p.y}),
                      std::vector<int>({c.r_out.x, c.r_out.y, c.r_out.w, c.r_out.h, c.p_out.x, c.p_out.y}));
        }
    }
}

TEST(Clip, LinesAreCutToTheEdgesWithTruncatedSteps)
{
    vx_pixelmap pm = Frame(10, 8);
    struct Case {
        vx_point s, e;
        int result;
        vx_point s_out, e_out;
    } cases[] = {
        {{1, 1}, {5, 6}, VX_CLIP_PARTIAL, {1, 1}, {5, 6}},
        {{5, 6}, {1, 1}, VX_CLIP_PARTIAL, {1, 1}, {5, 6}},     // ends ordered by x
        {{-4, 2}, {6, 2}, VX_CLIP_PARTIAL, {0, 2}, {6, 2}},
        {{2, -4}, {6, 12}, VX_CLIP_PARTIAL, {3, 0}, {5, 7}},   // each step uses the ends as cut so far
        {{-10, -5}, {20, 10}, VX_CLIP_PARTIAL, {0, 0}, {9, 5}},
        {{-10, 10}, {20, -5}, VX_CLIP_PARTIAL, {0, 5}, {9, 0}},
        {{0, 9}, {9, 9}, VX_CLIP_REJECT, {}, {}},
        {{10, 0}, {12, 5}, VX_CLIP_REJECT, {}, {}},
        {{-3, 0}, {-1, 5}, VX_CLIP_REJECT, {}, {}},
        {{0, -1}, {9, -9}, VX_CLIP_REJECT, {}, {}},
        {{12, -2}, {20, 30}, VX_CLIP_REJECT, {}, {}},
        {{-8, 3}, {-1, -4}, VX_CLIP_REJECT, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.s.x << "," << c.s.y << " - " << c.e.x << "," << c.e.y);
        vx_point s{}, e{};
        ASSERT_EQ(PixelmapLineClip(&s, &e, &c.s, &c.e, &pm), c.result);
        if (c.result) {
            EXPECT_EQ(std::vector<int>({s.x, s.y, e.x, e.y}),
                      std::vector<int>({c.s_out.x, c.s_out.y, c.e_out.x, c.e_out.y}));
        }
    }
}

TEST_F(ClipLine, LinesPixelExact)
{
    struct Case {
        const char *what;
        int x1, y1, x2, y2;
        Picture picture;
    } cases[] = {
        {"gentle", 0, 0, 7, 3, {"XX......", "..XX....", "....XX..", "......XX", "........"}},
        {"steep, drawn from the far end", 3, 3, 2, 0, {"..X.....", "..X.....", "...X....", "...X....", "........"}},
        {"diagonal", 0, 4, 4, 0, {"....X...", "...X....", "..X.....", ".X......", "X......."}},
        {"point", 5, 2, 5, 2, {"........", "........", ".....X..", "........", "........"}},
        {"clipped at both ends", -2, 2, 9, 2, {"........", "........", "XXXXXXXX", "........", "........"}},
        {"wholly outside", -5, -1, 9, -1, {"........", "........", "........", "........", "........"}},
        {"long gentle", 0, 1, 7, 2, {"........", "XXXX....", "....XXXX", "........", "........"}},
    };
    for (vx_uint8 type : {VX_PMT_INDEX_8, VX_PMT_RGB_565, VX_PMT_RGB_888, VX_PMT_RGBX_888}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << int{type} << ": " << c.what);
            Canvas canvas(type, 8, 5);
            ASSERT_EQ(VxPixelmapFill(canvas.pm, 0), VXE_OK);
            ASSERT_EQ(VxPixelmapLine(canvas.pm, c.x1, c.y1, c.x2, c.y2, 0x7F7F7F), VXE_OK);
            EXPECT_EQ(canvas.Picture(0), c.picture);
            // Nothing outside the pixels: the padding stays the sentinel.
            for (int y = 0; y < 5; y++)
                for (int x = 0; x < 8; x++)
                    canvas.Expect(x, y, canvas.Get(x, y));
            EXPECT_TRUE(canvas.Matches());
        }
    }
}

// Every line between points of a grid: one pixel per step along the major
// axis, each within half a pixel of the true line, ends included, the same
// pixels whichever end comes first.
TEST_F(ClipLine, EveryLineStaysOnTheTrueLine)
{
    constexpr int kSize = 19;
    Canvas canvas(VX_PMT_INDEX_8, kSize, kSize);
    auto draw = [&](int x1, int y1, int x2, int y2) {
        VxPixelmapFill(canvas.pm, 0);
        VxPixelmapLine(canvas.pm, x1, y1, x2, y2, 1);
        std::set<std::pair<int, int>> pixels;
        for (int y = 0; y < kSize; y++)
            for (int x = 0; x < kSize; x++)
                if (canvas.Get(x, y))
                    pixels.insert({x, y});
        return pixels;
    };
    const int sx = 9, sy = 9;
    for (int ex = 0; ex < kSize; ex++)
        for (int ey = 0; ey < kSize; ey++) {
            SCOPED_TRACE(testing::Message() << "to " << ex << "," << ey);
            auto pixels = draw(sx, sy, ex, ey);
            ASSERT_EQ(pixels, draw(ex, ey, sx, sy));
            const int du = std::abs(ex - sx), dv = std::abs(ey - sy);
            const bool steep = dv > du;
            const int major = steep ? dv : du;
            ASSERT_EQ(pixels.size(), static_cast<size_t>(major + 1));
            ASSERT_TRUE(pixels.count({sx, sy}) && pixels.count({ex, ey}));
            for (auto [x, y] : pixels) {
                // |2 * major * (minor offset - exact minor offset)| <= major
                long u = steep ? y - sy : x - sx, v = steep ? x - sx : y - sy;
                long U = steep ? ey - sy : ex - sx, V = steep ? ex - sx : ey - sy;
                ASSERT_LE(std::labs(2 * (v * U - u * V)), std::labs(U)) << "pixel " << x << "," << y;
            }
        }
}

TEST_F(ClipLine, MemoryAndGenericLinesAgreeWithAnOrigin)
{
    Canvas a(VX_PMT_INDEX_8, 12, 9), b(VX_PMT_INDEX_8, 12, 9);
    a.pm->origin_x = b.pm->origin_x = 6;
    a.pm->origin_y = b.pm->origin_y = 4;
    for (auto [x1, y1, x2, y2] : {std::tuple{-9, -7, 7, 5}, {-6, 4, 5, -4}, {0, -20, 1, 20}, {-3, -1, 3, 2}}) {
        SCOPED_TRACE(testing::Message() << x1 << "," << y1 << " - " << x2 << "," << y2);
        VxPixelmapFill(a.pm, 0);
        VxPixelmapFill(b.pm, 0);
        ASSERT_EQ(VxPixelmapLine(a.pm, x1, y1, x2, y2, 9), VXE_OK);
        vx_point s{x1, y1}, e{x2, y2};
        ASSERT_EQ(_M_vx_device_pixelmap_gen_line(b.pm, &s, &e, 9), VXE_OK);
        EXPECT_EQ(a.Picture(0), b.Picture(0));
    }
}

TEST_F(ClipLine, RectangleOutlines)
{
    struct Case {
        const char *what;
        int x, y, w, h;
        Picture picture;
    } cases[] = {
        {"4 x 3", 1, 1, 4, 3, {"......", ".XXXX.", ".X..X.", ".XXXX.", "......"}},
        {"1 x 1", 2, 2, 1, 1, {"......", "......", "..X...", "......", "......"}},
        {"width 0: right edge at x - 1", 3, 1, 0, 2, {"......", "..XX..", "..XX..", "......", "......"}},
        {"clipped: only the bottom edge is inside", -1, -1, 9, 3, {"......", "XXXXXX", "......", "......", "......"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Canvas canvas(VX_PMT_RGB_565, 6, 5);
        VxPixelmapFill(canvas.pm, 0);
        ASSERT_EQ(VxPixelmapRectangle(canvas.pm, c.x, c.y, c.w, c.h, 0x1234), VXE_OK);
        EXPECT_EQ(canvas.Picture(0), c.picture);
    }
    // Two colours: top and left in the first, bottom and right in the second.
    Canvas canvas(VX_PMT_INDEX_8, 5, 4);
    VxPixelmapFill(canvas.pm, 0);
    ASSERT_EQ(VxPixelmapRectangle2(canvas.pm, 0, 0, 5, 4, 1, 2), VXE_OK);
    std::vector<std::string> digits;
    for (int y = 0; y < 4; y++) {
        std::string row;
        for (int x = 0; x < 5; x++)
            row += static_cast<char>('0' + canvas.Get(x, y));
        digits.push_back(row);
    }
    EXPECT_EQ(digits, (Picture{"11112", "10002", "10002", "22222"}));
}

} // namespace
