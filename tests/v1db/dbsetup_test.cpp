// Starting and ending the scene database; the default model and material.
#include <cstring>

#include "v1db/v1db_fixture.h"

namespace quon::test {
namespace {

using DbSetup = V1dbTest;

// A database is already running when the body starts, so this begin is a second one. It has to be
// turned away before it builds anything: comparing the two default pointers would show a begin
// that made new defaults over the old ones.
TEST_F(DbSetup, BeginWhileActiveIsRefusedAndChangesNothing)
{
    vx_model *model = v1db.default_model;
    vx_material *material = v1db.default_material;
    EXPECT_EQ(VxV1dbBegin(), static_cast<vx_error>(VXE_ALREADY_ACTIVE));
    EXPECT_TRUE(v1db.active);
    EXPECT_EQ(v1db.default_model, model);
    EXPECT_EQ(v1db.default_material, material);
}

TEST_F(DbSetup, EndClearsTheStateAndADatabaseStartsAgain)
{
    VxModelAdd(VxModelAllocate("kept", 0, 0));
    // Enabling a light is what allocates the slots array. Without this line the check that End
    // leaves slots null would pass without testing anything, because the pointer starts out null.
    VxLightEnable(VxActorAllocate(VX_ACTOR_LIGHT, nullptr));
    EXPECT_EQ(VxV1dbEnd(), VXE_OK);
    EXPECT_FALSE(v1db.active);
    EXPECT_EQ(v1db.res, nullptr);
    EXPECT_EQ(v1db.enabled_lights.slots, nullptr);

    DiagCapture again; // the engine's end dropped the handler
    ASSERT_EQ(VxV1dbBegin(), VXE_OK);
    // The count is 0 although the default model exists again, so the default is not one of the
    // registered models that VxModelCount and VxModelFind see.
    EXPECT_EQ(VxModelCount(nullptr), 0u);
    EXPECT_EQ(VxModelFind("kept"), nullptr);
    EXPECT_EQ(v1db.enabled_lights.enabled, 0);
    EXPECT_NE(v1db.default_model, nullptr);
}

TEST_F(DbSetup, EndWithoutBeginReportsTheEngineNotActive)
{
    // The first end closes the database that was running before the body started; only the second
    // one finds nothing to end.
    EXPECT_EQ(VxV1dbEnd(), VXE_OK);
    EXPECT_EQ(VxV1dbEnd(), static_cast<vx_error>(VXE_NOT_ACTIVE));
    DiagCapture again;
    ASSERT_EQ(VxV1dbBegin(), VXE_OK); // for the fixture's end
}

TEST_F(DbSetup, RegistersItsResourceClasses)
{
    // Each row is name, class number and alignment. The 32 of PREPARED_MODEL matters elsewhere:
    // PreparedBlockHoldsEveryAreaAlignedInsideIt in prepmesh_test.cpp expects the block's address
    // to divide by 32.
    struct {
        const char *name;
        vx_uint32 number;
        vx_int32 alignment;
    } const classes[] = {
        {"VERTICES", 4, 0},        {"FACES", 5, 0},       {"MODEL", 7, 0},          {"MATERIAL", 8, 0},
        {"MATERIAL_INDEX", 9, 0},  {"ACTOR", 10, 0},      {"LIGHT", 13, 0},         {"CAMERA", 14, 0},
        {"BOUNDS", 15, 0},         {"CLIP_PLANE", 16, 0}, {"TRANSFORM", 19, 0},     {"ENABLED_ACTORS", 40, 0},
        {"PREPARED_MODEL", 42, 32}, {"ORDER_TABLE", 43, 32},
    };
    for (const auto &c : classes) {
        vx_resource_class *rc = VxResClassFind(c.name);
        // This has to be an ASSERT, since the next lines read through rc.
        ASSERT_NE(rc, nullptr) << c.name;
        EXPECT_EQ(rc->res_class, c.number) << c.name;
        EXPECT_EQ(rc->alignment, c.alignment) << c.name;
        EXPECT_EQ(rc->free_cb, nullptr) << c.name;
    }
    EXPECT_EQ(VxResClass(v1db.res), VX_RES_ANCHOR);
}

TEST_F(DbSetup, DefaultModelIsTheUnitCubeWithItsDiagonalsHidden)
{
    const vx_model *m = v1db.default_model;
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->identifier, "default_model");
    EXPECT_EQ(m->flags, VX_MODF_DATA_KEPT);
    EXPECT_EQ(VxResClass(const_cast<vx_model *>(m)), VX_RES_MODEL);
    EXPECT_TRUE(VxResIsChild(v1db.res, const_cast<vx_model *>(m)));

