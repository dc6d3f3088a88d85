// The renderer draws opaque batches nearest first for speed; the picture
// must be the one drawing in submission order gives. Actors are added at
// the head of their parent's children, so the scene walk meets the last
// one added first.
#include <cstdlib>

#include "scene_fixture.h"

namespace quon::test {
namespace {

constexpr vx_uint32 kBackdrop = 0x3060FF, kSquare = 0xFF2020, kGlass = 0x20FF20;

class DrawOrder : public SceneTest {
protected:
    // A material drawn with the depth test off and no depth written, as a
    // material's extra primitive list may ask.
    vx_material *Untested(vx_uint32 rgb)
    {
        vx_material *m = Material(0, rgb);
        extra[0].t = VXT_DEPTH_TEST_T;
        extra[0].v.t = VXT_ALWAYS;
        extra[1].t = VXT_DEPTH_WRITE_B;
        extra[1].v.b = 0;
        m->extra_primitive = extra;
        VxMaterialUpdate(m, VX_MATU_ALL);
        return m;
    }

    // The colour at the centre of the screen, as 0xRRGGBB of 565.
    vx_uint32 Centre() const
    {
        const vx_uint32 p = Pixel(colour->width / 2, colour->height / 2);
        return (p >> 11 & 31) << 19 | (p >> 5 & 63) << 10 | (p & 31) << 3;
    }

    // Within what drawing into 565 changes.
    static bool Near(vx_uint32 a, vx_uint32 b)
    {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>(a >> shift & 255) - static_cast<int>(b >> shift & 255)) > 12)
                return false;
        return true;
    }

    vx_token_value extra[3] = {};
};

// A backdrop far behind, drawn first without the depth test: what comes
// after it stands in front.
TEST_F(DrawOrder, SquareDrawnAfterAnUntestedBackdropStaysInFront)
{
    Start();
    Put(Grid(1, 1), Material(0, kSquare), Translation(0, 0, 0));
    Put(Grid(1, 30), Untested(kBackdrop), Translation(0, 0, -40));
    Render();
    EXPECT_PRED2(Near, Centre(), kSquare);
}

// Drawn after the square, the untested one covers it though it lies behind.
TEST_F(DrawOrder, UntestedSquareDrawnLastCoversWhatIsInFront)
{
    Start();
    Put(Grid(1, 0.5f), Untested(kBackdrop), Translation(0, 0, -4));
    Put(Grid(1, 1), Material(0, kSquare), Translation(0, 0, 0));
    Render();
    EXPECT_PRED2(Near, Centre(), kBackdrop);
}

// Glass drawn before an opaque square behind it mixes with the background
// and keeps the square out by its depth; drawn after, it mixes with the
// square.
class GlassOrder : public DrawOrder, public ::testing::WithParamInterface<bool> {};

TEST_P(GlassOrder, GlassMixesWithWhatWasDrawnBeforeIt)
{
    const bool glass_first = GetParam();
    Start();
    vx_material *glass = Material(0, kGlass);
    glass->opacity = 128;
    VxMaterialUpdate(glass, VX_MATU_ALL);
    vx_material *square = Material(0, kSquare);
    if (glass_first) {
        Put(Grid(1, 1), square, Translation(0, 0, -2));
        Put(Grid(1, 1), glass, Translation(0, 0, 0));
    } else {
        Put(Grid(1, 1), glass, Translation(0, 0, 0));
        Put(Grid(1, 1), square, Translation(0, 0, -2));
    }
    Render();
    const vx_uint32 c = Centre();
    EXPECT_GT(c >> 8 & 255, 0x60u) << std::hex << c;
    if (glass_first)
        EXPECT_LT(c >> 16 & 255, 0x60u) << std::hex << c;
    else
        EXPECT_GT(c >> 16 & 255, 0x60u) << std::hex << c;
}

INSTANTIATE_TEST_SUITE_P(GlassFirstOrLast, GlassOrder, ::testing::Bool());

} // namespace
} // namespace quon::test
