// What each state draws, against reference pictures.
#include "prim_fixture.h"

namespace quon::test {
namespace {

class FeatureTest : public ::testing::Test {
protected:
    DriverSession session;
};

TEST_F(FeatureTest, PerspectiveFloor)
{
    PrimLibrary lib("softprmf");
    ASSERT_NE(lib.lib, nullptr);
    Target t(VX_PMT_RGB_565, 256, 192, true, 0);
    vx_pixelmap *map = CheckerMap(VX_PMT_RGB_888);
    vx_prim_texture *tex = nullptr;
    ASSERT_EQ(lib->textureNew(lib.lib, &tex, map), VXE_OK);
    vx_prim_state s{};
    s.flags = VX_PRIMF_SMOOTH | VX_PRIMF_MODULATE | VX_PRIMF_PERSPECTIVE | VX_PRIMF_BILINEAR | VX_PRIMF_DEPTH_TEST |
              VX_PRIMF_DEPTH_WRITE;
    s.texture = tex;
    s.opacity = 255;
    std::vector<vx_prim_vertex> v = {
        Project(-4, -1, -2, 0, 0, 256, 192, 1, 1, 1), Project(4, -1, -2, 2, 0, 256, 192, 1, 0.5f, 0.5f),
        Project(4, -1, -30, 2, 8, 256, 192, 0.2f, 0.2f, 1), Project(-4, -1, -30, 0, 8, 256, 192, 0.5f, 1, 0.5f)};
    DrawTriangles(lib, t, s, v, {0, 1, 2, 0, 2, 3});
    ExpectReference(t.colour, "perspective_floor");
    lib->textureFree(lib.lib, tex);
    VxPixelmapFree(map);
}

} // namespace
} // namespace quon::test
