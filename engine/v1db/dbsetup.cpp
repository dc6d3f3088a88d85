// The scene database's state, start and end, default model and material.
#include <array>
#include <cstring>

#include <vexa/fw.h>
#include <vexa/v1db.h>

extern "C" {
// One instance shared by the whole database. VxV1dbBegin and VxV1dbEnd overwrite it completely, so
// nothing stored in it survives either.
vx_v1db v1db;
}

namespace {

// The length is spelled out and registration goes by size(), so a new class needs the 14 raised
// with it; too large a length would register zeroed entries.
std::array<vx_resource_class, 14> g_classes{{
    {0, "VERTICES", VX_RES_VERTICES, nullptr, 0},
    {0, "FACES", VX_RES_FACES, nullptr, 0},
    {0, "MODEL", VX_RES_MODEL, nullptr, 0},
    {0, "MATERIAL", VX_RES_MATERIAL, nullptr, 0},
    {0, "MATERIAL_INDEX", VX_RES_MATERIAL_INDEX, nullptr, 0},
    {0, "ACTOR", VX_RES_ACTOR, nullptr, 0},
    {0, "LIGHT", VX_RES_LIGHT, nullptr, 0},
    {0, "CAMERA", VX_RES_CAMERA, nullptr, 0},
    {0, "BOUNDS", VX_RES_BOUNDS, nullptr, 0},
    {0, "CLIP_PLANE", VX_RES_CLIP_PLANE, nullptr, 0},
    {0, "TRANSFORM", VX_RES_TRANSFORM, nullptr, 0},
    {0, "ENABLED_ACTORS", VX_RES_ENABLED_ACTORS, nullptr, 0},
    {0, "PREPARED_MODEL", VX_RES_PREPARED_MODEL, nullptr, 32},
    {0, "ORDER_TABLE", VX_RES_ORDER_TABLE, nullptr, 32},
}};

// The cube from (-1, -1, -1) to (1, 1, 1); the face flags hide the diagonal
// of each side.
constexpr vx_vertex kCubeVertices[8] = {
    {{-1, -1, 1}, {0, 0.99f}, 0, 0, 0, 0, {}},  {{1, -1, 1}, {0.99f, 0.99f}, 0, 0, 0, 0, {}},
    {{1, 1, 1}, {0.99f, 0.99f}, 0, 0, 0, 0, {}}, {{-1, 1, 1}, {0, 0.99f}, 0, 0, 0, 0, {}},
    {{-1, -1, -1}, {0, 0}, 0, 0, 0, 0, {}},     {{1, -1, -1}, {0.99f, 0}, 0, 0, 0, 0, {}},
    {{1, 1, -1}, {0.99f, 0}, 0, 0, 0, 0, {}},   {{-1, 1, -1}, {0, 0}, 0, 0, 0, 0, {}},
};

// Corners are indices into kCubeVertices.
struct CubeFace {
    vx_uint16 v0, v1, v2;
    vx_uint8 flags;
};

// Each pair of rows is one side, wound counter-clockwise seen from outside. The shared diagonal is
// the third edge of the first triangle (2 back to 0, flag 0x04) and the first edge of the second
// (0 to 2, flag 0x01), so reordering corners means changing the flags too.
constexpr CubeFace kCubeFaces[12] = {
    {0, 1, 2, 0x04}, {0, 2, 3, 0x01}, {0, 4, 5, 0x04}, {0, 5, 1, 0x01}, {1, 5, 6, 0x04}, {1, 6, 2, 0x01},
    {2, 6, 7, 0x04}, {2, 7, 3, 0x01}, {3, 7, 4, 0x04}, {3, 4, 0, 0x01}, {4, 7, 6, 0x04}, {4, 6, 5, 0x01},
};

vx_model *DefaultModelMake()
{
    vx_model *model = VxModelAllocate("default_model", 8, 12);
    if (model == nullptr)
        return nullptr;
    // The copy takes its size from the table, so the vertex count passed to VxModelAllocate must
    // match it.
    std::memcpy(model->vertices, kCubeVertices, sizeof kCubeVertices);
    for (int i = 0; i < 12; i++) {
        vx_face &f = model->faces[i];
        f.vertices[0] = kCubeFaces[i].v0;
        f.vertices[1] = kCubeFaces[i].v1;
        f.vertices[2] = kCubeFaces[i].v2;
        f.flags = kCubeFaces[i].flags;
        f.smoothing = 1;
    }
    model->flags = VX_MODF_DATA_KEPT;
    // What preparation would find, so the box is right before any renderer.
    model->bounds = {{-1, -1, -1}, {1, 1, 1}};
    // The square root of 3, the distance from the origin to a corner such as (1, 1, 1).
    model->radius = 1.7320508f;
    return model;
}

// Allocated under v1db.res, so the anchor must exist before this is called.
vx_material *DefaultMaterialMake()
{
    auto *m = static_cast<vx_material *>(VxResAllocate(v1db.res, sizeof(vx_material), VX_RES_MATERIAL));
    if (m == nullptr)
        return nullptr;
    m->identifier = VxResStrDup(m, "default_mat");
    m->colour = 0xFFFFFF;
    m->opacity = 255;
    m->ka = 0.1f;
    m->kd = 0.7f;
    m->ks = 0;
    m->power = 20;
    m->flags = VX_MATF_LIGHT;
    VxMatrix23Identity(&m->map_transform);
    m->index_base = 10;
    m->index_range = 31;
    return m;
}

// Only the limits are set here; ActorEnable allocates the slot array the first time something is
// enabled. The name must be singular, as the overflow message adds an "s".
void EnableTableSetup(vx_enable_table &table, vx_int32 max, vx_uint32 type, const char *name)
{
    table.max = max;
    table.enabled = 0;
    table.type = type;
    table.name = name;
    table.slots = nullptr;
}

} // namespace

