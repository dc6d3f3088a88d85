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

namespace quon::test {
namespace {

class Clipping : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        Perspective(90.0f, 1.0f, 100.0f);
    }
};

// A triangle reaching behind the hither plane is cut there: every vertex
// handed on lies in front of it, and the cut ones on it.
TEST_F(Clipping, HitherPlaneCutsAndNothingBehindItIsProjected)
{
    auto t = Triangle(Vertex(-1, -1, -5), Vertex(1, -1, -5), Vertex(0, 3, 5));
    ASSERT_EQ(Draw(t), VXE_OK);
    auto prims = Recorded();
    ASSERT_GE(prims.size(), 1u);
    int on_plane = 0;
    for (const auto &p : prims)
        for (int j = 0; j < 3; ++j) {
            EXPECT_GT(p.v[j].q, 0.0f);
            EXPECT_GE(p.v[j].z, -32767.5f);
            on_plane += p.v[j].z < -32766.0f;
        }
    EXPECT_GE(on_plane, 2);

    Clear();
    auto behind = Triangle(Vertex(-1, -1, 5), Vertex(1, -1, 5), Vertex(0, 1, 5));
    ASSERT_EQ(Draw(behind), VXE_OK);
    EXPECT_TRUE(Recorded().empty());
}

// Wholly outside one side of the view: nothing; crossing a side only: drawn
// whole, for the rasteriser to scissor; far beyond the screen: cut at the
// guard band, which stays within what the rasteriser holds.
TEST_F(Clipping, SidesAreScissoredGuardBandIsClipped)
{
    auto left = Triangle(Vertex(-30, -1, -10), Vertex(-20, -1, -10), Vertex(-25, 1, -10));
    ASSERT_EQ(Draw(left), VXE_OK);
    EXPECT_TRUE(Recorded().empty());

    auto across = Triangle(Vertex(-15, -1, -10), Vertex(1, -1, -10), Vertex(0, 1, -10));
    ASSERT_EQ(Draw(across), VXE_OK);
    ASSERT_EQ(Recorded().size(), 1u);
    EXPECT_LT(Recorded()[0].v[0].x, 0.0f);

    Clear();
    auto huge = Triangle(Vertex(-1e6f, -1, -10), Vertex(1, -1, -10), Vertex(0, 1, -10));
    ASSERT_EQ(Draw(huge), VXE_OK);
    auto prims = Recorded();
    ASSERT_FALSE(prims.empty());
    for (const auto &p : prims)
        for (int j = 0; j < 3; ++j)
            EXPECT_GT(p.v[j].x, -10000.0f);
}

// Yon: what lies beyond is cut away.
TEST_F(Clipping, YonPlaneCuts)
{
    auto t = Triangle(Vertex(-1, -1, -50), Vertex(1, -1, -50), Vertex(0, 100, -200));
    ASSERT_EQ(Draw(t), VXE_OK);
    auto prims = Recorded();
    ASSERT_FALSE(prims.empty());
    for (const auto &p : prims)
        for (int j = 0; j < 3; ++j)
            EXPECT_LE(p.v[j].z, 32767.5f);
}

// A clip plane in screen space keeps the side where the plane's value is
// not negative: here x >= 0, the right half of the view.
TEST_F(Clipping, UserPlaneKeepsItsPositiveSide)
{
    vx_vector4 plane{1, 0, 0, 0};
    ASSERT_EQ(PartSetT(VXT_CLIP, 2, VXT_TYPE_T, VXT_PLANE), VXE_OK);
    ASSERT_EQ(PartSetP(VXT_CLIP, 2, VXT_PLANE_V4_F, &plane), VXE_OK);
    auto t = Triangle(Vertex(-4, -4, -10), Vertex(4, -4, -10), Vertex(0, 4, -10));
    ASSERT_EQ(Draw(t), VXE_OK);
    auto prims = Recorded();
    ASSERT_FALSE(prims.empty());
    for (const auto &p : prims)
        for (int j = 0; j < 3; ++j)
            EXPECT_GE(p.v[j].x, kHalfW + 0.5f - 1e-3f);

    // Switched off again: drawn whole.
    Clear();
    ASSERT_EQ(PartSetT(VXT_CLIP, 2, VXT_TYPE_T, VXT_NONE), VXE_OK);
    ASSERT_EQ(Draw(t), VXE_OK);
    ASSERT_EQ(Recorded().size(), 1u);
}

