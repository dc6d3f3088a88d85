// Whole scenes drawn through the engine's own calls (renderer started with
// VxRendererBegin on a memory pixelmap, models prepared by registering
// them, VxZbSceneRender and VxZsSceneRender) by the software renderer and
// its primitive library, compared with reference pictures.
#include <cmath>
#include <string>

#include "prim_fixture.h"
#include "render_fixture.h"

namespace quon::test {
namespace {

constexpr int kW = 96, kH = 72;

vx_matrix34 Translation(float x, float y, float z)
{
    vx_matrix34 m;
    VxMatrix34Translate(&m, x, y, z);
    return m;
}

// A rotation about an axis by degrees, then a move.
vx_matrix34 Placed(float degrees, vx_vector3 axis, vx_vector3 at)
{
    vx_matrix34 m;
    float l = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    axis = {axis.x / l, axis.y / l, axis.z / l};
    VxMatrix34Rotate(&m, VxAngleFromUnits(degrees / 360.0 * 65536.0), &axis);
    VxMatrix34PostTranslate(&m, at.x, at.y, at.z);
    return m;
}

class Golden : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(VxV1dbBegin(), VXE_OK); }
    void TearDown() override
    {
        VxRendererEnd();
        if (tables)
            VxTableRemove(tables->shade);
        tables.reset(); // before the engine it lives in ends
        VxV1dbEnd();
    }

    // Buffers with the view's centre at their origin, the renderer, and a
    // camera at (0, 0, 6) looking down -z with a 60 degree view.
    void Start(vx_uint8 type = VX_PMT_RGB_565)
    {
        colour = VxPixelmapAllocate(type, kW, kH, nullptr, 0);
        depth = VxPixelmapAllocate(VX_PMT_DEPTH_16, kW, kH, nullptr, 0);
        ASSERT_TRUE(colour && depth);
        colour->origin_x = kW / 2;
        colour->origin_y = kH / 2;
        if (type == VX_PMT_INDEX_8) {
            tables = std::make_unique<IndexedTables>();
            colour->palette = tables->palette;
            VxTableAdd(tables->shade);
        }
        ASSERT_EQ(VxRendererBegin(colour, nullptr), VXE_OK);
        world = VxActorAllocate(VX_ACTOR_NONE, nullptr);
        camera = VxActorAdd(world, VxActorAllocate(VX_ACTOR_CAMERA, nullptr));
        auto *cam = static_cast<vx_camera *>(camera->type_data);
        cam->field_of_view = 10923;
        cam->hither_z = 1.0f;
        cam->yon_z = 50.0f;
        cam->aspect = static_cast<float>(kW) / kH;
        Look({0, 0, 6}, {0, 0, 0});
    }

    void Look(vx_vector3 eye, vx_vector3 at)
    {
        camera->t.type = VX_TRANSFORM_LOOK_UP;
        camera->t.t.look_up.look = {at.x - eye.x, at.y - eye.y, at.z - eye.z};
        camera->t.t.look_up.up = {0, 1, 0};
        camera->t.t.look_up.t = eye;
    }

