// The renderer's geometry against a primitive library that records what it
// is handed: projection and depth, clipping, culling, edges and points.
#include <cmath>

#include "render_fixture.h"

namespace quon::test {
namespace {

constexpr float kHalfW = RenderTest::kWidth / 2, kHalfH = RenderTest::kHeight / 2;

class Geometry : public RenderTest {};

// The engine's perspective camera maps view z = -hither to +1 and -yon to
// -1; screen depth is -32767 z / w, so nearer is smaller, and the pixel
// centre of the view's middle is at (width / 2 + 0.5, height / 2 + 0.5).
TEST_F(Geometry, DepthAndPixelsFollowTheCameraConventions)
{
    vx_actor *camera = VxActorAllocate(VX_ACTOR_CAMERA, nullptr);
    auto *cam = static_cast<vx_camera *>(camera->type_data);
    cam->field_of_view = 16384; // 90 degrees
    cam->hither_z = 1.0f;
    cam->yon_z = 100.0f;
    vx_matrix4 m;
    ASSERT_EQ(VxCameraToScreenMatrix4(&m, camera), static_cast<vx_token>(VXT_PERSPECTIVE));
    ASSERT_EQ(PartSetP(VXT_MATRIX, 0, VXT_VIEW_TO_SCREEN_M4_F, &m), VXE_OK);
    ASSERT_EQ(PartSetT(VXT_MATRIX, 0, VXT_VIEW_TO_SCREEN_HINT_T, VXT_PERSPECTIVE), VXE_OK);

    // Facing the camera (counter-clockwise seen from it).
    auto t = Triangle(Vertex(0, 0, -1.001f), Vertex(2, 0, -2), Vertex(0, 99.9f, -99.9f));
    ASSERT_EQ(Draw(t), VXE_OK);
    auto prims = Recorded();
    ASSERT_EQ(prims.size(), 1u);
    const vx_prim_vertex *v = prims[0].v;
    auto depth = [](float zv) { // the camera's z / w at view depth zv, times -32767
        const float h = -1.0f, y = -100.0f;
        float z = zv * (y + h) / (y - h) - 2 * h * y / (y - h);
        return -32767.0f * z / -zv;
    };
    EXPECT_NEAR(v[0].z, depth(-1.001f), 0.5f);
    EXPECT_LT(v[0].z, -32700.0f) << "at the hither plane: nearest";
    EXPECT_NEAR(v[1].z, depth(-2.0f), 0.5f);
    EXPECT_GT(v[2].z, 32700.0f) << "at the yon plane: farthest";
    EXPECT_LT(v[0].z, v[1].z);

    EXPECT_FLOAT_EQ(v[0].x, kHalfW + 0.5f);
    EXPECT_FLOAT_EQ(v[0].y, kHalfH + 0.5f);
    EXPECT_NEAR(v[1].x, 2 * kHalfW + 0.5f, 1e-3f) << "x = w: the right edge";
    EXPECT_NEAR(v[2].y, 0.5f, 1e-3f) << "y = w: the top edge";
    EXPECT_NEAR(v[1].q, 0.5f, 1e-6f) << "1 / w";
}

} // namespace
} // namespace quon::test