// On screen the engine vouches that the model is in view: no clipping, but
// what reaches behind the eye is still left out rather than projected.
TEST_F(Clipping, OnScreenSkipsClippingButNeverProjectsBehindTheEye)
{
    vx_vector4 plane{1, 0, 0, 0};
    ASSERT_EQ(PartSetT(VXT_CLIP, 0, VXT_TYPE_T, VXT_PLANE), VXE_OK);
    ASSERT_EQ(PartSetP(VXT_CLIP, 0, VXT_PLANE_V4_F, &plane), VXE_OK);
    auto t = Triangle(Vertex(-4, -4, -10), Vertex(4, -4, -10), Vertex(0, 4, -10));
    ASSERT_EQ(DrawOnScreen(t), VXE_OK);
    ASSERT_EQ(Recorded().size(), 1u) << "not cut by the plane";
    EXPECT_LT(Recorded()[0].v[0].x, kHalfW);

    Clear();
    auto behind = Triangle(Vertex(-1, -1, -5), Vertex(1, -1, -5), Vertex(0, 3, 5));
    ASSERT_EQ(DrawOnScreen(behind), VXE_OK);
    EXPECT_TRUE(Recorded().empty());
}

class Culling : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        Perspective(90.0f, 1.0f, 100.0f);
    }
};

// One triangle facing the eye and one facing away, by cull type.
TEST_F(Culling, ByCullType)
{
    PreparedModel::Group g;
    g.vertices = {Vertex(-2, -1, -10), Vertex(0, -1, -10), Vertex(-1, 1, -10),
                  Vertex(0, -1, -10), Vertex(2, -1, -10), Vertex(1, 1, -10)};
    g.faces = {{0, 1, 2}, {3, 5, 4}}; // the second turns away
    PreparedModel m({g});
    struct Case {
        vx_token type;
        vx_bool enabled;
        size_t drawn;
    } cases[] = {
        {VXT_ONE_SIDED, 1, 1},
        {VXT_TWO_SIDED, 1, 2},
        {VXT_NONE, 1, 2},
        {VXT_ONE_SIDED, 0, 2}, // culling switched off
    };
    for (const Case &c : cases) {
        Clear();
        ASSERT_EQ(PartSetT(VXT_CULL, 0, VXT_TYPE_T, c.type), VXE_OK);
        ASSERT_EQ(PartSetT(VXT_ENABLE, 0, VXT_CULL_B, c.enabled), VXE_OK);
        ASSERT_EQ(Draw(m), VXE_OK);
        auto prims = Recorded();
        ASSERT_EQ(prims.size(), c.drawn) << VxTokenIdentifier(c.type) << " enabled " << c.enabled;
        EXPECT_LT(prims[0].v[0].x, kHalfW) << "the front face is drawn";
    }
}

// Facing is decided in the model's space: a model turned half round shows
// its other side.
TEST_F(Culling, FollowsTheModelMatrix)
{
    auto t = Triangle(Vertex(-1, -1, 0), Vertex(1, -1, 0), Vertex(0, 1, 0));
    vx_matrix34 m{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -10}}};
    ModelToView(m);
    ASSERT_EQ(Draw(t), VXE_OK);
    EXPECT_EQ(Recorded().size(), 1u);
    Clear();
    vx_matrix34 turned{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, -10}}};
    ModelToView(turned);
    ASSERT_EQ(Draw(t), VXE_OK);
    EXPECT_TRUE(Recorded().empty());
}

class Styles : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        Perspective(90.0f, 1.0f, 100.0f);
    }
};

// A square of two triangles: edge numbers 0 are not drawn, an edge the
// two faces share is drawn once; points are the vertices, each once.
TEST_F(Styles, EdgesByNumberAndPointsOnce)
{
    PreparedModel::Group g;
    g.vertices = {Vertex(-1, -1, -10), Vertex(1, -1, -10), Vertex(1, 1, -10), Vertex(-1, 1, -10)};
    g.faces = {{0, 1, 2}, {0, 2, 3}};
    g.edges = {{1, 2, 3}, {3, 4, 5}}; // 3 is the shared diagonal
    PreparedModel m({g});
    ASSERT_EQ(Draw(m, nullptr, VXT_LINE), VXE_OK);
    auto lines = Recorded();
    EXPECT_EQ(lines.size(), 5u);
    for (const auto &p : lines)
        EXPECT_EQ(p.type, static_cast<vx_token>(VXT_LINE));

    g.edges = {{1, 2, 0}, {0, 4, 5}}; // the diagonal hidden on both faces
    PreparedModel hidden({g});
    Clear();
    ASSERT_EQ(Draw(hidden, nullptr, VXT_LINE), VXE_OK);
    EXPECT_EQ(Recorded().size(), 4u);

    Clear();
    ASSERT_EQ(Draw(m, nullptr, VXT_POINT), VXE_OK);
    auto points = Recorded();
    ASSERT_EQ(points.size(), 4u);
    for (const auto &p : points)
        EXPECT_EQ(p.type, static_cast<vx_token>(VXT_POINT));
}