extern "C" {

// VxBegin runs before the active check and VxV1dbEnd calls VxEnd unconditionally, so a call that
// returns VXE_ALREADY_ACTIVE still needs its own VxV1dbEnd. There is no count of users for the
// database itself: the first VxV1dbEnd clears it.
vx_error VxV1dbBegin(void)
{
    VxBegin();
    if (v1db.active)
        return VXE_ALREADY_ACTIVE;

    // The wipe has to come before everything below, which fills the fields it clears.
    v1db = {};
    v1db.active = 1;
    VxRegistryNew(&v1db.reg_models);
    VxRegistryNew(&v1db.reg_materials);
    VxRegistryNew(&v1db.reg_textures);
    VxRegistryNew(&v1db.reg_tables);

    // The anchor and the resource classes come before the defaults, because the default material
    // is allocated under this anchor with one of those classes.
    v1db.res = VxResAllocate(nullptr, 0, VX_RES_ANCHOR);
    VxResClassAddMany(g_classes.data(), static_cast<int>(g_classes.size()));

    v1db.default_model = DefaultModelMake();
    v1db.default_material = DefaultMaterialMake();

    // The numbers are the slot limits: a 17th light, or a seventh plane of either kind, is refused
    // by ActorEnable.
    EnableTableSetup(v1db.enabled_lights, 16, VX_ACTOR_LIGHT, "light");
    EnableTableSetup(v1db.enabled_clip_planes, 6, VX_ACTOR_CLIP_PLANE, "clip plane");
    EnableTableSetup(v1db.enabled_horizon_planes, 6, VX_ACTOR_HORIZON_PLANE, "horizon plane");
    return VXE_OK;
}

vx_error VxV1dbEnd(void)
{
    if (v1db.active) {
        // The registries are cleared while the resources still exist, so none is left listing
        // freed items.
        v1db.active = 0;
        VxRegistryClear(&v1db.reg_models);
        VxRegistryClear(&v1db.reg_materials);
        VxRegistryClear(&v1db.reg_textures);
        VxRegistryClear(&v1db.reg_tables);
        VxResFree(v1db.res);
        // The default material and the slot arrays were allocated under the anchor just freed, so
        // this also drops the pointers to them.
        v1db = {};
    }
    return VxEnd();
}

} // extern "C"