    // An n x n grid on z = 0 from -s to s, facing +z, texture 0..uv.
    vx_model *Grid(int n, float s, float uv = 1.0f)
    {
        vx_model *m = VxModelAllocate(nullptr, (n + 1) * (n + 1), 2 * n * n);
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x) {
                vx_vertex &v = m->vertices[y * (n + 1) + x];
                v.p = {-s + 2 * s * x / n, -s + 2 * s * y / n, 0};
                v.map = {uv * x / n, uv * y / n};
                v.red = v.green = v.blue = 255;
            }
        for (int y = 0, f = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const vx_uint16 a = static_cast<vx_uint16>(y * (n + 1) + x), b = a + 1,
                                c = static_cast<vx_uint16>(a + n + 1), d = c + 1;
                m->faces[f].vertices[0] = a, m->faces[f].vertices[1] = b, m->faces[f].vertices[2] = d;
                m->faces[f++].flags = VX_FACEF_HIDE_EDGE_2;
                m->faces[f].vertices[0] = a, m->faces[f].vertices[1] = d, m->faces[f].vertices[2] = c;
                m->faces[f++].flags = VX_FACEF_HIDE_EDGE_0;
            }
        for (int f = 0; f < m->nfaces; ++f)
            m->faces[f].smoothing = 1;
        return VxModelAdd(m);
    }

    // A cube of side 2, each side its own smoothing group; without the
    // sides listed in open (+z first: 0 +z, 1 -z, 2 +x, 3 -x, 4 +y, 5 -y).
    vx_model *Cube(unsigned open = 0)
    {
        static const float corners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                            {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
        static const int sides[6][4] = {{4, 5, 6, 7}, {1, 0, 3, 2}, {5, 1, 2, 6},
                                        {0, 4, 7, 3}, {7, 6, 2, 3}, {0, 1, 5, 4}};
        int nsides = 0;
        for (int s = 0; s < 6; ++s)
            nsides += !(open & (1u << s));
        vx_model *m = VxModelAllocate(nullptr, 24, 2 * nsides);
        for (int s = 0, f = 0; s < 6; ++s) {
            for (int k = 0; k < 4; ++k) {
                vx_vertex &v = m->vertices[s * 4 + k];
                v.p = {corners[sides[s][k]][0], corners[sides[s][k]][1], corners[sides[s][k]][2]};
                v.map = {k == 1 || k == 2 ? 1.0f : 0.0f, k >= 2 ? 1.0f : 0.0f};
                v.red = v.green = v.blue = 255;
            }
            if (open & (1u << s))
                continue;
            const vx_uint16 a = static_cast<vx_uint16>(s * 4);
            const vx_uint16 quad[2][3] = {{a, static_cast<vx_uint16>(a + 1), static_cast<vx_uint16>(a + 2)},
                                          {a, static_cast<vx_uint16>(a + 2), static_cast<vx_uint16>(a + 3)}};
            for (int t = 0; t < 2; ++t, ++f) {
                for (int k = 0; k < 3; ++k)
                    m->faces[f].vertices[k] = quad[t][k];
                m->faces[f].smoothing = static_cast<vx_uint16>(1u << s);
                m->faces[f].flags = t == 0 ? VX_FACEF_HIDE_EDGE_2 : VX_FACEF_HIDE_EDGE_0;
            }
        }
        return VxModelAdd(m);
    }

    vx_material *Material(vx_uint32 flags, vx_uint32 rgb = 0xFFFFFF, vx_pixelmap *map = nullptr)
    {
        vx_material *m = VxMaterialAllocate(nullptr);
        m->flags = flags;
        m->colour = rgb;
        m->ka = 0.2f;
        m->kd = 0.8f;
        m->colour_map = map;
        if (tables) {
            m->index_shade = tables->shade;
            m->index_base = 0;
            m->index_range = 63;
        }
        return VxMaterialAdd(m);
    }

    vx_actor *Put(vx_model *model, vx_material *material, const vx_matrix34 &at, vx_uint8 style = VX_RSTYLE_DEFAULT)
    {
        vx_actor *a = VxActorAdd(world, VxActorAllocate(VX_ACTOR_MODEL, nullptr));
        a->model = model;
        a->material = material;
        a->render_style = style;
        a->t.type = VX_TRANSFORM_MATRIX34;
        a->t.t.mat = at;
        return a;
    }

    vx_light *Light(vx_uint8 type, const vx_matrix34 &at, vx_uint32 rgb = 0xFFFFFF)
    {
        vx_actor *a = VxActorAdd(world, VxActorAllocate(VX_ACTOR_LIGHT, nullptr));
        auto *l = static_cast<vx_light *>(a->type_data);
        l->type = type;
        l->colour = rgb;
        a->t.type = VX_TRANSFORM_MATRIX34;
        a->t.t.mat = at;
        VxLightEnable(a);
        return l;
    }

    // A map registered as the engine's maps are.
    vx_pixelmap *Map(vx_uint8 type, int size = 16) // cells of 8 texels
    {
        vx_pixelmap *pm = CheckerMap(type, size, size);
        return VxMapAdd(pm);
    }

    // A dark blue background in the buffer's own pixel form.
    void Clear()
    {
        const vx_uint32 r = 0x20, g = 0x20, b = 0x40;
        vx_uint32 pixel = r << 16 | g << 8 | b;
        if (colour->type == VX_PMT_INDEX_8)
            pixel = tables->Nearest(pixel);
        else if (colour->type == VX_PMT_RGB_555)
            pixel = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
        else if (colour->type == VX_PMT_RGB_565)
            pixel = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
        VxPixelmapFill(colour, pixel);
        VxPixelmapFill(depth, 0xFFFF);
    }

    void Render()
    {
        Clear();
        VxZbSceneRender(world, camera, colour, depth);
    }

    vx_pixelmap *colour = nullptr, *depth = nullptr;
    vx_actor *world = nullptr, *camera = nullptr;
    std::unique_ptr<IndexedTables> tables;
    DiagCapture diag;
};