// Lines crossing the hither plane are cut like faces.
TEST_F(Styles, EdgesAreClipped)
{
    auto t = Triangle(Vertex(-1, -1, -5), Vertex(1, -1, -5), Vertex(0, 3, 5));
    ASSERT_EQ(PartSetT(VXT_CULL, 0, VXT_TYPE_T, VXT_NONE), VXE_OK);
    ASSERT_EQ(Draw(t, nullptr, VXT_LINE), VXE_OK);
    auto lines = Recorded();
    ASSERT_EQ(lines.size(), 3u);
    for (const auto &p : lines)
        for (int j = 0; j < 2; ++j)
            EXPECT_GT(p.v[j].q, 0.0f);
}

// Screen bounds gather while BOUNDS_B is on, in pixels, and a default of
// the bounds part (mask 0x20) empties them.
TEST_F(Styles, ScreenBoundsAccumulateAndClear)
{
    auto query = [&](vx_vector2 *min, vx_vector2 *max) {
        vx_token_value tv[3] = {};
        tv[0].t = VXT_MIN_V2_F, tv[1].t = VXT_MAX_V2_F;
        char extra[16];
        ASSERT_EQ(R()->partQueryMany(renderer, VXT_BOUNDS, 0, tv, extra, sizeof extra, nullptr), VXE_OK);
        *min = *static_cast<vx_vector2 *>(tv[0].v.p);
        *max = *static_cast<vx_vector2 *>(tv[1].v.p);
    };
    ASSERT_EQ(PartSetT(VXT_ENABLE, 0, VXT_BOUNDS_B, 1), VXE_OK);
    ASSERT_EQ(R()->stateDefault(renderer, SOFTREND_PART_BOUNDS), VXE_OK);
    vx_vector2 min, max;
    query(&min, &max);
    EXPECT_GT(min.x, max.x) << "empty";

    auto t = Triangle(Vertex(-10, -5, -10), Vertex(0, -5, -10), Vertex(-5, 5, -10));
    ASSERT_EQ(Draw(t), VXE_OK);
    query(&min, &max);
    EXPECT_FLOAT_EQ(min.x, 0.5f);
    EXPECT_FLOAT_EQ(max.x, kHalfW + 0.5f);
    EXPECT_FLOAT_EQ(min.y, kHalfH * 0.5f + 0.5f);
    EXPECT_FLOAT_EQ(max.y, kHalfH * 1.5f + 0.5f);

    auto u = Triangle(Vertex(0, 0, -10), Vertex(5, 0, -10), Vertex(5, 5, -10));
    ASSERT_EQ(Draw(u), VXE_OK);
    query(&min, &max);
    EXPECT_FLOAT_EQ(min.x, 0.5f);
    EXPECT_FLOAT_EQ(max.x, kHalfW * 1.5f + 0.5f);

    ASSERT_EQ(R()->stateDefault(renderer, 0x20), VXE_OK);
    query(&min, &max);
    EXPECT_GT(min.x, max.x);
}

// boundsTest: wholly inside, wholly outside (by any plane, a user plane
// too), or across.
TEST_F(Styles, BoundsTest)
{
    struct Case {
        vx_bounds3 box;
        vx_token result;
    } cases[] = {
        {{{-1, -1, -11}, {1, 1, -9}}, VXT_ACCEPT},
        {{{-1, -1, 1}, {1, 1, 2}}, VXT_REJECT},        // behind the eye
        {{{20, -1, -11}, {22, 1, -9}}, VXT_REJECT},    // right of the view
        {{{-1, -1, -300}, {1, 1, -200}}, VXT_REJECT},  // beyond yon
        {{{-1, -1, -11}, {30, 1, -9}}, VXT_PARTIAL},   // across the right side
        {{{-1, -1, -11}, {1, 1, 9}}, VXT_PARTIAL},     // across the hither plane
    };
    for (const Case &c : cases) {
        vx_token r = 0;
        ASSERT_EQ(R()->boundsTest(renderer, &r, &c.box), VXE_OK);
        EXPECT_EQ(r, c.result) << c.box.min.x << " " << c.box.min.z;
    }
    vx_vector4 plane{0, 1, 0, 0}; // keeps y >= 0
    ASSERT_EQ(PartSetT(VXT_CLIP, 0, VXT_TYPE_T, VXT_PLANE), VXE_OK);
    ASSERT_EQ(PartSetP(VXT_CLIP, 0, VXT_PLANE_V4_F, &plane), VXE_OK);
    vx_token r = 0;
    vx_bounds3 below{{-1, -3, -11}, {1, -2, -9}}, across{{-1, -1, -11}, {1, 1, -9}};
    ASSERT_EQ(R()->boundsTest(renderer, &r, &below), VXE_OK);
    EXPECT_EQ(r, static_cast<vx_token>(VXT_REJECT));
    ASSERT_EQ(R()->boundsTest(renderer, &r, &across), VXE_OK);
    EXPECT_EQ(r, static_cast<vx_token>(VXT_PARTIAL));
}

} // namespace
} // namespace quon::test
