// Every pixel exactly once through the whole renderer: a floor made of a
// fan of thin triangles and of a strip, running from behind the camera
// (across hither, and across the guard band beside it) to beyond yon,
// drawn through an 8-bit blend table that adds one to what is there, so
// each pixel ends up holding how often it was drawn.
#include <cmath>
#include <string>
#include <vector>

#include "scene_fixture.h"

namespace quon::test {
namespace {

constexpr int kW = 160, kH = 120;

enum class Mesh { kFan, kStrip };

struct Case {
    const char *name;
    Mesh mesh;
    vx_uint32 flags;
    bool mixed_windings; // every other face turned round
    bool from_below;     // the camera under the floor
};

const Case kCases[] = {
    {"fan_one_sided", Mesh::kFan, 0, false, false},
    {"strip_one_sided", Mesh::kStrip, 0, false, false},
    {"fan_two_sided_from_below", Mesh::kFan, VX_MATF_TWO_SIDED, false, true},
    {"strip_two_sided", Mesh::kStrip, VX_MATF_TWO_SIDED, true, false},
    {"fan_always_visible", Mesh::kFan, VX_MATF_ALWAYS_VISIBLE, true, false},
    {"strip_always_visible_from_below", Mesh::kStrip, VX_MATF_ALWAYS_VISIBLE, true, true},
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// The floor y = 0 round (0, 0, -0.7), in front of the camera at the
// origin, reaching far behind it and far past yon (1.5) on every side.
constexpr float kCentreZ = -0.7f, kReach = 60.0f;

void SetFace(vx_face &f, vx_uint16 a, vx_uint16 b, vx_uint16 c, bool turned)
{
    f.vertices[0] = a;
    f.vertices[1] = turned ? c : b;
    f.vertices[2] = turned ? b : c;
    f.smoothing = 1;
}

// Faces wound to face up (+y) unless turned.
vx_model *Fan(int spokes, bool mixed)
{
    vx_model *m = VxModelAllocate(nullptr, spokes + 1, spokes);
    m->vertices[0].p = {0, 0, kCentreZ};
    for (int i = 0; i < spokes; ++i) {
        // Off the axes, so no spoke lies along a row or a column.
        const double a = 2 * M_PI * (i + 0.37) / spokes;
        m->vertices[i + 1].p = {static_cast<float>(kReach * std::cos(a)), 0,
                                static_cast<float>(kCentreZ + kReach * std::sin(a))};
    }
    for (int i = 0; i < spokes; ++i)
        SetFace(m->faces[i], 0, static_cast<vx_uint16>((i + 1) % spokes + 1), static_cast<vx_uint16>(i + 1),
                mixed && i % 2);
    return VxModelAdd(m);
}

// A strip of n quads across the view, each from far behind the camera to
// far past yon: columns 0.01 apart in the middle, ever further apart
// outwards, the outermost 67 out.
vx_model *Strip(int n, bool mixed)
{
    vx_model *m = VxModelAllocate(nullptr, 2 * (n + 1), 2 * n);
    for (int k = 0; k <= n; ++k) {
        const double s = 0.03;
        const auto x = static_cast<float>(0.01 * std::sinh((k - n / 2) * s) / s);
        m->vertices[2 * k].p = {x, 0, kCentreZ + kReach};
        m->vertices[2 * k + 1].p = {x, 0, kCentreZ - kReach};
    }
    for (int k = 0, f = 0; k < n; ++k) {
        const auto a = static_cast<vx_uint16>(2 * k), b = static_cast<vx_uint16>(a + 1),
                   c = static_cast<vx_uint16>(a + 2), d = static_cast<vx_uint16>(a + 3);
        // Either diagonal, in turn.
        if (k % 2) {
            SetFace(m->faces[f], a, c, b, mixed && f % 2), ++f;
            SetFace(m->faces[f], b, c, d, mixed && f % 2), ++f;
        } else {
            SetFace(m->faces[f], a, d, b, mixed && f % 2), ++f;
            SetFace(m->faces[f], a, c, d, mixed && f % 2), ++f;
        }
    }
    return VxModelAdd(m);
}

class EngineCoverage : public SceneTest, public ::testing::WithParamInterface<Case> {
protected:
    // A blend table whose every row adds one to the destination.
    void CountingTable()
    {
        counting = VxPixelmapAllocate(VX_PMT_INDEX_8, 256, 256, nullptr, 0);
        ASSERT_NE(counting, nullptr);
        for (int src = 0; src < 256; ++src)
            for (int dst = 0; dst < 256; ++dst)
                VxPixelmapPixelSet(counting, dst, src, static_cast<vx_uint32>(dst < 255 ? dst + 1 : 255));
        VxTableAdd(counting);
    }

    // Blended through the table, with neither depth test nor depth write,
    // so a pixel drawn twice cannot hide.
    vx_material *CountingMaterial(vx_uint32 flags)
    {
        vx_material *m = VxMaterialAllocate(nullptr);
        m->flags = flags;
        m->opacity = 128;
        m->index_blend = counting;
        extra[0].t = VXT_DEPTH_TEST_T;
        extra[0].v.t = VXT_ALWAYS;
        extra[1].t = VXT_DEPTH_WRITE_B;
        extra[1].v.b = 0;
        m->extra_primitive = extra;
        return VxMaterialAdd(m);
    }

    void TearDown() override
    {
        if (counting) {
            VxTableRemove(counting);
            VxPixelmapFree(counting);
        }
        SceneTest::TearDown();
    }

    vx_pixelmap *counting = nullptr;
    vx_token_value extra[3] = {};
};

TEST_P(EngineCoverage, FloorAcrossHitherAndGuardBandDrawsEachPixelOnce)
{
    const Case &c = GetParam();
    Start(VX_PMT_INDEX_8, kW, kH);
    CountingTable();
    auto *cam = static_cast<vx_camera *>(camera->type_data);
    cam->hither_z = 0.2f;
    cam->yon_z = 1.5f;
    // Just above (or below) the floor, looking down 20 degrees and leaning,
    // so hither and yon cut it along slanted lines on the screen and the
    // triangles by hither reach far past the guard band sideways.
    const float eye_y = c.from_below ? -0.15f : 0.15f;
    Look({0, eye_y, 0}, {0, eye_y * (1 - 0.364f / 0.15f), -1});
    camera->t.t.look_up.up = {0.26f, 0.97f, 0};
    vx_model *floor = c.mesh == Mesh::kFan ? Fan(1000, c.mixed_windings) : Strip(400, c.mixed_windings);
    Put(floor, CountingMaterial(c.flags), Translation(0, 0, 0));
    VxPixelmapFill(colour, 0);
    VxPixelmapFill(depth, 0xFFFF);
    VxZbSceneRender(world, camera, colour, depth);
    EXPECT_TRUE(diag.failures.empty());

    std::vector<int> n(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            n[y * kW + x] = static_cast<int>(Pixel(x, y));
    auto at = [&](int x, int y) { return x < 0 || y < 0 || x >= kW || y >= kH ? 0 : n[y * kW + x]; };
    int drawn = 0, twice = 0, holes = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            drawn += at(x, y) > 0;
            twice += at(x, y) > 1;
            // What is drawn is convex, so a pixel left out between two
            // drawn ones in a row or a column is a hole.
            holes += at(x, y) == 0 && ((at(x - 1, y) && at(x + 1, y)) || (at(x, y - 1) && at(x, y + 1)));
        }
    EXPECT_GT(drawn, kW * kH / 4) << "the floor is in view";
    EXPECT_LT(drawn, kW * kH * 9 / 10) << "hither and yon cut it in view";
    EXPECT_EQ(twice, 0) << "pixels drawn more than once";
    EXPECT_EQ(holes, 0) << "pixels left out";
}

INSTANTIATE_TEST_SUITE_P(Floors, EngineCoverage, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quon::test