// A floor seen from above at a slant, lit by one light of each kind.
class Lights : public Golden, public ::testing::WithParamInterface<vx_uint8> {};

TEST_P(Lights, LightTheFloor)
{
    Start();
    Look({0, 4, 5}, {0, 0, 0});
    Put(Grid(12, 4), Material(VX_MATF_LIGHT | VX_MATF_SMOOTH, 0xE0E0FF), Placed(-90, {1, 0, 0}, {0, 0, 0}));
    vx_light *l = Light(GetParam(), Placed(-60, {1, 0, 0}, {0.5f, 2, 1}), 0xC0A070);
    l->attenuation_c = 0.5f;
    l->attenuation_l = 0.5f;
    l->cone_outer = 4096; // 22.5 degrees
    l->cone_inner = 2048;
    Render();
    EXPECT_TRUE(diag.failures.empty());
    const char *names[] = {"point", "direct", "spot"};
    ExpectReference(colour, std::string("render_light_") + names[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Lights, ::testing::Values(VX_LIGHT_POINT, VX_LIGHT_DIRECT, VX_LIGHT_SPOT));

// A cube open towards the viewer: one-sided shows the far inside walls
// only from their fronts, two-sided lights the insides from their side,
// always-visible draws both sides lit as the front.
TEST_F(Golden, CullModes)
{
    Start();
    vx_model *box = Cube(1u << 0);
    struct Case {
        vx_uint32 flags;
        float x;
    } cases[] = {{0, -2.6f}, {VX_MATF_TWO_SIDED, 0.0f}, {VX_MATF_ALWAYS_VISIBLE, 2.6f}};
    for (const Case &c : cases)
        Put(box, Material(VX_MATF_LIGHT | VX_MATF_SMOOTH | c.flags, 0xC0FFC0),
            Placed(35, {1, 1, 0}, {c.x, 0, -1}));
    Light(VX_LIGHT_DIRECT, Placed(20, {0, 1, 0}, {0, 0, 0}));
    Render();
    ExpectReference(colour, "render_cull");
}

// Maps: wrap, clamp and mirror across, nearest and bilinear down; the map
// runs -0.5 .. 1.5 over each square.
TEST_F(Golden, MapWrapModesAndFilters)
{
    Start();
    vx_pixelmap *map = Map(VX_PMT_RGB_888, 32);
    vx_model *square = Grid(1, 1, 2.0f);
    vx_matrix23 shift{{{1, 0}, {0, 1}, {-0.5f, -0.5f}}};
    const vx_uint32 modes[] = {0, VX_MATM_WIDTH_CLAMP | VX_MATM_HEIGHT_CLAMP,
                               VX_MATM_WIDTH_MIRROR | VX_MATM_HEIGHT_MIRROR};
    for (int filter = 0; filter < 2; ++filter)
        for (int i = 0; i < 3; ++i) {
            vx_material *m = VxMaterialAllocate(nullptr);
            m->flags = VX_MATF_PERSPECTIVE | (filter ? VX_MATF_MAP_INTERPOLATION : 0);
            m->colour_map = map;
            m->mode = modes[i];
            m->map_transform = shift;
            Put(square, VxMaterialAdd(m), Translation(-2.3f + 2.3f * i, filter ? -1.1f : 1.1f, 0));
        }
    Render();
    ExpectReference(colour, "render_map_modes");
}

// Decal lets the surface show through transparent texels; modulate lights
// the map; without either the map is drawn as it is.
TEST_F(Golden, DecalAndModulate)
{
    Start();
    vx_pixelmap *map = Map(VX_PMT_INDEX_8);
    vx_model *square = Grid(4, 1);
    Put(square, Material(VX_MATF_DECAL | VX_MATF_PERSPECTIVE, 0xFF2020, map), Translation(-2.3f, 0, 0));
    Put(square, Material(VX_MATF_LIGHT | VX_MATF_SMOOTH | VX_MATF_PERSPECTIVE, 0xFFFFFF, map),
        Translation(0, 0, 0));
    Put(square, Material(VX_MATF_PERSPECTIVE, 0xFFFFFF, map), Translation(2.3f, 0, 0));
    Light(VX_LIGHT_POINT, Translation(1.5f, 1, 1.5f))->attenuation_l = 0.3f;
    Render();
    ExpectReference(colour, "render_decal_modulate");
}

// A half-opaque square over an opaque one; a depth-fogged floor.
TEST_F(Golden, BlendAndFog)
{
    Start();
    vx_model *square = Grid(1, 1);
    Put(square, Material(0, 0x2040FF), Placed(20, {0, 0, 1}, {-1.6f, 0.4f, -1}));
    vx_material *glass = Material(0, 0xFFFF40);
    glass->opacity = 128;
    VxMaterialUpdate(glass, VX_MATU_ALL);
    Put(square, glass, Translation(-1.0f, 0, 0));
    vx_material *fogged = Material(VX_MATF_FOG_LOCAL, 0x40C040);
    fogged->fog_min = 8.0f;
    fogged->fog_max = 20.0f;
    fogged->fog_colour = 0x808080;
    VxMaterialUpdate(fogged, VX_MATU_ALL);
    // From clear to mostly fog as they recede (the camera is at z = 6).
    Put(square, fogged, Translation(1.2f, 0.9f, 0));
    Put(square, fogged, Translation(3.8f, -1.5f, -7));
    Put(square, fogged, Translation(10.0f, -3.0f, -16));
    Render();
    ExpectReference(colour, "render_blend_fog");
}

// A clip plane through the middle of a turned cube keeps the side its
// plane faces.
TEST_F(Golden, ClipPlane)
{
    Start();
    Put(Cube(), Material(VX_MATF_LIGHT | VX_MATF_SMOOTH | VX_MATF_TWO_SIDED, 0xFFC080),
        Placed(30, {1, 1, 0}, {0, 0, 0}));
    Light(VX_LIGHT_DIRECT, Placed(30, {0, 1, 0}, {0, 0, 0}));
    vx_actor *plane = VxActorAdd(world, VxActorAllocate(VX_ACTOR_CLIP_PLANE, nullptr));
    *static_cast<vx_plane *>(plane->type_data) = {{1, 0.3f, 0, 0}};
    VxClipPlaneEnable(plane);
    Render();
    ExpectReference(colour, "render_clip_plane");
}

// The render styles: points, edges (hidden diagonals left out), and the
// bounding box as points, edges and faces.
TEST_F(Golden, RenderStyles)
{
    Start();
    vx_model *cube = Cube();
    vx_material *m = Material(VX_MATF_LIGHT | VX_MATF_SMOOTH, 0xFFFFFF);
    const vx_uint8 styles[] = {VX_RSTYLE_POINTS, VX_RSTYLE_EDGES, VX_RSTYLE_BOUNDING_POINTS,
                               VX_RSTYLE_BOUNDING_EDGES, VX_RSTYLE_BOUNDING_FACES};
    for (int i = 0; i < 5; ++i)
        Put(cube, m, Placed(25, {1, 1, 0}, {-3.6f + 1.8f * i, i % 2 ? -1.0f : 1.0f, -1}), styles[i]);
    Light(VX_LIGHT_DIRECT, Placed(20, {0, 1, 0}, {0, 0, 0}));
    Render();
    ExpectReference(colour, "render_styles");
}

// One scene into every output type.
class Outputs : public Golden, public ::testing::WithParamInterface<vx_uint8> {};

TEST_P(Outputs, TexturedLitScene)
{
    Start(GetParam());
    vx_pixelmap *map = Map(VX_PMT_RGB_888);
    Put(Cube(), Material(VX_MATF_LIGHT | VX_MATF_SMOOTH | VX_MATF_PERSPECTIVE, 0xFFFFFF, map),
        Placed(30, {1, 1, 0.3f}, {-1.2f, 0, 0}));
    vx_material *orange = Material(VX_MATF_LIGHT | VX_MATF_SMOOTH, 0xFF8040);
    if (tables) { // untextured: the palette's orange ramp
        orange->index_base = 16;
        orange->index_range = 31;
        VxMaterialUpdate(orange, VX_MATU_ALL);
    }
    Put(Grid(6, 1.2f), orange, Placed(-30, {0, 1, 0}, {1.6f, 0, 0}));
    Light(VX_LIGHT_POINT, Translation(0, 2, 3))->attenuation_l = 0.1f;
    Render();
    const char *names[] = {"", "", "", "index8", "rgb555", "rgb565", "rgb888", "rgbx888"};
    ExpectReference(colour, std::string("render_output_") + names[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(Types, Outputs,
                         ::testing::Values(VX_PMT_INDEX_8, VX_PMT_RGB_555, VX_PMT_RGB_565, VX_PMT_RGB_888,
                                           VX_PMT_RGBX_888));

// Bucket-sorted scenes draw without a depth buffer, farthest first: with
// the default order table, and with a primary table whose buckets take in
// another table by its sort depth.
class BucketScenes : public Golden {
protected:
    void StartBuckets()
    {
        Start();
        ASSERT_EQ(VxZsBegin(VX_PMT_RGB_565, heap, sizeof heap), VXE_OK);
        square = Grid(1, 1);
    }
    void RenderBuckets()
    {
        Clear();
        VxPixelmapFill(depth, 0); // must stay unread
        VxZsSceneRender(world, camera, colour);
    }
    alignas(16) static inline char heap[256 * 1024];
    vx_model *square = nullptr;
};

TEST_F(BucketScenes, DefaultOrderTable)
{
    StartBuckets();
    // Added nearest first: only sorting puts the far ones behind.
    Put(square, Material(0, 0xFF4040), Translation(0.8f, 0.4f, 0));
    Put(square, Material(0, 0x40FF40), Placed(10, {0, 0, 1}, {0, 0, -2}));
    Put(square, Material(0, 0x4040FF), Placed(-10, {0, 0, 1}, {-0.8f, -0.4f, -4}));
    RenderBuckets();
    ExpectReference(colour, "render_buckets_default");
}

TEST_F(BucketScenes, PrimaryOrderTable)
{
    StartBuckets();
    vx_order_table *primary = VxOrderTableAllocate(16, VX_OTF_RANGE_EACH_MODEL, VX_OT_Z_AVERAGE);
    vx_order_table *own = VxOrderTableAllocate(4, VX_OTF_SORT_CENTRE | VX_OTF_RANGE_EACH_MODEL, VX_OT_Z_AVERAGE);
    VxPrimaryOrderTableSet(primary);
    // A tilted square crossing the other, which is sorted as a whole by its
    // own table's centre: the tilted one's near half covers it, the far
    // half is covered.
    vx_actor *group = VxActorAdd(world, VxActorAllocate(VX_ACTOR_NONE, nullptr));
    VxActorOrderTableSet(group, primary);
    vx_actor *tilted = Put(Grid(8, 1.5f), Material(0, 0xFFC040), Placed(50, {0, 1, 0}, {0, 0, -2}));
    VxActorRemove(tilted);
    VxActorAdd(group, tilted);
    vx_actor *flat = Put(square, Material(0, 0x4080FF), Translation(-0.4f, 0.3f, -2));
    VxActorOrderTableSet(flat, own);
    RenderBuckets();
    ExpectReference(colour, "render_buckets_primary");
}

} // namespace
} // namespace quon::test
