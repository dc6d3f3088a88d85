// Data files in one form (text when DATAFILE_FUZZ_TEXT is defined, else
// binary), read from memory: structures with every member type, counts,
// names and blocks, then the same bytes as a pixelmap file and as model,
// material and actor files. Nothing may be written outside
// a buffer, no read may run forever, and the DatafileStack ends as empty as
// it began.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <vexa/vexa.h>

#include "memory_file.h"

namespace {

#ifdef DATAFILE_FUZZ_TEXT
const std::string kMagic = "*FILE_IN";
#else
const std::string kMagic("\0\0\0\x12\0\0\0\x08", 8);
#endif

void Quiet(const char *) {}
volatile unsigned g_sink;
const vx_diaghandler kQuiet{"fuzz", Quiet, Quiet};

struct Inner {
    vx_uint16 a;
    char *label;
};

// One member of every concrete type and every abstract one.
struct Record {
    vx_int8 i8;
    vx_uint8 u8;
    vx_int16 i16;
    vx_uint16 u16;
    vx_int32 i32;
    vx_uint32 u32;
    vx_int32 fixed;
    vx_uint16 angle;
    float f;
    double d;
    vx_uint8 e8;
    vx_uint16 e16;
    vx_int32 e32;
    Inner inner;
    char *text;
    vx_uint32 colour;
    vx_int16 ffrac;
    vx_uint16 fufrac;
    float frac;
    float ufrac;
    vx_int32 fv4[4];
    float v4[4];
    vx_int32 scalar;
    vx_int16 fraction;
    vx_uint16 ufraction;
    vx_int32 vector[4];
};

const vx_file_enum_member kEnumMembers[] = {{0, "ZERO"}, {7, "SEVEN"}, {-2, "MINUS_TWO"}};
const vx_file_enum kEnum = DF_ENUM(kEnumMembers);
const vx_file_struct_member kInnerMembers[] = {
    DF_MEMBER(DF_TYPE_UINT_16, Inner, a, nullptr),
    DF_MEMBER(DF_TYPE_ASCIZ, Inner, label, nullptr),
};
const vx_file_struct kInner = DF_STRUCT("inner", Inner, kInnerMembers);
const vx_file_struct_member kMembers[] = {
    DF_MEMBER(DF_TYPE_INT_8, Record, i8, nullptr),
    DF_MEMBER(DF_TYPE_UINT_8, Record, u8, nullptr),
    DF_MEMBER(DF_TYPE_INT_16, Record, i16, nullptr),
    DF_MEMBER(DF_TYPE_UINT_16, Record, u16, nullptr),
    DF_MEMBER(DF_TYPE_INT_32, Record, i32, nullptr),
    DF_MEMBER(DF_TYPE_UINT_32, Record, u32, nullptr),
    DF_MEMBER(DF_TYPE_FIXED, Record, fixed, nullptr),
    DF_MEMBER(DF_TYPE_ANGLE, Record, angle, nullptr),
    DF_MEMBER(DF_TYPE_FLOAT, Record, f, nullptr),
    DF_MEMBER(DF_TYPE_DOUBLE, Record, d, nullptr),
    DF_MEMBER(DF_TYPE_ENUM_8, Record, e8, &kEnum),
    DF_MEMBER(DF_TYPE_ENUM_16, Record, e16, &kEnum),
    DF_MEMBER(DF_TYPE_ENUM_32, Record, e32, &kEnum),
    DF_MEMBER(DF_TYPE_STRUCT, Record, inner, &kInner),
    DF_MEMBER(DF_TYPE_ASCIZ, Record, text, nullptr),
    DF_MEMBER(DF_TYPE_COLOUR, Record, colour, nullptr),
    DF_MEMBER(DF_TYPE_FIXED_FRACTION, Record, ffrac, nullptr),
    DF_MEMBER(DF_TYPE_FIXED_UFRACTION, Record, fufrac, nullptr),
    DF_MEMBER(DF_TYPE_FLOAT_FRACTION, Record, frac, nullptr),
    DF_MEMBER(DF_TYPE_FLOAT_UFRACTION, Record, ufrac, nullptr),
    DF_MEMBER(DF_TYPE_FIXED_VECTOR4, Record, fv4, nullptr),
    DF_MEMBER(DF_TYPE_FLOAT_VECTOR4, Record, v4, nullptr),
    DF_MEMBER(DF_TYPE_SCALAR, Record, scalar, nullptr),
    DF_MEMBER(DF_TYPE_FRACTION, Record, fraction, nullptr),
    DF_MEMBER(DF_TYPE_UFRACTION, Record, ufraction, nullptr),
    DF_MEMBER(DF_TYPE_VECTOR4, Record, vector, nullptr),
};
const vx_file_struct kRecord = DF_STRUCT("record", Record, kMembers);

// The strings read are the reader's to free, as a loader's would be: what
// a run leaves behind makes every later run a leak check.
int ReadRecords(vx_datafile *df, vx_uint32, vx_uint32, vx_uint32 count)
{
    Record records[4]{};
    DfStructReadArray(df, &kRecord, records, std::min<vx_uint32>(count, 4));
    for (Record &r : records) {
        if (r.text != nullptr)
            VxResFree(r.text);
        if (r.inner.label != nullptr)
            VxResFree(r.inner.label);
    }
    return 0;
}

int ReadNames(vx_datafile *df, vx_uint32, vx_uint32, vx_uint32 count)
{
    char name[256];
    for (vx_uint32 i = 0; i < count && i < 8; ++i)
        if (std::strlen(df->prims->name_read(df, name)) > 255)
            __builtin_trap();
    return 0;
}

int ReadBlock(vx_datafile *df, vx_uint32, vx_uint32, vx_uint32)
{
    vx_uint32 n = 0;
    if (void *block = df->prims->block_read(df, nullptr, &n, 2, VX_RES_STRING))
        VxResFree(block);
    return 0;
}

int ReadSmallBlock(vx_datafile *df, vx_uint32, vx_uint32, vx_uint32)
{
    // Exactly the capacity given, so any write past it is caught.
    auto *small = static_cast<vx_uint32 *>(VxMemAllocate(3 * sizeof(vx_uint32), VX_RES_STRING));
    vx_uint32 n = 3;
    df->prims->block_read(df, small, &n, 4, VX_RES_STRING);
    if (n > 3)
        __builtin_trap();
    VxMemFree(small);
    return 0;
}

int PushModel(vx_datafile *df, vx_uint32, vx_uint32, vx_uint32)
{
    DfPush(DFST_MODEL, df, 1);
    return 0;
}

int PopModel(vx_datafile *, vx_uint32, vx_uint32, vx_uint32)
{
    DfPop(DFST_MODEL, nullptr);
    return 0;
}

int End(vx_datafile *, vx_uint32, vx_uint32, vx_uint32)
{
    return 1;
}

const vx_chunks_table_entry kEntries[] = {
    {DF_CHUNKID_VERTICES, 1, ReadRecords},
    {DF_CHUNKID_MATERIAL_INDEX, 1, ReadNames},
    {DF_CHUNKID_FACE_MATERIAL, 0, ReadBlock},
    {DF_CHUNKID_PIXELS + 100, 0, ReadSmallBlock},
    {DF_CHUNKID_MODEL, 0, PushModel},
    {DF_CHUNKID_ADD_MODEL, 0, PopModel},
    {DF_CHUNKID_END, 0, End},
};
const vx_chunks_table kTable{std::size(kEntries), kEntries};

vx_pixelmap *NamedPixelmap(const char *name)
{
    vx_pixelmap *pm = VxPixelmapAllocate(VX_PMT_INDEX_8, 2, 2, nullptr, 0);
    if (pm != nullptr)
        pm->identifier = VxResStrDup(pm, name);
    return pm;
}

// The engine's end forgets the tables set, so each start sets them again.
// Names the corpus files refer to are registered, so references resolve.
bool Start()
{
    VxDiagHandlerSet(&kQuiet);
    VxFilesystemSet(&quon::fuzz::kMemoryFiles);
    if (VxV1dbBegin() != VXE_OK)
        return false;
    for (const char *name : {"A", "B", "brick_wall", "floor"})
        VxMaterialAdd(VxMaterialAllocate(name));
    vx_model *wedge = VxModelAllocate("wedge", 0, 0);
    wedge->flags = VX_MODF_UPDATEABLE;
    VxModelAdd(wedge);
    if (vx_pixelmap *map = NamedPixelmap("brick"))
        VxMapAdd(map);
    if (vx_pixelmap *table = NamedPixelmap("shade8"))
        VxTableAdd(table);
    return true;
}

// Every record a loaded model says it has is read.
void TouchModel(const vx_model *m)
{
    unsigned sum = 0;
    for (vx_uint32 i = 0; i < m->nvertices; ++i)
        sum += static_cast<unsigned>(m->vertices[i].p.x != 0) + static_cast<unsigned>(m->vertices[i].map.y != 0);
    for (vx_uint32 i = 0; i < m->nfaces; ++i)
        sum += m->faces[i].vertices[2] + m->faces[i].smoothing + (m->faces[i].material ? m->faces[i].material->opacity : 0);
    g_sink = g_sink + sum;
}

// The tree, its type data and references, without recursion.
void TouchActors(const vx_actor *root)
{
    unsigned sum = 0;
    for (const vx_actor *a = root; a != nullptr;) {
        sum += a->type + a->render_style + a->t.type;
        bool typed = a->type == VX_ACTOR_LIGHT || a->type == VX_ACTOR_CAMERA || a->type == VX_ACTOR_BOUNDS ||
                     a->type == VX_ACTOR_BOUNDS_CORRECT || a->type == VX_ACTOR_CLIP_PLANE;
        if (typed && a->type_data == nullptr)
            __builtin_trap();
        if (a->type == VX_ACTOR_LIGHT)
            sum += static_cast<const vx_light *>(a->type_data)->cone_inner;
        if (a->type == VX_ACTOR_CAMERA)
            sum += static_cast<const vx_camera *>(a->type_data)->field_of_view;
        if (a->type == VX_ACTOR_CLIP_PLANE)
            sum += static_cast<const vx_plane *>(a->type_data)->eqn.w != 0;
        if (a->model != nullptr)
            sum += a->model->nfaces;
        if (a->children != nullptr) {
            a = a->children;
            continue;
        }
        while (a != root && a->next == nullptr)
            a = a->parent;
        a = a == root ? nullptr : a->next;
    }
    g_sink = g_sink + sum;
}

// The same bytes as model, material and actor files (and once more as a
// pixelmap file, by the loader of one).
void LoadSceneFiles()
{
    vx_model *models[4];
    vx_uint32 n = VxModelLoadMany("fuzz", models, 4);
    for (vx_uint32 i = 0; i < n; ++i) {
        TouchModel(models[i]);
        VxModelFree(models[i]);
    }
    vx_material *materials[4];
    n = VxMaterialLoadMany("fuzz", materials, 4);
    for (vx_uint32 i = 0; i < n; ++i) {
        const vx_material *m = materials[i];
        g_sink = g_sink + m->colour + (m->colour_map ? m->colour_map->width : 0) +
                 (m->index_shade ? m->index_shade->width : 0);
        VxMaterialFree(materials[i]);
    }
    vx_actor *actors[4];
    n = VxActorLoadMany("fuzz", actors, 4);
    for (vx_uint32 i = 0; i < n; ++i) {
        TouchActors(actors[i]);
        VxActorFree(actors[i]);
    }
    // The loaders of one object each, and the counts.
    if (vx_model *m = VxModelLoad("fuzz"))
        VxModelFree(m);
    if (vx_material *m = VxMaterialLoad("fuzz"))
        VxMaterialFree(m);
    if (vx_actor *a = VxActorLoad("fuzz"))
        VxActorFree(a);
    if (vx_pixelmap *pm = VxPixelmapLoad("fuzz"))
        VxPixelmapFree(pm);
    vx_uint16 count;
    VxModelFileCount("fuzz", &count);
    VxMaterialFileCount("fuzz", &count);
    VxActorFileCount("fuzz", &count);
    if (DfStackDepth() != 0)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = Start();
    if (!started)
        return 0;
    static std::string file;
    file.assign(reinterpret_cast<const char *>(data), size);
    if (file.compare(0, kMagic.size(), kMagic) != 0)
        file.insert(0, kMagic);
    quon::fuzz::MemoryFileSet(file.data(), file.size());

    for (vx_token kind : {VXT_FLOAT, VXT_FIXED}) {
        vx_datafile *df = DfOpen("fuzz", 0, kind);
        if (df == nullptr)
            __builtin_trap();
        // Each call ends at an END or at the end of the file.
        while (DfChunksInterpret(df, &kTable) != 0) {
        }
        DfClose(df);
        if (DfStackDepth() != 0)
            __builtin_trap();
    }
    // The ends of every row a loaded pixelmap (or its palette) says it has
    // are read: a short pixel block shows.
    vx_pixelmap *pms[4];
    vx_uint32 loaded = VxPixelmapLoadMany("fuzz", pms, 4);
    if (DfStackDepth() != 0)
        __builtin_trap();
    for (vx_uint32 i = 0; i < loaded; ++i) {
        unsigned sum = 0;
        for (vx_pixelmap *pm = pms[i]; pm != nullptr; pm = pm->palette) {
            const size_t row = size_t{VxPixelmapTypeInfo[pm->type].bits / 8u} * pm->width;
            const auto *pixels = static_cast<const unsigned char *>(pm->pixels);
            for (size_t y = 0; y < pm->height && row > 0; ++y)
                sum += pixels[y * pm->row_bytes] + pixels[y * pm->row_bytes + row - 1];
        }
        g_sink = g_sink + sum;
        VxPixelmapFree(pms[i]);
    }
    LoadSceneFiles();
    // What the readers left under the anchor goes with it, now and then.
    static unsigned runs;
    if (++runs % 256 == 0) {
        VxV1dbEnd();
        Start();
    }
    return 0;
}
