// Fog at its ends: none at the near distance, nothing but the fog colour
// beyond the far one.
#include "prim_fixture.h"

namespace quon::test {
namespace {

class FogTest : public ::testing::TestWithParam<const char *> {
protected:
    DriverSession session;
};

constexpr int kW = 16, kH = 16;
constexpr vx_uint32 kFogColour = 0x30A0E0;

// A square covering the target at distance w, in a surface colour of no
// channel equal to the fog's.
void DrawSquare(PrimLibrary &lib, Target &t, float w, bool fog)
{
    vx_prim_state s{};
    s.flags = VX_PRIMF_SMOOTH | (fog ? VX_PRIMF_FOG : 0);
    s.fog_min = 3;
    s.fog_max = 20;
    s.fog_colour = kFogColour;
    const float q = 1 / w;
    const std::vector<vx_prim_vertex> v = {
        Screen(0, 0, 0, q, 0, 0, 0.9f, 0.2f, 0.5f), Screen(kW, 0, 0, q, 0, 0, 0.9f, 0.2f, 0.5f),
        Screen(kW, kH, 0, q, 0, 0, 0.9f, 0.2f, 0.5f), Screen(0, kH, 0, q, 0, 0, 0.9f, 0.2f, 0.5f)};
    DrawTriangles(lib, t, s, v, {0, 1, 2, 0, 2, 3});
}

TEST_P(FogTest, NoneAtTheNearDistanceAndAllBeyondTheFar)
{
    PrimLibrary lib(GetParam());
    Target plain(VX_PMT_RGBX_888, kW, kH, false), near(VX_PMT_RGBX_888, kW, kH, false),
        far(VX_PMT_RGBX_888, kW, kH, false), farther(VX_PMT_RGBX_888, kW, kH, false);
    DrawSquare(lib, plain, 3, false);
    DrawSquare(lib, near, 3, true);
    DrawSquare(lib, far, 20, true);
    DrawSquare(lib, farther, 200, true);
    ASSERT_NE(plain.Pixel(8, 8) & 0xFFFFFF, 0u) << "the square was drawn";
    EXPECT_TRUE(SamePixels(plain.colour, near.colour));
    for (Target *t : {&far, &farther})
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++)
                ASSERT_EQ(t->Pixel(x, y) & 0xFFFFFF, kFogColour) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Images, FogTest, ::testing::Values("softprmf", "mmx_prmf"));

} // namespace
} // namespace quon::test
