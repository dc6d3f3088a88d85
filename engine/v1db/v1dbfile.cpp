// Model, material and actor files: the structure templates, the tables of
// transform chunks and material references, and the loops every loader and
// counter runs.
#include <bit>
#include <cstddef>

#include <vexa/actor.h>
#include <vexa/resource.h>
#include <vexa/v1db.h>
#include <vexa/v1dbfile.h>

#include "v1db/v1dbfile_private.h"

// A member whose name in the file is not the field's own spelling (vectors
// are named by their components' indices there).
#define DF_MEMBER_AS(type, record, field, name, extra) \
    { (vx_uint16)(type), (vx_uint32)offsetof(record, field), (name), (extra) }

namespace vx::v1dbfile {
namespace {

// Three scalar members rather than one vector, because the file names each component by its index.
// The vertex tables share vx_vertex as their record, but each lists just the fields its own layout
// carries.
constexpr vx_file_struct_member kVertexMembers[] = {
    DF_MEMBER_AS(DF_TYPE_SCALAR, vx_vertex, p.x, "p.v[X]", nullptr),
    DF_MEMBER_AS(DF_TYPE_SCALAR, vx_vertex, p.y, "p.v[Y]", nullptr),
    DF_MEMBER_AS(DF_TYPE_SCALAR, vx_vertex, p.z, "p.v[Z]", nullptr),
};

// Covers map alone, so reading it into a vertex whose position is already filled leaves p as it
// was.
constexpr vx_file_struct_member kVertexUVMembers[] = {
    DF_MEMBER_AS(DF_TYPE_SCALAR, vx_vertex, map.x, "map.v[0]", nullptr),
    DF_MEMBER_AS(DF_TYPE_SCALAR, vx_vertex, map.y, "map.v[1]", nullptr),
};

// The layout that keeps position and mapping together in one record: five scalars, p first and
// then map.
constexpr vx_file_struct_member kOldVertexUVMembers[] = {
    DF_MEMBER_AS(DF_TYPE_SCALAR, vx_vertex, p.x, "p.v[X]", nullptr),
    DF_MEMBER_AS(DF_TYPE_SCALAR, vx_vertex, p.y, "p.v[Y]", nullptr),
    DF_MEMBER_AS(DF_TYPE_SCALAR, vx_vertex, p.z, "p.v[Z]", nullptr),
    DF_MEMBER_AS(DF_TYPE_SCALAR, vx_vertex, map.x, "map.v[0]", nullptr),
    DF_MEMBER_AS(DF_TYPE_SCALAR, vx_vertex, map.y, "map.v[1]", nullptr),
};

// Describes vx_face itself, so the faces can be read and written in place, with no record in
// between.
constexpr vx_file_struct_member kFaceMembers[] = {
    DF_MEMBER(DF_TYPE_UINT_16, vx_face, vertices[0], nullptr),
    DF_MEMBER(DF_TYPE_UINT_16, vx_face, vertices[1], nullptr),
    DF_MEMBER(DF_TYPE_UINT_16, vx_face, vertices[2], nullptr),
    DF_MEMBER(DF_TYPE_UINT_16, vx_face, smoothing, nullptr),
    DF_MEMBER(DF_TYPE_UINT_8, vx_face, flags, nullptr),
};

// The offsets are those of OldFace1, not vx_face: smoothing takes 8 bits here and 16 in vx_face,
// so a face read this way has to be converted field by field afterwards.
constexpr vx_file_struct_member kOldFace1Members[] = {
    DF_MEMBER(DF_TYPE_UINT_16, OldFace1, vertices[0], nullptr),
    DF_MEMBER(DF_TYPE_UINT_16, OldFace1, vertices[1], nullptr),
    DF_MEMBER(DF_TYPE_UINT_16, OldFace1, vertices[2], nullptr),
    DF_MEMBER(DF_TYPE_UINT_8, OldFace1, smoothing, nullptr),
    DF_MEMBER(DF_TYPE_UINT_8, OldFace1, flags, nullptr),
};

// Another layout that needs its own record: each face carries a material number and 32 bits of
// smoothing, which vx_face's template takes as 16, and there are no flags to read.
constexpr vx_file_struct_member kOldFaceMembers[] = {
    DF_MEMBER(DF_TYPE_UINT_16, OldFace, vertices[0], nullptr),
    DF_MEMBER(DF_TYPE_UINT_16, OldFace, vertices[1], nullptr),
    DF_MEMBER(DF_TYPE_UINT_16, OldFace, vertices[2], nullptr),
    DF_MEMBER(DF_TYPE_UINT_16, OldFace, material, nullptr),
    DF_MEMBER(DF_TYPE_UINT_32, OldFace, smoothing, nullptr),
};

constexpr vx_file_struct_member kModelMembers[] = {
    DF_MEMBER(DF_TYPE_UINT_16, vx_model, flags, nullptr),
    DF_MEMBER(DF_TYPE_ASCIZ, vx_model, identifier, nullptr),
};

// Has no flags member, so a model read with this template keeps the flags it had before the read.
constexpr vx_file_struct_member kOldModel1Members[] = {
    DF_MEMBER(DF_TYPE_ASCIZ, vx_model, identifier, nullptr),
};

// The record is the whole vx_model, not a separate vector: the pivot is read straight into a model
// that must exist by then.
constexpr vx_file_struct_member kPivotMembers[] = {
    DF_MEMBER_AS(DF_TYPE_SCALAR, vx_model, pivot.x, "pivot.v[X]", nullptr),
    DF_MEMBER_AS(DF_TYPE_SCALAR, vx_model, pivot.y, "pivot.v[Y]", nullptr),
    DF_MEMBER_AS(DF_TYPE_SCALAR, vx_model, pivot.z, "pivot.v[Z]", nullptr),
};

// The older material's 16 flag bits are the low half of the 32-bit word.
constexpr vx_uint32 kLowFlagsOffset =
    offsetof(vx_material, flags) + (std::endian::native == std::endian::big ? 2 : 0);

// The flags entry is written out by hand because its offset is not that of a field. On a
// little-endian machine the 16 bits land at the start of flags, on a big-endian one 2 bytes
// further on. In both cases the upper half of the word is not touched and keeps the value the
// material had before the read.
constexpr vx_file_struct_member kMaterialOldMembers[] = {
    DF_MEMBER(DF_TYPE_COLOUR, vx_material, colour, nullptr),
    DF_MEMBER(DF_TYPE_UINT_8, vx_material, opacity, nullptr),
    DF_MEMBER(DF_TYPE_UFRACTION, vx_material, ka, nullptr),
    DF_MEMBER(DF_TYPE_UFRACTION, vx_material, kd, nullptr),
    DF_MEMBER(DF_TYPE_UFRACTION, vx_material, ks, nullptr),
    DF_MEMBER(DF_TYPE_SCALAR, vx_material, power, nullptr),
    {DF_TYPE_UINT_16, kLowFlagsOffset, "flags", nullptr},
    DF_MEMBER(DF_TYPE_VECTOR2, vx_material, map_transform.m[0], nullptr),
    DF_MEMBER(DF_TYPE_VECTOR2, vx_material, map_transform.m[1], nullptr),
    DF_MEMBER(DF_TYPE_VECTOR2, vx_material, map_transform.m[2], nullptr),
    DF_MEMBER(DF_TYPE_UINT_8, vx_material, index_base, nullptr),
    DF_MEMBER(DF_TYPE_UINT_8, vx_material, index_range, nullptr),
    DF_MEMBER(DF_TYPE_ASCIZ, vx_material, identifier, nullptr),
};

// Parts from the older layout at flags, which takes 32 bits here, and again after index_range,
// where the fog range, the fog colour and the subdivision tolerance come before the identifier.
// Data laid out for one table cannot be read with the other.
constexpr vx_file_struct_member kMaterialMembers[] = {
    DF_MEMBER(DF_TYPE_COLOUR, vx_material, colour, nullptr),
    DF_MEMBER(DF_TYPE_UINT_8, vx_material, opacity, nullptr),
    DF_MEMBER(DF_TYPE_UFRACTION, vx_material, ka, nullptr),
    DF_MEMBER(DF_TYPE_UFRACTION, vx_material, kd, nullptr),
    DF_MEMBER(DF_TYPE_UFRACTION, vx_material, ks, nullptr),
    DF_MEMBER(DF_TYPE_SCALAR, vx_material, power, nullptr),
    DF_MEMBER(DF_TYPE_UINT_32, vx_material, flags, nullptr),
    DF_MEMBER(DF_TYPE_VECTOR2, vx_material, map_transform.m[0], nullptr),
    DF_MEMBER(DF_TYPE_VECTOR2, vx_material, map_transform.m[1], nullptr),
    DF_MEMBER(DF_TYPE_VECTOR2, vx_material, map_transform.m[2], nullptr),
    DF_MEMBER(DF_TYPE_UINT_8, vx_material, index_base, nullptr),
    DF_MEMBER(DF_TYPE_UINT_8, vx_material, index_range, nullptr),
    DF_MEMBER(DF_TYPE_SCALAR, vx_material, fog_min, nullptr),
    DF_MEMBER(DF_TYPE_SCALAR, vx_material, fog_max, nullptr),
    DF_MEMBER(DF_TYPE_COLOUR, vx_material, fog_colour, nullptr),
    DF_MEMBER(DF_TYPE_INT_32, vx_material, subdivide_tolerance, nullptr),
    DF_MEMBER(DF_TYPE_ASCIZ, vx_material, identifier, nullptr),
};

// Pairs each value with the spelling used for it in files. ActorChunk turns types above
// VX_ACTOR_CLIP_PLANE into VX_ACTOR_NONE, so a type added after that one needs both an entry here
// and a new limit there.
constexpr vx_file_enum_member kActorTypeNames[] = {
    {VX_ACTOR_NONE, "VX_ACTOR_NONE"},
    {VX_ACTOR_MODEL, "VX_ACTOR_MODEL"},
    {VX_ACTOR_LIGHT, "VX_ACTOR_LIGHT"},
    {VX_ACTOR_CAMERA, "VX_ACTOR_CAMERA"},
    {_VX_ACTOR_RESERVED, "_VX_ACTOR_RESERVED"},
    {VX_ACTOR_BOUNDS, "VX_ACTOR_BOUNDS"},
    {VX_ACTOR_BOUNDS_CORRECT, "VX_ACTOR_BOUNDS_CORRECT"},
    {VX_ACTOR_CLIP_PLANE, "VX_ACTOR_CLIP_PLANE"},
};
constexpr vx_file_enum kActorTypeEnum = DF_ENUM(kActorTypeNames);

// The same rule holds as for actor types: ActorChunk resets styles above VX_RSTYLE_BOUNDING_FACES
// to the default, so a style added at the end needs that limit moved as well.
constexpr vx_file_enum_member kRenderStyleNames[] = {
    {VX_RSTYLE_DEFAULT, "VX_RSTYLE_DEFAULT"},
    {VX_RSTYLE_NONE, "VX_RSTYLE_NONE"},
    {VX_RSTYLE_POINTS, "VX_RSTYLE_POINTS"},
    {VX_RSTYLE_EDGES, "VX_RSTYLE_EDGES"},
    {VX_RSTYLE_FACES, "VX_RSTYLE_FACES"},
    {VX_RSTYLE_BOUNDING_POINTS, "VX_RSTYLE_BOUNDING_POINTS"},
    {VX_RSTYLE_BOUNDING_EDGES, "VX_RSTYLE_BOUNDING_EDGES"},
    {VX_RSTYLE_BOUNDING_FACES, "VX_RSTYLE_BOUNDING_FACES"},
};
constexpr vx_file_enum kRenderStyleEnum = DF_ENUM(kRenderStyleNames);

// Twelve axis sequences, each in an _S and an _R form: 24 names in all.
constexpr vx_file_enum_member kEulerOrderNames[] = {
    {VX_EULER_XYZ_S, "VX_EULER_XYZ_S"}, {VX_EULER_XYX_S, "VX_EULER_XYX_S"}, {VX_EULER_XZY_S, "VX_EULER_XZY_S"},
    {VX_EULER_XZX_S, "VX_EULER_XZX_S"}, {VX_EULER_YZX_S, "VX_EULER_YZX_S"}, {VX_EULER_YZY_S, "VX_EULER_YZY_S"},
    {VX_EULER_YXZ_S, "VX_EULER_YXZ_S"}, {VX_EULER_YXY_S, "VX_EULER_YXY_S"}, {VX_EULER_ZXY_S, "VX_EULER_ZXY_S"},
    {VX_EULER_ZXZ_S, "VX_EULER_ZXZ_S"}, {VX_EULER_ZYX_S, "VX_EULER_ZYX_S"}, {VX_EULER_ZYZ_S, "VX_EULER_ZYZ_S"},
    {VX_EULER_ZYX_R, "VX_EULER_ZYX_R"}, {VX_EULER_XYX_R, "VX_EULER_XYX_R"}, {VX_EULER_YZX_R, "VX_EULER_YZX_R"},
    {VX_EULER_XZX_R, "VX_EULER_XZX_R"}, {VX_EULER_XZY_R, "VX_EULER_XZY_R"}, {VX_EULER_YZY_R, "VX_EULER_YZY_R"},
    {VX_EULER_ZXY_R, "VX_EULER_ZXY_R"}, {VX_EULER_YXY_R, "VX_EULER_YXY_R"}, {VX_EULER_YXZ_R, "VX_EULER_YXZ_R"},
    {VX_EULER_ZXZ_R, "VX_EULER_ZXZ_R"}, {VX_EULER_XYZ_R, "VX_EULER_XYZ_R"}, {VX_EULER_ZYZ_R, "VX_EULER_ZYZ_R"},
};
constexpr vx_file_enum kEulerOrderEnum = DF_ENUM(kEulerOrderNames);

// An entry stands for one whole value, not for a bit, so each combination with VX_LIGHT_VIEW is
// listed under a joined name. VX_LIGHT_VIEW by itself has no entry.
constexpr vx_file_enum_member kLightTypeNames[] = {
    {VX_LIGHT_POINT, "VX_LIGHT_POINT"},
    {VX_LIGHT_DIRECT, "VX_LIGHT_DIRECT"},
    {VX_LIGHT_SPOT, "VX_LIGHT_SPOT"},
    {VX_LIGHT_VIEW | VX_LIGHT_POINT, "VX_LIGHT_VIEW|VX_LIGHT_POINT"},
    {VX_LIGHT_VIEW | VX_LIGHT_DIRECT, "VX_LIGHT_VIEW|VX_LIGHT_DIRECT"},
    {VX_LIGHT_VIEW | VX_LIGHT_SPOT, "VX_LIGHT_VIEW|VX_LIGHT_SPOT"},
};
constexpr vx_file_enum kLightTypeEnum = DF_ENUM(kLightTypeNames);

constexpr vx_file_enum_member kCameraTypeNames[] = {
    {VX_CAMERA_PARALLEL, "VX_CAMERA_PARALLEL"},
    {VX_CAMERA_PERSPECTIVE, "VX_CAMERA_PERSPECTIVE"},
};
constexpr vx_file_enum kCameraTypeEnum = DF_ENUM(kCameraTypeNames);

// Holds what fits in the actor's own record. The transform, the model, the material, the type data
// and the children come in chunks of their own, which act on the actor at the top of the stack.
constexpr vx_file_struct_member kActorMembers[] = {
    DF_MEMBER(DF_TYPE_ENUM_8, vx_actor, type, &kActorTypeEnum),
    DF_MEMBER(DF_TYPE_ENUM_8, vx_actor, render_style, &kRenderStyleEnum),
    DF_MEMBER(DF_TYPE_ASCIZ, vx_actor, identifier, nullptr),
};

// Serves both matrix chunks, the plain one and the _LP one. The transform's type is not a member:
// TransformChunk takes it from the chunk's id.
constexpr vx_file_struct_member kMatrix34Members[] = {
    DF_MEMBER(DF_TYPE_VECTOR3, vx_transform, t.mat.m[0], nullptr),
    DF_MEMBER(DF_TYPE_VECTOR3, vx_transform, t.mat.m[1], nullptr),
    DF_MEMBER(DF_TYPE_VECTOR3, vx_transform, t.mat.m[2], nullptr),
    DF_MEMBER(DF_TYPE_VECTOR3, vx_transform, t.mat.m[3], nullptr),
};

constexpr vx_file_struct_member kQuatMembers[] = {
    DF_MEMBER(DF_TYPE_SCALAR, vx_transform, t.quat.q.x, nullptr),
    DF_MEMBER(DF_TYPE_SCALAR, vx_transform, t.quat.q.y, nullptr),
    DF_MEMBER(DF_TYPE_SCALAR, vx_transform, t.quat.q.z, nullptr),
    DF_MEMBER(DF_TYPE_SCALAR, vx_transform, t.quat.q.w, nullptr),
    DF_MEMBER(DF_TYPE_VECTOR3, vx_transform, t.quat.t, nullptr),
};

// The order comes first as a named value, then the three angles it applies to, then the
// translation.
constexpr vx_file_struct_member kEulerMembers[] = {
    DF_MEMBER(DF_TYPE_ENUM_8, vx_transform, t.euler.e.order, &kEulerOrderEnum),
    DF_MEMBER(DF_TYPE_ANGLE, vx_transform, t.euler.e.a, nullptr),
    DF_MEMBER(DF_TYPE_ANGLE, vx_transform, t.euler.e.b, nullptr),
    DF_MEMBER(DF_TYPE_ANGLE, vx_transform, t.euler.e.c, nullptr),
    DF_MEMBER(DF_TYPE_VECTOR3, vx_transform, t.euler.t, nullptr),
};

constexpr vx_file_struct_member kLookUpMembers[] = {
    DF_MEMBER(DF_TYPE_VECTOR3, vx_transform, t.look_up.look, nullptr),
    DF_MEMBER(DF_TYPE_VECTOR3, vx_transform, t.look_up.up, nullptr),
    DF_MEMBER(DF_TYPE_VECTOR3, vx_transform, t.look_up.t, nullptr),
};

constexpr vx_file_struct_member kTranslationMembers[] = {
    DF_MEMBER(DF_TYPE_VECTOR3, vx_transform, t.translate.t, nullptr),
};

constexpr vx_file_struct_member kBoundsMembers[] = {
    DF_MEMBER(DF_TYPE_VECTOR3, vx_bounds3, min, nullptr),
    DF_MEMBER(DF_TYPE_VECTOR3, vx_bounds3, max, nullptr),
};

// The plane's equation is one vector of four components, so a single member covers the whole
// record.
constexpr vx_file_struct_member kPlaneMembers[] = {
    DF_MEMBER(DF_TYPE_VECTOR4, vx_plane, eqn, nullptr),
};

constexpr vx_file_struct_member kLightMembers[] = {
    DF_MEMBER(DF_TYPE_ENUM_8, vx_light, type, &kLightTypeEnum),
    DF_MEMBER(DF_TYPE_COLOUR, vx_light, colour, nullptr),
    DF_MEMBER(DF_TYPE_SCALAR, vx_light, attenuation_c, nullptr),
    DF_MEMBER(DF_TYPE_SCALAR, vx_light, attenuation_l, nullptr),
    DF_MEMBER(DF_TYPE_SCALAR, vx_light, attenuation_q, nullptr),
    DF_MEMBER(DF_TYPE_ANGLE, vx_light, cone_inner, nullptr),
    DF_MEMBER(DF_TYPE_ANGLE, vx_light, cone_outer, nullptr),
    DF_MEMBER(DF_TYPE_ASCIZ, vx_light, identifier, nullptr),
};

constexpr vx_file_struct_member kCameraMembers[] = {
    DF_MEMBER(DF_TYPE_ENUM_8, vx_camera, type, &kCameraTypeEnum),
    DF_MEMBER(DF_TYPE_ANGLE, vx_camera, field_of_view, nullptr),
    DF_MEMBER(DF_TYPE_SCALAR, vx_camera, hither_z, nullptr),
    DF_MEMBER(DF_TYPE_SCALAR, vx_camera, yon_z, nullptr),
    DF_MEMBER(DF_TYPE_SCALAR, vx_camera, aspect, nullptr),
    DF_MEMBER(DF_TYPE_ASCIZ, vx_camera, identifier, nullptr),
};

// Frees what a file left on the stack above its own entry: nothing else
// would, and it is no one's.
void FreeLeftovers()
{
    // The file's own entry is where the clearing stops, so whatever lies below it is left alone.
    // The test for DFST_NONE ends the loop on an empty stack, which would otherwise have no end.
    while (DfTopType() != DFST_DATAFILE && DfTopType() != DFST_NONE) {
        vx_int32 type = DfTopType();
        FreeObject(type, DfPop(type, nullptr));
    }
}

} // namespace

// Picks the release by the stack type. Models, materials and actors have functions of their own;
// everything else is taken for a plain resource block, as the transforms and type records of actor
// files are. A new stack type that is not such a block needs a branch here.
void FreeObject(vx_int32 type, void *object)
{
    if (type == DFST_MODEL)
        VxModelFree(static_cast<vx_model *>(object));
    else if (type == DFST_MATERIAL)
        VxMaterialFree(static_cast<vx_material *>(object));
    else if (type == DFST_ACTOR)
        VxActorFree(static_cast<vx_actor *>(object));
    else
        VxResFree(object);
}

// Takes over the object whatever happens: it ends up on the stack or is freed. Callers must
// therefore finish with the object before they push it, and must not use their pointer afterwards.
void Push(vx_int32 type, void *object, vx_uint32 count)
{
    const vx_uint32 depth = DfStackDepth();
    DfPush(type, object, count);
    // An unchanged depth is how a refused push shows. If the depth was 3 before and is still 3,
    // nothing on the stack refers to the object, and it would leak if it were not freed here.
    if (DfStackDepth() == depth)
        FreeObject(type, object);
}

// Stores up to max objects of the kind and returns how many. They belong to the caller from then
// on; slots past the returned count are not written. A null array is accepted when max is 0.
vx_uint32 LoadMany(const FileKind &kind, const char *name, void **objects, vx_uint16 max)
{
    VX_ASSERT_TEXT(kModule, "filename != NULL", name != nullptr);
    VX_ASSERT_TEXT(kModule, "objects != NULL", objects != nullptr || max == 0);
    // Repeats the asserted conditions, so that a bad argument still ends in 0 where an assertion
    // does not stop the program.
    if (name == nullptr || (objects == nullptr && max != 0))
        return 0;
    vx_datafile *df = DfOpen(name, 0, VXT_FLOAT);
    if (df == nullptr)
        return 0;
    vx_uint32 n = 0;
    // One turn reads up to the next END or to the end of the file. For two finished objects and a
    // max of 10, the first two calls return 1 and leave an object each; the third returns 0 with
    // nothing on the stack, and n stays 2. With a max of 1 the loop stops after the first object
    // and the rest of the file is not read.
    while (n < max) {
        int r = DfChunksInterpret(df, kind.table);
        if (DfTopType() == kind.type)
            objects[n++] = DfPop(kind.type, nullptr);
        // Tested after the object is taken, so that a last object with no END behind it still
        // counts.
        if (r == 0)
            break;
    }
    // Whatever was pushed but not taken is still on the stack, such as a transform that no chunk
    // attached. It has to go before the file is closed.
    FreeLeftovers();
    DfClose(df);
    return n;
}

// Counts by loading: each object is built, taken from the stack and freed again, so the cost is
// that of a full load. With a null pcount the function tells no more than whether the file can be
// opened.
vx_error FileCount(const FileKind &kind, const char *name, vx_uint16 *pcount)
{
    VX_ASSERT_TEXT(kModule, "filename != NULL", name != nullptr);
    // Cleared before the file is opened, so that a failure leaves 0 and not an old value.
    if (pcount)
        *pcount = 0;
    vx_datafile *df = name ? DfOpen(name, 0, VXT_FLOAT) : nullptr;
    if (df == nullptr)
        return VXE_FAIL;
    if (pcount != nullptr) {
        // Objects are taken where the loader takes them: at each END, and
        // one left unfinished at the end of the file.
        vx_uint16 n = 0;
        // Starting r at 1 gets the first pass going. The condition is checked after the body, so
        // the pass that reaches the end of the file still takes its object.
        for (int r = 1; r != 0;) {
            r = DfChunksInterpret(df, kind.table);
            if (DfTopType() == kind.type) {
                kind.free(DfPop(kind.type, nullptr));
                ++n;
            }
        }
        *pcount = n;
        FreeLeftovers();
    }
    DfClose(df);
    return VXE_OK;
}

// Gives null both when the file cannot be opened and when it holds no object of the kind. Objects
// after the first are not read.
void *LoadOne(const FileKind &kind, const char *name)
{
    void *object = nullptr;
    return LoadMany(kind, name, &object, 1) == 1 ? object : nullptr;
}

// Writes the given objects or, for a null array, what the kind's write_registered chooses; count
// plays no part in that case. The result is the number of objects or 0, never a partial count for
// a refused object.
vx_uint32 SaveMany(const FileKind &kind, const char *name, void *const *objects, vx_uint16 count)
{
    VX_ASSERT_TEXT(kModule, "filename != NULL", name != nullptr);
    VX_ASSERT_TEXT(kModule, "objects != NULL", objects != nullptr || kind.write_registered != nullptr);
    // A kind without write_registered has no list to fall back on, so a null array ends here,
    // before the file is opened and an existing one could be disturbed.
    if (objects == nullptr && kind.write_registered == nullptr)
        return 0;
    vx_datafile *df = name ? DfOpen(name, 1, VXT_FLOAT) : nullptr;
    if (df == nullptr)
        return 0;
    DfFileInfoWrite(df, kind.file_type);
    vx_uint32 n = count;
    bool whole = true;
    if (objects == nullptr) {
        // Replaces count with the number reported by the kind, which can also clear whole through
        // the pointer.
        n = kind.write_registered(df, &whole);
    } else {
        // Every object is tried, so that each refused one is reported.
        for (vx_uint16 i = 0; i < count; ++i) {
            VX_ASSERT_TEXT(kModule, "objects[i] != NULL", objects[i] != nullptr);
            if (objects[i] != nullptr && !kind.write(df, objects[i]))
                whole = false;
        }
    }
    // DfCloseWrite is told whether an object was refused, and its answer decides between n and 0.
    // The file is closed on this path either way.
    return DfCloseWrite(df, whole) ? n : 0;
}

// Moves past the part of a chunk that its handler did not read: with a length of 40 and 12 bytes
// used, 28 are skipped. The result is 0 so that a handler can return it directly and let reading
// go on.
int SkipRest(vx_datafile *df, vx_uint32 length, vx_uint32 used)
{
    // Both numbers are unsigned: without this test, a used larger than length would wrap round to
    // a huge skip.
    if (used < length)
        df->prims->skip(df, length - used);
    return 0;
}

// Running out of memory costs the one object and not the whole load: the chunk is passed over and
// the next one is read.
int SkipNoMemory(vx_datafile *df, const char *what, vx_uint32 length, vx_uint32 used)
{
    VxWarning("%s: no memory for it; left out", what);
    return SkipRest(df, length, used);
}

// res names the resource that the read may hang its own allocations on, so it must be set before
// struct_read. It is cleared afterwards so that a later read cannot pick up a parent that may be
// gone. The actor chunks pass the record itself as its parent.
void ReadStruct(vx_datafile *df, const vx_file_struct *str, void *record, void *parent)
{
    df->res = parent;
    df->prims->struct_read(df, str, record);
    df->res = nullptr;
}

// The nonzero result stops DfChunksInterpret and gives the loader its chance to take the finished
// object. A handler that returned 1 elsewhere would make the loader look for an object too early.
int EndChunk(vx_datafile *, vx_uint32, vx_uint32, vx_uint32)
{
    return 1;
}

} // namespace vx::v1dbfile

