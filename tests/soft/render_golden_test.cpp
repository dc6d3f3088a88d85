// Whole scenes drawn through the engine's own calls (renderer started with
// VxRendererBegin on a memory pixelmap, models prepared by registering
// them, VxZbSceneRender and VxZsSceneRender) by the software renderer and
// its primitive library, compared with reference pictures.
#include <string>

#include "scene_fixture.h"

namespace quon::test {
namespace {

using Golden = SceneTest;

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
    // Added first, so drawn after the square behind it (the walk meets the
    // last one added first).
    vx_material *glass = Material(0, 0xFFFF40);
    glass->opacity = 128;
    VxMaterialUpdate(glass, VX_MATU_ALL);
    Put(square, glass, Translation(-1.0f, 0, 0));
    Put(square, Material(0, 0x2040FF), Placed(20, {0, 0, 1}, {-1.6f, 0.4f, -1}));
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