    // The columns are x, y, z, u and v. Corners 0 to 3 go round the z = 1 side and 4 to 7 repeat
    // them at z = -1. u follows x and v follows z, with 0 at -1 and 0.99 at 1; y has no part in
    // the mapping.
    const float p[8][5] = {
        {-1, -1, 1, 0, 0.99f},  {1, -1, 1, 0.99f, 0.99f}, {1, 1, 1, 0.99f, 0.99f}, {-1, 1, 1, 0, 0.99f},
        {-1, -1, -1, 0, 0},     {1, -1, -1, 0.99f, 0},    {1, 1, -1, 0.99f, 0},    {-1, 1, -1, 0, 0},
    };
    ASSERT_EQ(m->nvertices, 8);
    for (int i = 0; i < 8; i++) {
        const vx_vertex &v = m->vertices[i];
        EXPECT_EQ(v.p.x, p[i][0]) << i;
        EXPECT_EQ(v.p.y, p[i][1]) << i;
        EXPECT_EQ(v.p.z, p[i][2]) << i;
        EXPECT_EQ(v.map.x, p[i][3]) << i;
        EXPECT_EQ(v.map.y, p[i][4]) << i;
    }
    // The columns are three corners and the edge flags, where bit k hides the edge from corner k
    // to the next. Row 0 has flag 4, its edge 2 to 0; row 1 has flag 1, its edge 0 to 2. Both name
    // the same diagonal, so only the side's outline stays visible.
    const int f[12][4] = {
        {0, 1, 2, 4}, {0, 2, 3, 1}, {0, 4, 5, 4}, {0, 5, 1, 1}, {1, 5, 6, 4}, {1, 6, 2, 1},
        {2, 6, 7, 4}, {2, 7, 3, 1}, {3, 7, 4, 4}, {3, 4, 0, 1}, {4, 7, 6, 4}, {4, 6, 5, 1},
    };
    ASSERT_EQ(m->nfaces, 12);
    for (int i = 0; i < 12; i++) {
        const vx_face &face = m->faces[i];
        EXPECT_EQ(face.vertices[0], f[i][0]) << i;
        EXPECT_EQ(face.vertices[1], f[i][1]) << i;
        EXPECT_EQ(face.vertices[2], f[i][2]) << i;
        EXPECT_EQ(face.flags, f[i][3]) << i;
        EXPECT_EQ(face.smoothing, 1) << i;
        EXPECT_EQ(face.material, nullptr) << i;
    }
    EXPECT_EQ(m->bounds.min.x, -1);
    EXPECT_EQ(m->bounds.max.z, 1);
}

TEST_F(DbSetup, DefaultMaterialValues)
{
    const vx_material *m = v1db.default_material;
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->identifier, "default_mat");
    EXPECT_EQ(m->colour, 0xFFFFFFu);
    EXPECT_EQ(m->opacity, 255);
    EXPECT_FLOAT_EQ(m->ka, 0.1f);
    EXPECT_FLOAT_EQ(m->kd, 0.7f);
    EXPECT_EQ(m->ks, 0);
    EXPECT_EQ(m->power, 20);
    EXPECT_EQ(m->flags, static_cast<vx_uint32>(VX_MATF_LIGHT));
    vx_matrix23 identity;
    VxMatrix23Identity(&identity);
    // This compares bytes, not values, so a -0.0 where the library's identity has 0.0 would fail
    // as well.
    EXPECT_EQ(std::memcmp(&m->map_transform, &identity, sizeof identity), 0);
    EXPECT_EQ(m->index_base, 10);
    EXPECT_EQ(m->index_range, 31);
    EXPECT_EQ(m->colour_map, nullptr);
    EXPECT_EQ(m->index_shade, nullptr);
    EXPECT_EQ(m->extra_surface, nullptr);
    EXPECT_EQ(m->fog_min, 0);
    EXPECT_EQ(m->mode, 0u);
    EXPECT_EQ(m->user, nullptr);
    EXPECT_EQ(m->stored, nullptr);
}

TEST_F(DbSetup, EnabledActorTablesStartEmptyWithTheirSizesAndNames)
{
    // The table member is a reference, so the loop reads the live tables in v1db and not copies.
    struct {
        const vx_enable_table &table;
        vx_int32 max;
        vx_uint32 type;
        const char *name;
    } const tables[] = {
        {v1db.enabled_lights, 16, VX_ACTOR_LIGHT, "light"},
        {v1db.enabled_clip_planes, 6, VX_ACTOR_CLIP_PLANE, "clip plane"},
        {v1db.enabled_horizon_planes, 6, 8, "horizon plane"},
    };
    for (const auto &t : tables) {
        EXPECT_EQ(t.table.max, t.max);
        EXPECT_EQ(t.table.enabled, 0);
        EXPECT_EQ(t.table.type, t.type);
        EXPECT_STREQ(t.table.name, t.name);
        // The size is known from the start, but the array itself waits for the first actor to be
        // enabled.
        EXPECT_EQ(t.table.slots, nullptr);
    }
    EXPECT_EQ(v1db.enabled_environment, nullptr);
}

} // namespace
} // namespace quon::test