using namespace vx::v1dbfile;

extern "C" {

// The vertex templates below have the same record type and differ in the fields they fill, so a
// reader must choose by the chunk's layout and not by the type it wants to end up with.
const vx_file_struct VxVertexFileStruct = DF_STRUCT("vx_vertex", vx_vertex, kVertexMembers);
const vx_file_struct VxVertexUVFileStruct = DF_STRUCT("vx_vertex_uv", vx_vertex, kVertexUVMembers);
const vx_file_struct VxOldVertexUVFileStruct = DF_STRUCT("vx_old_vertex_uv", vx_vertex, kOldVertexUVMembers);
const vx_file_struct VxFaceFileStruct = DF_STRUCT("vx_face", vx_face, kFaceMembers);
const vx_file_struct VxOldFace1FileStruct = DF_STRUCT("vx_old_face_1", OldFace1, kOldFace1Members);
const vx_file_struct VxOldFaceFileStruct = DF_STRUCT("vx_old_face", OldFace, kOldFaceMembers);
const vx_file_struct VxModelFileStruct = DF_STRUCT("vx_model", vx_model, kModelMembers);
const vx_file_struct VxOldModel1FileStruct = DF_STRUCT("vx_old_model_1", vx_model, kOldModel1Members);
const vx_file_struct VxPivotFileStruct = DF_STRUCT("vx_pivot", vx_model, kPivotMembers);
const vx_file_struct VxMaterialOldFileStruct = DF_STRUCT("vx_material_old", vx_material, kMaterialOldMembers);
const vx_file_struct VxMaterialFileStruct = DF_STRUCT("vx_material", vx_material, kMaterialMembers);
const vx_file_struct VxActorFileStruct = DF_STRUCT("vx_actor", vx_actor, kActorMembers);
// The name given here is also what the actor loader prints when a record finds no memory or does
// not fit its actor; the camera, bounds and plane templates are used in the same way.
const vx_file_struct VxLightFileStruct = DF_STRUCT("vx_light", vx_light, kLightMembers);
const vx_file_struct VxCameraFileStruct = DF_STRUCT("vx_camera", vx_camera, kCameraMembers);
const vx_file_struct VxBoundsFileStruct = DF_STRUCT("vx_bounds3", vx_bounds3, kBoundsMembers);
const vx_file_struct VxPlaneFileStruct = DF_STRUCT("vx_plane", vx_plane, kPlaneMembers);

// The transform templates are static because they are meant to be reached through TransformTypes,
// which ties each to its chunk.
static const vx_file_struct kMatrix34Struct = DF_STRUCT("vx_transform_matrix34", vx_transform, kMatrix34Members);
static const vx_file_struct kQuatStruct = DF_STRUCT("vx_transform_quat", vx_transform, kQuatMembers);
static const vx_file_struct kEulerStruct = DF_STRUCT("vx_transform_euler", vx_transform, kEulerMembers);
static const vx_file_struct kLookUpStruct = DF_STRUCT("vx_transform_look_up", vx_transform, kLookUpMembers);
static const vx_file_struct kTranslationStruct =
    DF_STRUCT("vx_transform_translation", vx_transform, kTranslationMembers);

// Indexed by a transform's type, so the rows must stand in the order of the VX_TRANSFORM_ values.
// TransformChunk searches for the chunk and keeps the index as the type; WriteOwn goes from type
// to chunk. The quaternion chunk, for example, is found at index 2 and gives a transform of type
// 2. A null structure marks a chunk with no body.
const vx_file_transform_type TransformTypes[VX_TRANSFORM_MAX] = {
    {DF_CHUNKID_TRANSFORM_MATRIX34, &kMatrix34Struct},
    {DF_CHUNKID_TRANSFORM_MATRIX34_LP, &kMatrix34Struct},
    {DF_CHUNKID_TRANSFORM_QUAT, &kQuatStruct},
    {DF_CHUNKID_TRANSFORM_EULER, &kEulerStruct},
    {DF_CHUNKID_TRANSFORM_LOOK_UP, &kLookUpStruct},
    {DF_CHUNKID_TRANSFORM_TRANSLATION, &kTranslationStruct},
    {DF_CHUNKID_TRANSFORM_IDENTITY, nullptr},
};

// Each row joins a reference chunk, the place of the pointer in vx_material and the function that
// finds the object by name, so one loop can serve all the references. The colour map is looked up
// among maps, the other four among tables. An added row needs VX_FILE_MATERIAL_MAPS raised too.
const vx_file_material_map MaterialMaps[VX_FILE_MATERIAL_MAPS] = {
    {DF_CHUNKID_COLOUR_MAP_REF, offsetof(vx_material, colour_map), VxMapFind},
    {DF_CHUNKID_INDEX_BLEND_REF, offsetof(vx_material, index_blend), VxTableFind},
    {DF_CHUNKID_INDEX_SHADE_REF, offsetof(vx_material, index_shade), VxTableFind},
    {DF_CHUNKID_SCREENDOOR_REF, offsetof(vx_material, screendoor), VxTableFind},
    {DF_CHUNKID_INDEX_FOG_REF, offsetof(vx_material, index_fog), VxTableFind},
};

} // extern "C"
